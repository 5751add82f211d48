#pragma once

// A sender beside the device on its host: a socket on another port of the
// device's address (127.0.0.1), for the preview tests' strays, copies and
// second streams.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kLoopback = 0x7F000001u;

// Bound to an ephemeral port of 127.0.0.1; sends fail when it could not bind.
class OtherPort {
public:
    OtherPort()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kLoopback);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~OtherPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OtherPort(const OtherPort&) = delete;
    OtherPort& operator=(const OtherPort&) = delete;

    bool SendTo(uint16_t port, const std::vector<unsigned char>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(port);
        return fd_ >= 0 && sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                                  sizeof to) == ssize_t(bytes.size());
    }

    uint16_t Port() const
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
            return 0;
        return ntohs(local.sin_port);
    }

    // How many datagrams came to it since the last call (read without
    // waiting): a test checks that the library sent it nothing.
    size_t Received() const
    {
        size_t count = 0;
        unsigned char buffer[2048];
        while (fd_ >= 0 && count < 100000 && recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
            ++count;
        return count;
    }

private:
    int fd_ = -1;
};

// A datagram to 127.0.0.1:port from 127.0.0.2, a host that is not the
// device: it wakes the stream's receive thread, which drops it unread and
// counts it as no answer to its keep-alives.
inline bool WakeFromAnotherHost(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000002u);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const unsigned char bytes[4] = {0x67, 0x45, 0, 0};
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                    sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 4;
    if (fd >= 0)
        close(fd);
    return ok;
}
