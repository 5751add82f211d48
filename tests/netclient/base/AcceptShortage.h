#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "TcpTestPeers.h"
#include "WaitHelpers.h"
#include "netclient/base/AcceptGate.h"
#include "netclient/base/NetClock.h"

// Holds the test process at its descriptor limit: every free descriptor
// number up to the highest one in use is taken (by /dev/null) and the soft
// limit is lowered to just above it, `spare` numbers beyond, so that the
// descriptor anyone asks for after those fails with EMFILE. Descriptors from
// `keptFrom` on are left out of the count: they stay open above the limit.
// Release (or the destructor) gives both back.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare = 0, int keptFrom = INT_MAX)
    {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0)
            return;
        const int top = HighestOpen(keptFrom);
        for (int i = 0; i <= top; ++i) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            if (fd > top) {
                close(fd);
                break;
            }
            fillers_.push_back(fd);
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(top) + 1 + rlim_t(spare);
        holds_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { Release(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool Holds() const { return holds_; }
    void Release()
    {
        if (holds_)
            setrlimit(RLIMIT_NOFILE, &saved_);
        holds_ = false;
        for (int fd : fillers_)
            close(fd);
        fillers_.clear();
    }

private:
    static int HighestOpen(int keptFrom)
    {
        int top = 2;
        DIR* dir = opendir("/proc/self/fd");
        if (dir == nullptr)
            return top;
        while (dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            top = fd > top && fd < keptFrom ? fd : top;
        }
        closedir(dir);
        return top;
    }

    rlimit saved_{};
    bool holds_ = false;
    std::vector<int> fillers_;
};

// A client socket made now and connected later (the kernel completes the
// handshake without an accept), so that connecting needs no new descriptor.
inline int UnconnectedClient()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval bound{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return fd;
}

inline bool ConnectTo(int fd, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

inline bool ClosedByPeer(int fd)
{
    char byte;
    return recv(fd, &byte, 1, 0) == 0;
}

// What the test saw while the limit held (checked once it is lifted: the
// sanitizers' own checks may need descriptors to report a failure).
struct ShortageSeen {
    bool limited = false, reported = false, paused = false, shedFirst = false;
    uint64_t attemptsAtPause = 0, attemptsWhileQueued = 0;
    bool pausedAgain = false, shedSecond = false;
    uint64_t attemptsAtSecondPause = 0;
    int reportsWhileLimited = 0;
};

// Takes a started server (with the fake clock installed, a HookLog `log`
// that gets "connect" for each connection and "acceptError:<code>:<errno>"
// for each shortage report) to its descriptor limit and back: the accept
// thread reports once, sheds the oldest queued peer, and tries again only
// after a pause or a close instead of spinning; service then resumes.
// `exchange` (fd) makes a round trip with the server on a connection, so
// that its threads have run before the limit.
template <typename Server, typename Exchange>
void CheckAcceptShortage(Server& server, CFakeNetClock& clock, Exchange exchange)
{
    const std::string report = "acceptError:-525:" + std::to_string(EMFILE);
    CAcceptGate& gate = server.Gate();
    const int served = ConnectPlain(server.GetPort());
    ASSERT_GE(served, 0);
    ASSERT_TRUE(server.log.WaitFor("connect"));
    ASSERT_TRUE(exchange(served));
    int clients[3];
    for (int& fd : clients)
        fd = UnconnectedClient();
    const uint64_t attempts = gate.Attempts();
    ASSERT_EQ(gate.Pauses(), 0u);
    // The undefined-behaviour sanitizer checks a virtual call's object and
    // needs two descriptors the first time it meets a type there: the
    // clock's calls the accept thread makes when short are met here first.
    ASSERT_EQ(NetClock().NowMs(), clock.NowMs());
    ShortageSeen seen;
    {
        DescriptorLimit limit;
        seen.limited = limit.Holds();
        // The accept fails, the spare descriptor takes and closes that peer,
        // the owner hears of it, and the thread waits without the socket.
        if (seen.limited && ConnectTo(clients[0], server.GetPort())) {
            seen.reported = server.log.WaitFor(report);
            seen.paused = Eventually([&] { return gate.Pauses() == 1; });
            seen.attemptsAtPause = gate.Attempts() - attempts;
            seen.shedFirst = ClosedByPeer(clients[0]);
            // Peers queue up meanwhile; the end of the pause brings one more
            // try (which sheds the oldest of them), not a stream of them.
            ConnectTo(clients[1], server.GetPort());
            ConnectTo(clients[2], server.GetPort());
            seen.attemptsWhileQueued = gate.Attempts() - attempts;
            clock.Advance(acceptgate::kAcceptPauseMs);
            seen.pausedAgain = Eventually([&] { return gate.Pauses() == 2; });
            seen.attemptsAtSecondPause = gate.Attempts() - attempts;
            seen.shedSecond = ClosedByPeer(clients[1]);
            seen.reportsWhileLimited = server.log.CountOf(report);
        }
    }
    ASSERT_TRUE(seen.limited);
    EXPECT_TRUE(seen.reported);
    EXPECT_TRUE(seen.paused);
    EXPECT_EQ(seen.attemptsAtPause, 2u);  // the failed accept and the one that shed
    EXPECT_TRUE(seen.shedFirst);
    EXPECT_EQ(seen.attemptsWhileQueued, 2u);
    EXPECT_TRUE(seen.pausedAgain);
    EXPECT_EQ(seen.attemptsAtSecondPause, 4u);
    EXPECT_TRUE(seen.shedSecond);
    EXPECT_EQ(seen.reportsWhileLimited, 1);
    // Descriptors are free again; a connection that closes ends the pause at
    // once (the clock stands still) and the queued peer is served.
    close(served);
    EXPECT_TRUE(server.log.WaitFor("connect", 2));
    EXPECT_TRUE(exchange(clients[2]));
    EXPECT_EQ(server.log.CountOf(report), 1);
    EXPECT_EQ(gate.Pauses(), 2u);
    for (int fd : clients)
        close(fd);
}
