#pragma once

// A plain client of the simulated device's connections, written with the
// device's own wire helpers: connects, opens, sends and reads packets; every
// read gives up after its time-out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/commdev/CommWire.h"
#include "tools/common/SocketIo.h"

namespace commtest {

class CommClient {
public:
    using Bytes = std::vector<uint8_t>;

    // bodyLimit: the longest answer body Read takes.
    explicit CommClient(uint16_t port, int timeoutSeconds = 5, uint32_t bodyLimit = 65536)
        : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), bodyLimit_(bodyLimit)
    {
        timeval limit{timeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    ~CommClient() { Close(); }
    CommClient(const CommClient&) = delete;
    CommClient& operator=(const CommClient&) = delete;
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    // The open result, or -1 when no answer came.
    int64_t Open(uint32_t command, const std::string& password = "12345")
    {
        commwire::Head head;
        Bytes body;
        return OpenAnswer(command, 0, {}, password, head, body) ? head.result : -1;
    }
    // Sends an open request (and the bytes behind it in the same write) and
    // reads the answer; whether one came.
    bool OpenAnswer(uint32_t command, uint32_t selector, const Bytes& behind, const std::string& password,
                    commwire::Head& head, Bytes& body)
    {
        commwire::OpenTexts texts;
        texts.command = command;
        texts.selector = selector;
        texts.user = "admin";
        texts.password = password;
        uint8_t request[commwire::kOpenRequestSize];
        commwire::writeOpenRequest(texts, commwire::kDefaultKeyB, request);
        Bytes bytes(request, request + sizeof request);
        bytes.insert(bytes.end(), behind.begin(), behind.end());
        return connected_ && Send(bytes) && Read(head, body);
    }
    bool Send(const Bytes& bytes) { return toolwire::writeAll(fd_, bytes.data(), bytes.size()); }
    bool Read(commwire::Head& head, Bytes& body)
    {
        uint8_t bytes[commwire::kHeadSize];
        if (!toolwire::readExact(fd_, bytes, sizeof bytes))
            return false;
        head = commwire::unpackHead(bytes);
        body.resize(head.length);
        return head.length <= bodyLimit_ && toolwire::readExact(fd_, body.data(), body.size());
    }
    // Whether the device closed the connection: the end of stream, or a
    // reset when it closed with bytes of ours still unread.
    bool Closed()
    {
        uint8_t byte;
        const ssize_t n = recv(fd_, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

protected:
    int Fd() const { return fd_; }

private:
    int fd_;
    uint32_t bodyLimit_;
    bool connected_ = false;
};

}  // namespace commtest
