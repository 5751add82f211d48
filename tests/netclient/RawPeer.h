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
