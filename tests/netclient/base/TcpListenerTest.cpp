/*
 * Runs a real listener on loopback and plays its peers with plain sockets. The listener and its
 * connections work on threads of their own, so their hooks write into a shared HookLog, and the
 * tests wait for an entry there before they look at counts or the pool. A fake clock is installed
 * for the whole life of the listener. The last test connects to no port: it hands socket pairs to
 * OnAccept so that several sockets can claim the same peer.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "AcceptShortage.h"
#include "TcpTestPeers.h"
#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/TcpConnection.h"
#include "netclient/base/TcpListener.h"

namespace {

// A connection that echoes what it receives and counts its reuses.
class EchoConnection : public CTcpConnection {
public:
    explicit EchoConnection(CTcpListener* owner, HookLog& log) : CTcpConnection(owner), log_(log) {}
    void OnReuse() override { log_.Add("reuse"); }
    int OnPacket(const unsigned char* data, uint32_t length) override { return Send(data, length); }
    int OnRawData(const unsigned char* data, uint32_t length) override { return SendAll(data, length, 500); }

private:
    HookLog& log_;
};

class RecordingListener : public CTcpListener {
public:
    // Stops here rather than leaving it to the base class: running threads call the hooks of this
    // class and write to log, and both are gone once this destructor has finished.
    ~RecordingListener() override { Stop(); }
    bool RejectDuplicate(const CNetEndpoint&) override { return rejectDuplicates; }
    CTcpConnection* CreateConnection() override { return new EchoConnection(this, log); }
    void OnConnect(CTcpConnection*) override { log.Add("connect"); }
    void OnDisconnect(CTcpConnection*, int reason) override
    {
        log.Add("disconnect:" + std::to_string(reason));
    }
    void OnConnectionThreadEnd(const CNetEndpoint&, uint32_t, int result) override
    {
        log.Add("threadEnd:" + std::to_string(result));
    }
    void OnAcceptError(int code, int systemError) override
    {
        log.Add("acceptError:" + std::to_string(code) + ":" + std::to_string(systemError));
    }

    HookLog log;
    bool rejectDuplicates = false;
};

class TcpListenerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(listener.Start(LoopbackOptions(), false), 0); }

    // Members are destroyed in reverse order, so the listener stops while the fake clock is still
    // installed.
    CFakeNetClock clock;
    CScopedNetClock scoped{&clock};
    RecordingListener listener;
};

std::vector<unsigned char> FrameOf(const std::string& text)
{
    // The prefix has its low byte first and the two upper bytes fixed at zero, so text must stay
    // below 65536 bytes.
    std::vector<unsigned char> frame = {uint8_t(text.size()), uint8_t(text.size() >> 8), 0, 0};
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

TEST_F(TcpListenerTest, EchoesFramesAndRefusesASecondStart)
{
    EXPECT_EQ(listener.Start(LoopbackOptions(), false), -510);
    ASSERT_NE(listener.GetPort(), 0);
    int fd = ConnectPlain(listener.GetPort());
    ASSERT_GE(fd, 0);
    for (const std::string text : {"", "a", "hello frames"}) {
        std::vector<unsigned char> frame = FrameOf(text);
        ASSERT_TRUE(WriteExactly(fd, frame.data(), frame.size()));
        // Were the empty frame echoed, the next read would begin with its four zero bytes and the
        // comparison for the next text would fail.
        if (text.empty())
            continue;  // an empty frame is echoed as nothing at all
        std::vector<unsigned char> echo(frame.size());
        ASSERT_TRUE(ReadExactly(fd, echo.data(), echo.size()));
        EXPECT_EQ(echo, frame);
    }
    close(fd);
}

TEST_F(TcpListenerTest, AtTheDescriptorLimitTheAcceptThreadPausesReportsOnceAndResumes)
{
    CheckAcceptShortage(listener, clock, [](int fd) {
        const std::vector<unsigned char> frame = FrameOf("ping");
        std::vector<unsigned char> echo(frame.size());
        return WriteExactly(fd, frame.data(), frame.size()) && ReadExactly(fd, echo.data(), echo.size()) &&
               echo == frame;
    });
}

TEST_F(TcpListenerTest, PeerThatLeavesIsDisconnectedWithItsErrorAndItsObjectReused)
{
    int fd = ConnectPlain(listener.GetPort());
    ASSERT_TRUE(listener.log.WaitFor("connect"));
    close(fd);
    // This is the last of the three entries, so once it is there the connect and disconnect are
    // logged too and the checks below need no wait.
    ASSERT_TRUE(listener.log.WaitFor("threadEnd:-505"));
    auto entries = listener.log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "disconnect:-505");  // before the thread's own end hook
    EXPECT_EQ(listener.Count(), 0);
    EXPECT_EQ(listener.IdlePool().Count(), 1u);

    int second = ConnectPlain(listener.GetPort());
    // The log still holds the first connect, hence the count of two. The reuse is logged before
    // the second connect, so it can be checked at once.
    ASSERT_TRUE(listener.log.WaitFor("connect", 2));
    EXPECT_EQ(listener.log.CountOf("reuse"), 1);
    EXPECT_EQ(listener.IdlePool().Count(), 0u);
    CTcpConnection* live = listener.Find(LocalEndpoint(second));
    ASSERT_NE(live, nullptr);
    // The count is still 1 after Find, so the pointer it returns does not keep the connection
    // alive.
    EXPECT_EQ(live->GetRefCount(), 1);
    close(second);
}

TEST_F(TcpListenerTest, StopClosesEveryConnectionWithReasonZero)
{
    int fds[3];
    for (int& fd : fds)
        fd = ConnectPlain(listener.GetPort());
    // A client's connect can succeed before the accept thread has taken the socket, so the test
    // waits for three hooks before it counts.
    ASSERT_TRUE(listener.log.WaitFor("connect", 3));
    EXPECT_EQ(listener.Count(), 3);
    listener.Stop();
    // Counted without a wait: the hooks of the closed connections have run by the time Stop
    // returns.
    EXPECT_EQ(listener.log.CountOf("disconnect:0"), 3);
    EXPECT_EQ(listener.log.CountOf("threadEnd:0"), 3);
    EXPECT_EQ(listener.Count(), 0);
    EXPECT_EQ(listener.IdlePool().Count(), 3u);
    EXPECT_FALSE(listener.IsListening());
    for (int fd : fds) {
        char byte;
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // closed by the listener
        close(fd);
    }
    ASSERT_EQ(listener.Start(LoopbackOptions(), true), 0);  // and it starts again
}

TEST_F(TcpListenerTest, SendToReachesTheNamedPeerOnly)
{
    const char data[] = "to you";
    EXPECT_EQ(listener.SendTo(CNetEndpoint("127.0.0.1", 1), data, 6), -11);
    EXPECT_EQ(listener.SendAllTo(CNetEndpoint("127.0.0.1", 1), data, 6), -11);
    int fd = ConnectPlain(listener.GetPort());
    ASSERT_TRUE(listener.log.WaitFor("connect"));
    CNetEndpoint peer = LocalEndpoint(fd);
    EXPECT_TRUE(listener.HasConnection(peer));
    ASSERT_EQ(listener.SendTo(peer, data, 6), 0);
    std::vector<unsigned char> got(10);
    ASSERT_TRUE(ReadExactly(fd, got.data(), 10));
    EXPECT_EQ(got, FrameOf("to you"));
    ASSERT_EQ(listener.SendHeadBodyTo(peer, "ab", 2, "cd", 2), 0);
    got.resize(8);
    ASSERT_TRUE(ReadExactly(fd, got.data(), 8));
    EXPECT_EQ(got, FrameOf("abcd"));
    // The caller's code reaches the hook as the reason; the second call finds no such peer and
    // fires no hook.
    EXPECT_EQ(listener.Disconnect(peer, 77), 0);
    EXPECT_EQ(listener.Disconnect(peer, 77), -11);
    EXPECT_EQ(listener.log.CountOf("disconnect:77"), 1);
    close(fd);
}

TEST_F(TcpListenerTest, IterationVisitsEveryConnectionUnderTheTableLock)
{
    int a = ConnectPlain(listener.GetPort()), b = ConnectPlain(listener.GetPort());
    ASSERT_TRUE(listener.log.WaitFor("connect", 2));
    // First, Next and Current share one position in the listener, and other threads may change the
    // table, so the lock is held over the whole walk.
    listener.LockTable();
    int seen = 0;
    for (bool more = listener.First(); more; more = listener.Next())
        seen += listener.Current() != nullptr;
    listener.UnlockTable();
    EXPECT_EQ(seen, 2);
    close(a);
    close(b);
}

TEST_F(TcpListenerTest, SecondSocketOfTheSamePeerReplacesTheFirst)
{
    // The listener gets the first descriptor of each pair and closes it; the test keeps the
    // second, where a recv of 0 shows that close.
    int first[2], second[2], third[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, third), 0);
    const CNetEndpoint peer("10.0.0.9", 1234);
    ASSERT_EQ(listener.OnAccept(first[0], peer), 0);
    CTcpConnection* old = listener.Find(peer);
    ASSERT_EQ(listener.OnAccept(second[0], peer), 0);
    // A different object serves the new socket, so the old one was not pooled early enough to be
    // reused for it.
    EXPECT_NE(listener.Find(peer), old);
    EXPECT_EQ(listener.Count(), 1);
    // The stale one is closed and pooled, not left running unseen.
    EXPECT_EQ(listener.log.CountOf("disconnect:-10"), 1);
    char byte;
    EXPECT_EQ(recv(first[1], &byte, 1, 0), 0);

    listener.rejectDuplicates = true;
    EXPECT_EQ(listener.OnAccept(third[0], peer), -10);
    EXPECT_EQ(recv(third[1], &byte, 1, 0), 0);  // the refused socket is closed
    EXPECT_EQ(listener.Count(), 1);
    for (int fd : {first[1], second[1], third[1]})
        close(fd);
}

}  // namespace
