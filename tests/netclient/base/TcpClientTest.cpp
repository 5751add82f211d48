#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TcpTestPeers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/TcpClient.h"
#include "netclient/base/TcpConnection.h"
#include "netclient/base/TcpListener.h"
#include "tests/support/ForkedChild.h"

namespace {

// A client that records its hooks; its end hook can look at the state.
class RecordingClient : public CTcpClient {
public:
    ~RecordingClient() override { Disconnect(); }
    void OnThreadStart(uint32_t) override
    {
        startThread = NetCurrentThreadId();
        log.Add("start");
    }
    void OnThreadEnd(uint32_t, int result) override
    {
        log.Add("end:" + std::to_string(result) + (IsConnected() ? ":connected" : ":disconnected"));
    }
    void OnConnectionLost() override { log.Add("lost"); }
    int OnPacket(const unsigned char* data, uint32_t length) override
    {
        log.Add("packet:" + std::string(reinterpret_cast<const char*>(data), length));
        return 0;
    }
    int OnRawData(const unsigned char* data, uint32_t length) override
    {
        rawThread = NetCurrentThreadId();
        log.Add("raw:" + std::string(reinterpret_cast<const char*>(data), length));
        if (disconnectOnRaw)
            log.Add("disconnect:" + std::to_string(Disconnect()));
        std::unique_lock<std::mutex> lock(holdMutex);
        held.wait(lock, [&] { return !holdRaw; });
        return 0;
    }
    // Whether OnRawData waits before it returns (until ReleaseRaw).
    void HoldRaw()
    {
        std::lock_guard<std::mutex> guard(holdMutex);
        holdRaw = true;
    }
    void ReleaseRaw()
    {
        std::lock_guard<std::mutex> guard(holdMutex);
        holdRaw = false;
        held.notify_all();
    }

    HookLog log;
    std::atomic<uint32_t> startThread{0};
    std::atomic<uint32_t> rawThread{0};
    std::atomic<bool> disconnectOnRaw{false};
    std::mutex holdMutex;
    std::condition_variable held;
    bool holdRaw = false;
};

// A plain listening socket on 127.0.0.1 with the given backlog.
class PlainServer {
public:
    explicit PlainServer(int backlog = 8)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        listen(fd, backlog);
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
    }
    ~PlainServer() { close(fd); }
    int Accept() { return accept(fd, nullptr, nullptr); }

    int fd;
    uint16_t port;
};

class TcpClientTest : public ::testing::Test {
protected:
    CFakeNetClock clock;
    CScopedNetClock scoped{&clock};
};

TEST_F(TcpClientTest, RefusedPortAnswersMinus523AtOnce)
{
    uint16_t closedPort;
    {
        PlainServer probe;
        closedPort = probe.port;
    }
    RecordingClient client;
    EXPECT_EQ(client.Connect(LoopbackOptions(closedPort), true, 3000), -523);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.Disconnect(), -521);
}

TEST_F(TcpClientTest, SilentPeerAnswersMinus524AfterTheTimeOut)
{
    // A listener whose accept queue is full drops further SYNs: a peer that
    // never answers.
    PlainServer server(0);
    int filler = ConnectPlain(server.port);
    ASSERT_GE(filler, 0);
    RecordingClient client;
    EXPECT_EQ(client.Connect(LoopbackOptions(server.port), true, 200), -524);
    EXPECT_FALSE(client.IsConnected());
    close(filler);
}

TEST_F(TcpClientTest, SecondConnectIsRefusedAndTheFirstStays)
{
    PlainServer server;
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), false, 3000), 0);
    int peer = server.Accept();
    EXPECT_EQ(client.Connect(LoopbackOptions(server.port), false, 3000), -520);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetLocalIpString(), "127.0.0.1");
    EXPECT_EQ(LocalEndpoint(peer).port(), server.port);
    ASSERT_EQ(client.Send("hi", 2), 0);
    unsigned char got[6];
    ASSERT_TRUE(ReadExactly(peer, got, 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 4), 2), "hi");
    EXPECT_EQ(got[0], 2);
    close(peer);
}

