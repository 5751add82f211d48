#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/base/NetClock.h"
#include "netclient/base/NetEndpoint.h"

// A record of hook calls that tests wait on (bounded real time).
class HookLog {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.push_back(entry);
        cv_.notify_all();
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return entries_;
    }
    int CountOf(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const auto& e : entries_)
            n += e == entry;
        return n;
    }
    bool WaitFor(const std::string& entry, int count = 1, int realTimeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
            int n = 0;
            for (const auto& e : entries_)
                n += e == entry;
            return n >= count;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> entries_;
};

// A plain blocking socket connected to 127.0.0.1:port (the far side of the
// library's listener in the tests); -1 on failure.
inline int ConnectPlain(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool ReadExactly(int fd, void* into, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(into);
    size_t done = 0;
    while (done < length) {
        ssize_t n = recv(fd, bytes + done, length - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

inline bool WriteExactly(int fd, const void* from, size_t length)
{
    auto* bytes = static_cast<const unsigned char*>(from);
    size_t done = 0;
    while (done < length) {
        ssize_t n = send(fd, bytes + done, length - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Options for loopback tests: short stop time-outs on the fake clock.
inline CTcpSocketConfig LoopbackOptions(uint16_t port = 0)
{
    CTcpSocketConfig options("127.0.0.1", port);
    options.threadStopTimeoutMs = 50;
    options.reuseAddress = true;
    return options;
}

// The local endpoint of a connected socket, as the listener sees the peer.
inline CNetEndpoint LocalEndpoint(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return CNetEndpoint(ntohl(local.sin_addr.s_addr), ntohs(local.sin_port));
}
