#pragma once

// A relay between the library and a test's X server that notes the length
// of every request the library sends: the library connects to the relay's
// display (an abstract socket under a display number the relay claims), the
// relay to the server's socket, and the bytes pass unchanged both ways. The
// client's bytes are read as the protocol lays them out (the connection
// setup, then requests with their length in their head, or behind it for a
// BIG-REQUESTS one) by a framer that takes them split anywhere.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

// The lengths of a client's requests, from its bytes in any split.
class RequestFramer {
public:
    struct Request {
        uint8_t opcode;
        uint64_t bytes;  // head included
    };

    void Feed(const uint8_t* data, size_t n)
    {
        while (n > 0) {
            if (skip_ > 0) {
                const size_t step = static_cast<size_t>(std::min<uint64_t>(skip_, n));
                skip_ -= step;
                data += step;
                n -= step;
                continue;
            }
            const size_t want = HeadBytes();
            const size_t step = std::min(want - head_.size(), n);
            head_.insert(head_.end(), data, data + step);
            data += step;
            n -= step;
            if (head_.size() == want)
                TakeHead();
        }
    }
    const std::vector<Request>& requests() const { return requests_; }

private:
    uint32_t Word16(size_t at) const
    {
        return big_ ? (head_[at] << 8 | head_[at + 1]) : (head_[at + 1] << 8 | head_[at]);
    }
    uint32_t Word32(size_t at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(head_[at + static_cast<size_t>(big_ ? i : 3 - i)]) << (8 * (3 - i));
        return v;
    }
    static uint64_t Padded(uint32_t n) { return (n + 3u) / 4u * 4u; }

    // The bytes of the head being read: the setup's 12, a request's 4, or 8
    // for a request whose short length is 0 (BIG-REQUESTS).
    size_t HeadBytes() const
    {
        if (!setupRead_)
            return 12;
        if (head_.size() >= 4 && Word16(2) == 0)
            return 8;
        return 4;
    }

    void TakeHead()
    {
        if (!setupRead_) {
            big_ = head_[0] == 'B';
            skip_ = Padded(Word16(6)) + Padded(Word16(8));
            setupRead_ = true;
            head_.clear();
            return;
        }
        const uint32_t shortLength = Word16(2);
        if (shortLength == 0 && head_.size() < 8)
            return;  // the long length follows
        const uint64_t bytes = shortLength != 0 ? uint64_t{shortLength} * 4 : uint64_t{Word32(4)} * 4;
        requests_.push_back(Request{head_[0], bytes});
        skip_ = bytes > head_.size() ? bytes - head_.size() : 0;
        head_.clear();
    }

    bool setupRead_ = false;
    bool big_ = false;
    std::vector<uint8_t> head_;
    uint64_t skip_ = 0;
    std::vector<Request> requests_;
};

class XRequestRelay {
public:
    // Relays to the server of display number `serverDisplay` (its socket
    // under /tmp/.X11-unix); display() is empty when no display number of
    // its own could be had.
    explicit XRequestRelay(const std::string& serverDisplay) : serverPath_("/tmp/.X11-unix/X" + serverDisplay)
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        stop_ = eventfd(0, EFD_CLOEXEC);
        for (int number = 4000; listener_ >= 0 && stop_ >= 0 && number < 4100; ++number) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(a.sun_path + 1, name.data(), name.size());
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(listener_, reinterpret_cast<sockaddr*>(&a), length) == 0 && listen(listener_, 4) == 0) {
                display_ = ":" + std::to_string(number);
                break;
            }
        }
        if (!display_.empty())
            thread_ = std::thread([this] { Run(); });
    }
    ~XRequestRelay()
    {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            if (write(stop_, &one, sizeof one) == static_cast<ssize_t>(sizeof one))
                thread_.join();
            else
                thread_.detach();
        }
        for (int fd : {listener_, stop_})
            if (fd >= 0)
                close(fd);
    }
    XRequestRelay(const XRequestRelay&) = delete;
    XRequestRelay& operator=(const XRequestRelay&) = delete;

    const std::string& display() const { return display_; }
    // Every request of every client so far.
    std::vector<RequestFramer::Request> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<RequestFramer::Request> all;
        for (const Pair& p : pairs_)
            all.insert(all.end(), p.framer.requests().begin(), p.framer.requests().end());
        return all;
    }

private:
    struct Pair {
        int client;
        int server;
        RequestFramer framer;
    };

    // Moves what `from` has to `to`; false at its end or a failure.
    static bool Pass(int from, int to, RequestFramer* framer)
    {
        uint8_t buffer[65536];
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (framer != nullptr)
            framer->Feed(buffer, static_cast<size_t>(n));
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = write(to, buffer + sent, static_cast<size_t>(n - sent));
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }

    void Accept()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, serverPath_.data(), std::min(serverPath_.size(), sizeof a.sun_path - 1));
        if (client < 0 || server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            for (int fd : {client, server})
                if (fd >= 0)
                    close(fd);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        pairs_.push_back(Pair{client, server, RequestFramer()});
    }

    // Until the stop: each pass waits for bytes, a connection or the stop.
    void Run()
    {
        for (;;) {
            std::vector<pollfd> fds{{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Pair& p : pairs_) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            }
            if (poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents != 0)
                break;
            if (fds[1].revents & POLLIN)
                Accept();
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 2; i + 1 < fds.size(); i += 2) {
                Pair& p = pairs_[(i - 2) / 2];
                if (p.client < 0)
                    continue;
                const bool up = !(fds[i].revents & (POLLIN | POLLHUP)) || Pass(p.client, p.server, &p.framer);
                const bool down =
                    !(fds[i + 1].revents & (POLLIN | POLLHUP)) || Pass(p.server, p.client, nullptr);
                if (!up || !down) {
                    close(p.client);
                    close(p.server);
                    p.client = p.server = -1;
                }
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (Pair& p : pairs_)
            if (p.client >= 0) {
                close(p.client);
                close(p.server);
            }
    }

    std::string serverPath_;
    std::string display_;
    int listener_ = -1;
    int stop_ = -1;
    std::mutex mutex_;
    std::vector<Pair> pairs_;
    std::thread thread_;
};

}  // namespace playertest