TEST_F(TcpClientTest, PeerClosingGivesEndHookThenConnectionLostOnce)
{
    PlainServer server;
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), true, 3000), 0);
    int peer = server.Accept();
    ASSERT_TRUE(WriteExactly(peer, "0123456789", 10));
    close(peer);
    ASSERT_TRUE(client.log.WaitFor("lost"));
    auto entries = client.log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "start");
    EXPECT_EQ(entries[1], "raw:0123456789");
    EXPECT_EQ(entries[2], "end:-505:disconnected");  // the thread closed it first
    EXPECT_EQ(entries[3], "lost");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.SendAll("x", 1, 100), -521);
    // The same object connects again.
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), true, 3000), 0);
    int again = server.Accept();
    EXPECT_EQ(client.Disconnect(), 0);
    close(again);
}

TEST_F(TcpClientTest, OwnerDisconnectEndsWithZeroAndNoLostHook)
{
    PlainServer server;
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), false, -1), 0);
    int peer = server.Accept();
    const unsigned char frame[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    ASSERT_TRUE(WriteExactly(peer, frame, sizeof frame));
    ASSERT_TRUE(client.log.WaitFor("packet:abc"));
    EXPECT_EQ(client.Disconnect(), 0);
    EXPECT_EQ(client.log.CountOf("end:0:disconnected"), 1);
    EXPECT_EQ(client.log.CountOf("lost"), 0);
    EXPECT_EQ(client.Disconnect(), -521);
    EXPECT_EQ(client.SendAll("x", 1, 100), -521);
    EXPECT_EQ(client.SendFrame(frame), -521);
    close(peer);
}

// A receive thread waiting between passes is let go instead of stopped, and
// one in a pass is stopped: whichever it is when Disconnect comes, the end
// hook runs once with 0, before Disconnect returns, and never a lost hook. A
// peer that keeps writing makes both cases happen over the rounds.
TEST_F(TcpClientTest, DisconnectWhileThePeerKeepsWritingEndsOnceEachRound)
{
    PlainServer server;
    for (int round = 0; round < 40; ++round) {
        RecordingClient client;
        ASSERT_EQ(client.Connect(LoopbackOptions(server.port), true, 3000), 0);
        int peer = server.Accept();
        ASSERT_TRUE(WriteExactly(peer, "ab", 2));
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            for (int i = 0; i < 2000 && writing; ++i)
                send(peer, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        ASSERT_TRUE(client.log.WaitFor("start"));
        EXPECT_EQ(client.Disconnect(), 0);
        EXPECT_EQ(client.log.CountOf("end:0:disconnected"), 1) << round;
        EXPECT_EQ(client.log.CountOf("lost"), 0) << round;
        writing = false;
        writer.join();
        close(peer);
    }
}

// Connects with the receive thread left waiting; the peer's socket.
int ConnectHeld(RecordingClient& client, PlainServer& server)
{
    if (client.Connect(LoopbackOptions(server.port), true, 3000, false) != 0)
        return -1;
    return server.Accept();
}

// An in-place read on a thread of its own that waits for nothing but its end.
struct InPlaceReader {
    InPlaceReader(RecordingClient& client, int32_t timeoutMs)
        : thread(
              [this, &client, timeoutMs] { answer = client.ReceiveInPlace([] { return false; }, timeoutMs); })
    {
    }
    int Join()
    {
        thread.join();
        return answer;
    }
    std::atomic<int> answer{-9};
    std::thread thread;
};

// Connect can leave the receive thread waiting for a caller that reads the
// answer to its request itself: the hooks of that read run on the caller,
// and the receive thread, set going afterwards, reads what comes next.
TEST_F(TcpClientTest, AnswerReadInPlaceThenTheReceiveThreadTakesOver)
{
    PlainServer server;
    RecordingClient client;
    int peer = ConnectHeld(client, server);
    ASSERT_TRUE(WriteExactly(peer, "answer", 6));
    const uint32_t me = NetCurrentThreadId();
    EXPECT_EQ(client.ReceiveInPlace([&] { return client.log.CountOf("raw:answer") == 1; }, 5000), 1);
    EXPECT_EQ(client.rawThread.load(), me);
    ASSERT_TRUE(WriteExactly(peer, "later", 5));
    ASSERT_TRUE(client.log.WaitFor("raw:later"));
    EXPECT_NE(client.rawThread.load(), me);
    auto entries = client.log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "raw:answer");
    EXPECT_EQ(entries[1], "start");  // the thread only started once the read had given the stream back
    EXPECT_EQ(client.Disconnect(), 0);
    EXPECT_EQ(client.log.CountOf("end:0:disconnected"), 1);
    close(peer);
}

