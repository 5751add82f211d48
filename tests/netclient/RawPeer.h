#pragma once

// A bare device end on 127.0.0.1 for the cases the simulated device does not
// script: it writes its bytes with its own little-endian helpers and waits
// only with bounds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

class RawPeer {
public:
    RawPeer()
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listen_, 4) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~RawPeer()
    {
        if (fd_ >= 0)
            close(fd_);
        if (listen_ >= 0)
            close(listen_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    uint16_t Port() const { return port_; }

    // Takes the next connection (at most 5 s) and reads its 112-byte open request.
    bool AcceptOpen()
    {
        if (!Readable(listen_, 5000))
            return false;
        fd_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        unsigned char request[112];
        return fd_ >= 0 && ReadExactly(request, sizeof request);
    }

    // A COMM_HEAD reply (command, result, then length bytes of body).
    bool Answer(uint32_t command, uint32_t result, const std::vector<unsigned char>& body)
    {
        std::vector<unsigned char> bytes;
        for (uint32_t word : {0x4567u, command, 0u, 0u, 0u, result, uint32_t(body.size())})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8_t(word >> shift));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Bytes as they are (media packets after an open answer).
    bool SendBytes(const std::vector<unsigned char>& bytes)
    {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Reads one 28-byte head (at most 5 s) and gives its words.
    bool ReadHead(std::vector<uint32_t>& words)
    {
        unsigned char head[28];
        if (!ReadExactly(head, sizeof head))
            return false;
        words.clear();
        for (int i = 0; i < 7; ++i)
            words.push_back(uint32_t(head[4 * i]) | uint32_t(head[4 * i + 1]) << 8 |
                            uint32_t(head[4 * i + 2]) << 16 | uint32_t(head[4 * i + 3]) << 24);
        return true;
    }

    // Reads one head and the body it announces (at most 64 KiB).
    bool ReadPacket(std::vector<uint32_t>& words, std::vector<unsigned char>& body)
    {
        if (!ReadHead(words) || words[6] > 65536)
            return false;
        body.assign(words[6], 0);
        return body.empty() || ReadExactly(body.data(), body.size());
    }

    // A reply head with the given words +8 and +4 (command) and body.
    bool AnswerWith(uint32_t command, uint32_t word8, uint32_t result, const std::vector<unsigned char>& body)
    {
        std::vector<unsigned char> bytes;
        for (uint32_t word : {0x4567u, command, word8, 0u, 0u, result, uint32_t(body.size())})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8_t(word >> shift));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Reads exactly length bytes (at most 5 s between pieces).
    bool ReadBytes(size_t length, std::vector<unsigned char>& into)
    {
        into.assign(length, 0);
        return length == 0 || ReadExactly(into.data(), length);
    }

    // Ends the connection from the device's side.
    void CloseConnection()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    // Whether the library closed the connection within 5 s.
    bool SeesClose()
    {
        unsigned char byte;
        for (int reads = 0; reads < 1024; ++reads) {
            if (!Readable(fd_, 5000))
                return false;
            const ssize_t n = recv(fd_, &byte, 1, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

private:
    static bool Readable(int fd, int timeoutMs)
    {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, timeoutMs) == 1;
    }
    bool ReadExactly(unsigned char* into, size_t length)
    {
        for (size_t got = 0; got < length;) {
            if (!Readable(fd_, 5000))
                return false;
            const ssize_t n = recv(fd_, into + got, length - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    int listen_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
};