// The ways an in-place read ends besides its answer: the library clock's
// time-out, a Disconnect from another thread, a Disconnect from one of its
// own hooks, and a peer that closes.
TEST_F(TcpClientTest, InPlaceReadEndsOnTimeOutDisconnectOrClose)
{
    PlainServer server;
    {
        RecordingClient client;
        int peer = ConnectHeld(client, server);
        InPlaceReader reader(client, 1000);
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.Advance(1000);
        EXPECT_EQ(reader.Join(), 0) << "time-out";
        ASSERT_TRUE(client.log.WaitFor("start")) << "the receive thread runs after a time-out";
        EXPECT_EQ(client.Disconnect(), 0);
        close(peer);
    }
    {
        RecordingClient client;
        int peer = ConnectHeld(client, server);
        InPlaceReader reader(client, -1);
        ASSERT_TRUE(clock.WaitForWaiters(1));
        EXPECT_EQ(client.Disconnect(), 0);
        EXPECT_EQ(reader.Join(), -1) << "disconnect from another thread";
        EXPECT_TRUE(client.log.Entries().empty()) << "the receive thread never ran";
        close(peer);
    }
    {
        RecordingClient client;
        client.disconnectOnRaw = true;
        int peer = ConnectHeld(client, server);
        ASSERT_TRUE(WriteExactly(peer, "bye", 3));
        EXPECT_EQ(client.ReceiveInPlace([] { return false; }, 5000), -1) << "disconnect from a hook";
        EXPECT_EQ(client.log.CountOf("disconnect:0"), 1);
        EXPECT_FALSE(client.IsConnected());
        char byte;
        EXPECT_EQ(recv(peer, &byte, 1, 0), 0) << "the socket is closed when the read returns";
        close(peer);
    }
    {
        RecordingClient client;
        int peer = ConnectHeld(client, server);
        ASSERT_TRUE(WriteExactly(peer, "abc", 3));
        close(peer);
        EXPECT_EQ(client.ReceiveInPlace([] { return false; }, 5000), -1) << "peer closed";
        ASSERT_TRUE(client.log.WaitFor("lost"));
        auto entries = client.log.Entries();
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0], "raw:abc");
        EXPECT_EQ(entries[1], "start");
        EXPECT_EQ(entries[2], "end:-505:disconnected");
        EXPECT_EQ(entries[3], "lost");
    }
}

// Waits at most 20 s until the thread tid of this process is in one of the
// system calls (poll, or futex: a lock or a condition variable), as /proc
// tells; whether it is.
bool WaitUntilInCall(uint32_t tid, std::vector<long> calls)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path);
        long number = -1;
        if (file >> number && std::find(calls.begin(), calls.end(), number) != calls.end())
            return true;
        std::this_thread::yield();
    }
    return false;
}

const std::vector<long> kPollCalls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

// A forked child disconnects the parent's connection while the parent's
// receive thread waits for the stream that another thread of the parent's
// reads in its place: neither thread is in the child, so the disconnect
// waits for no loan, and it leaves the thread's object as it is (deleting it
// would destroy the condition variable the parent's thread waited on, which
// waits for that waiter for ever). The parent's connection goes on.
TEST_F(TcpClientTest, AForkedChildsDisconnectOfAStreamLentInTheParentReturns)
{
    PlainServer server;
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), true, 3000), 0);
    const int peer = server.Accept();
    ASSERT_TRUE(client.log.WaitFor("start"));
    const uint32_t receiveThread = client.startThread.load();
    ASSERT_TRUE(WaitUntilInCall(receiveThread, kPollCalls)) << "parked";
    client.HoldRaw();
    InPlaceReader reader(client, -1);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // The reader takes the first byte and stays in its hook; the second
    // wakes the receive thread, which finds the stream lent and waits until
    // it is given back.
    ASSERT_TRUE(WriteExactly(peer, "a", 1));
    ASSERT_TRUE(client.log.WaitFor("raw:a"));
    ASSERT_TRUE(WriteExactly(peer, "b", 1));
    ASSERT_TRUE(WaitUntilInCall(receiveThread, {SYS_futex})) << "waiting for the stream";

    const testsupport::ForkedChildEnd child =
        testsupport::runForkedChild([&] { _exit(client.Disconnect() == 0 ? 0 : 1); }, 20000);
    EXPECT_EQ(child.exitStatus(), 0);

    client.ReleaseRaw();
    EXPECT_TRUE(client.log.WaitFor("raw:b")) << "the parent's read goes on";
    EXPECT_EQ(client.Disconnect(), 0);
    EXPECT_EQ(reader.Join(), -1);
    close(peer);
}

TEST_F(TcpClientTest, SendChecksLengthsAndFrames)
{
    PlainServer server;
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(server.port), false, 3000), 0);
    int peer = server.Accept();
    std::vector<unsigned char> big(65540, 1);
    EXPECT_EQ(client.SendAll(big.data(), 65540, 100), -501);
    EXPECT_EQ(client.SendAll(nullptr, 0, 100), 0);
    EXPECT_EQ(client.SendFrame(nullptr), -3);
    unsigned char tooLong[4] = {0, 0, 1, 0};  // 65536
    EXPECT_EQ(client.SendFrame(tooLong), -501);
    unsigned char empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(client.SendFrame(empty), 0);
    ASSERT_EQ(client.Send(big.data(), 65536), 0);
    std::vector<unsigned char> got(65536 + 8);
    ASSERT_TRUE(ReadExactly(peer, got.data(), got.size()));
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 0xFF);
    EXPECT_EQ(got[4 + 65535], 1);  // second prefix: 1
    EXPECT_EQ(got[4 + 65535 + 1], 0);
    close(peer);
}

TEST_F(TcpClientTest, KeepAliveTimesAreWholeSecondsRoundedUp)
{
    PlainServer server;
    RecordingClient client;
    CTcpSocketConfig options = LoopbackOptions(server.port);
    options.keepAliveTimeMs = 1500;
    options.keepAliveIntervalMs = 200;
    ASSERT_EQ(client.Connect(options, true, 3000), 0);
    int peer = server.Accept();
    const int fd = client.GetSocket();
    ASSERT_GE(fd, 0);
    int idle = 0, interval = 0, on = 0;
    socklen_t size = sizeof idle;
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(interval, 1);
    close(peer);
}

TEST_F(TcpClientTest, FramedEchoThroughTheListener)
{
    class Echo : public CTcpConnection {
    public:
        using CTcpConnection::CTcpConnection;
        int OnPacket(const unsigned char* data, uint32_t length) override { return Send(data, length); }
    };
    class EchoListener : public CTcpListener {
    public:
        ~EchoListener() override { Stop(); }
        CTcpConnection* CreateConnection() override { return new Echo(this); }
    } listener;
    ASSERT_EQ(listener.Start(LoopbackOptions(), false), 0);
    RecordingClient client;
    ASSERT_EQ(client.Connect(LoopbackOptions(listener.GetPort()), false, 3000), 0);
    ASSERT_EQ(client.SendHeadBody("he", 2, "llo", 3), 0);
    ASSERT_TRUE(client.log.WaitFor("packet:hello"));
    std::vector<const void*> pieces = {"a", "", "bc"};
    std::vector<uint32_t> lengths = {1, 0, 2, 99};
    ASSERT_EQ(client.SendGather(pieces, lengths), 0);
    ASSERT_TRUE(client.log.WaitFor("packet:abc"));
    listener.Stop();
    ASSERT_TRUE(client.log.WaitFor("lost"));
}

}  // namespace
