/*
 * Runs the server on loopback with real client sockets and checks what its connections receive,
 * echo and report. Small subclasses of the server and connection write each hook call to a shared
 * log, and the tests wait on that log because hooks run on the server's own threads. Later tests
 * use numbered frames with overlap counters, to show that one connection's handler calls keep
 * their order and never run side by side, in serialised as well as in parallel delivery. Settings
 * are made before Start, since the server ignores changes to worker count and delivery mode while
 * it listens.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AcceptShortage.h"
#include "TcpTestPeers.h"
#include "WaitHelpers.h"
#include "netclient/base/IocpServer.h"

namespace {

class EchoIocpServer;

// Writes down what it gets; "bye" answers -7; framed frames are echoed.
class LoggingConnection : public CIocpConnection {
public:
    LoggingConnection(CIocpServer* owner, HookLog& log) : CIocpConnection(owner), log_(log) {}
    void OnReuse() override { log_.Add("reuse"); }
    int OnPacket(const unsigned char* data, uint32_t length) override
    {
        const std::string text(reinterpret_cast<const char*>(data), length);
        // Payloads above 16 bytes are logged by their length alone, which keeps the log readable
        // when 65535-byte frames pass through.
        log_.Add("packet:" + (length > 16 ? std::to_string(length) : text));
        if (text == "bye")
            return -7;
        if (text == "last") {
            Send(data, length);
            return -7;  // the answer still goes out before the close
        }
        return Send(data, length);
    }
    int OnRawData(const unsigned char*, uint32_t length) override
    {
        // Even without frames, one receive must not hand over more than the largest frame size.
        if (length > 65535)
            log_.Add("oversized chunk");
        rawBytes += length;
        log_.Add("raw");
        return 0;
    }
    // Atomic because the server's threads add to it while the test reads it.
    std::atomic<uint64_t> rawBytes{0};

private:
    HookLog& log_;
};

class EchoIocpServer : public CIocpServer {
public:
    CIocpConnection* CreateConnection() override
    {
        if (refuseObjects)
            return nullptr;
        return new LoggingConnection(this, log);
    }
    bool RejectDuplicate(const CNetEndpoint&) override { return rejectDuplicates; }
    void OnConnect(CIocpConnection* c) override
    {
        // Stored before the log entry, so a test that has waited for "connect" finds the
        // connection here.
        last = c;
        log.Add("connect");
    }
    void OnDisconnect(CIocpConnection*, int reason) override
    {
        log.Add("disconnect:" + std::to_string(reason));
    }
    void OnAcceptError(int code, int systemError) override
    {
        log.Add("acceptError:" + std::to_string(code) + ":" + std::to_string(systemError));
    }

    HookLog log;
    std::atomic<CIocpConnection*> last{nullptr};
    bool rejectDuplicates = false;
    // Atomic, as a test changes it while the accept thread may be asking for a connection object.
    std::atomic<bool> refuseObjects{false};
};

// A loopback client whose reads give up after a bound of real time.
int Client(uint16_t port)
{
    int fd = ConnectPlain(port);
    timeval bound{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // Without this the kernel may gather small writes into one segment, and the tests that send a
    // prefix byte by byte would not get their cuts.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

std::vector<unsigned char> Frame(const std::string& payload)
{
    const uint32_t n = uint32_t(payload.size());
    std::vector<unsigned char> out = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The payload length of the next frame, or -1.
long ReadFrameLength(int fd, std::string* payload = nullptr)
{
    unsigned char prefix[4];
    if (!ReadExactly(fd, prefix, 4))
        return -1;
    const uint32_t n = uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
                       uint32_t(prefix[3]) << 24;
    std::string body(n, '\0');
    // An empty body is not read at all.
    if (n > 0 && !ReadExactly(fd, &body[0], n))
        return -1;
    if (payload != nullptr)
        *payload = body;
    return long(n);
}

// True just for an orderly close with nothing left to read. Unread bytes, a reset or the client's
// five-second time-out all give false, so earlier answers have to be read first.
bool PeerClosed(int fd)
{
    char byte;
    return recv(fd, &byte, 1, 0) == 0;
}

class IocpServerTest : public ::testing::Test {
protected:
    void Start(bool raw) { ASSERT_EQ(server.Start(LoopbackOptions(), raw), 0); }
    // Runs also when an assertion ended the test early, and stops the server's threads while the
    // derived server and its log still exist. Tests that already called Stop get a second,
    // harmless call.
    void TearDown() override { server.Stop(); }

    EchoIocpServer server;
};

TEST_F(IocpServerTest, FramesArriveWholeHoweverTheBytesAreCut)
{
    Start(false);
    // Each case uses a new connection and lists its writes separately from the echoes expected
    // back.
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> writes;
        std::vector<std::string> frames;
    } cases[] = {
        {"prefix one byte at a time",
         {{10}, {0}, {0}, {0}, {'0', '1', '2', '3', '4'}, {'5', '6', '7', '8', '9'}},
         {"0123456789"}},
        {"two frames in one write",
         {[] {
             auto a = Frame("ab"), b = Frame("cde");
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }()},
         {"ab", "cde"}},
        {"an empty frame is delivered (and has no echo)",
         {[] {
             // The empty frame comes first, so the first echo read being "after" shows that the
             // empty one was not answered.
             auto a = Frame(""), b = Frame("after");
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }()},
         {"after"}},
        {"the largest frame", {Frame(std::string(65535, 'z'))}, {std::string(65535, 'z')}},
    };
    for (const Case& c : cases) {
        int fd = Client(server.GetPort());
        for (const auto& w : c.writes)
            ASSERT_TRUE(WriteExactly(fd, w.data(), w.size())) << c.name;
        for (const std::string& expected : c.frames) {
            std::string echoed;
            EXPECT_EQ(ReadFrameLength(fd, &echoed), long(expected.size())) << c.name;
            EXPECT_EQ(echoed, expected) << c.name;
        }
        close(fd);
    }
    // One disconnect for each of the four cases, with the reason given when the client closes.
    EXPECT_TRUE(server.log.WaitFor("disconnect:-504", 4));
    // The count matches whole entries: just the empty frame leaves a bare "packet:" in the log.
    EXPECT_EQ(server.log.CountOf("packet:"), 1);
}

TEST_F(IocpServerTest, AtTheDescriptorLimitTheAcceptThreadPausesReportsOnceAndResumes)
{
    CFakeNetClock clock;
    // Installed before Start, so that the accept thread measures its pauses on the fake clock from
    // the beginning.
    CScopedNetClock scoped(&clock);
    Start(true);
    // Grows with each exchange, because the log keeps old entries and a fixed count would be met
    // by an earlier "raw".
    int exchanges = 0;
    CheckAcceptShortage(server, clock, [&](int fd) {
        const std::string text = "ping";
        return WriteExactly(fd, text.data(), text.size()) && server.log.WaitFor("raw", ++exchanges);
    });
    server.Stop();  // before the clock goes: the accept thread waits on it
}

TEST_F(IocpServerTest, OverlongPrefixDisconnectsWith501)
{
    Start(false);
    int fd = Client(server.GetPort());
    // The first four bytes say 65536, one more than a frame may hold. The 'x' after them stands
    // for a body that must never reach the handler.
    const unsigned char prefix[] = {0, 0, 1, 0, 'x'};
    ASSERT_TRUE(WriteExactly(fd, prefix, sizeof prefix));
    EXPECT_TRUE(server.log.WaitFor("disconnect:-501"));
    EXPECT_TRUE(PeerClosed(fd));
    EXPECT_EQ(server.log.CountOf("packet:x"), 0);
    close(fd);
}

TEST_F(IocpServerTest, RawModeHandsOverEachReceive)
{
    Start(true);
    int fd = Client(server.GetPort());
    ASSERT_TRUE(server.log.WaitFor("connect"));
    // The cast holds because CreateConnection makes no other kind of connection.
    auto* connection = static_cast<LoggingConnection*>(server.last.load());
    std::vector<unsigned char> data(200000, 0x33);
    ASSERT_TRUE(WriteExactly(fd, data.data(), 100));
    // Waits until the first 100 bytes have been delivered, which keeps them in a chunk of their
    // own.
    EXPECT_TRUE(Eventually([&] { return connection->rawBytes == 100; }));
    ASSERT_TRUE(WriteExactly(fd, data.data(), data.size()));
    EXPECT_TRUE(Eventually([&] { return connection->rawBytes == 200100; }));
    EXPECT_EQ(server.log.CountOf("oversized chunk"), 0);
    // 200000 / 65535 is a little over 3, so at least four chunks, and the earlier 100 bytes add
    // the fifth.
    EXPECT_GE(server.log.CountOf("raw"), 5);  // 200000 bytes need at least four chunks
    close(fd);
}

TEST_F(IocpServerTest, HandlerRefusalDisconnectsAndTheObjectIsReused)
{
    Start(false);
    int fd = Client(server.GetPort());
    const auto bye = Frame("bye");
    ASSERT_TRUE(WriteExactly(fd, bye.data(), bye.size()));
    EXPECT_TRUE(server.log.WaitFor("disconnect:-7"));
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
    // Remembered before the second client arrives, because `last` will then be set again.
    CIocpConnection* first = server.last;
    // An object can be taken again once nobody holds a reference to it. A client that came earlier
    // might be given a new object, and the comparison below would fail.
    EXPECT_TRUE(Eventually([&] { return first->GetRefCount() == 0; }));
    int again = Client(server.GetPort());
    EXPECT_TRUE(server.log.WaitFor("connect", 2));
    // Two connections but one reuse: the hook is not called when an object is used for the first
    // time.
    EXPECT_EQ(server.log.CountOf("reuse"), 1);
    EXPECT_EQ(server.last.load(), first);
    const auto hello = Frame("hello");
    ASSERT_TRUE(WriteExactly(again, hello.data(), hello.size()));
    EXPECT_EQ(ReadFrameLength(again), 5);
    close(again);
}

TEST_F(IocpServerTest, AnAnswerSentBeforeARefusalReachesThePeer)
{
    Start(false);
    int fd = Client(server.GetPort());
    const auto last = Frame("last");
    ASSERT_TRUE(WriteExactly(fd, last.data(), last.size()));
    std::string echoed;
    EXPECT_EQ(ReadFrameLength(fd, &echoed), 4);
    EXPECT_EQ(echoed, "last");
    // The close must come after the answer has been read, not in place of it.
    EXPECT_TRUE(PeerClosed(fd));
    EXPECT_TRUE(server.log.WaitFor("disconnect:-7"));
    close(fd);
}

TEST_F(IocpServerTest, SendLimitsAndCuts)
{
    Start(false);
    int fd = Client(server.GetPort());
    ASSERT_TRUE(server.log.WaitFor("connect"));
    CIocpConnection* connection = server.last;
    std::vector<unsigned char> data(200000, 0x41);
    // The limit applies to both parts together: 65535 + 0 bytes just fit, while the next call asks
    // for 65536 and is refused with -501.
    EXPECT_EQ(connection->SendFrame(data.data(), 65535, nullptr, 0), 0);
    EXPECT_EQ(connection->SendFrame(data.data(), 65535, data.data(), 1), -501);
    // Succeeds without sending anything. A frame of length 0 on the wire would spoil the lengths
    // read below.
    EXPECT_EQ(connection->SendFrame(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(ReadFrameLength(fd), 65535);
    // Unlike SendFrame, Send cuts long data into frames: three of 65535 bytes make 196605, and
    // 3395 are left.
    EXPECT_EQ(connection->Send(data.data(), 200000), 0);
    for (long expected : {65535L, 65535L, 65535L, 3395L})
        EXPECT_EQ(ReadFrameLength(fd), expected);
    const char head[] = "HEAD", body[] = "body";
    // The server finds a connection by its peer's address, which is the client socket's own local
    // one.
    EXPECT_EQ(server.SendHeadBodyTo(LocalEndpoint(fd), head, 4, body, 4), 0);
    std::string joined;
    EXPECT_EQ(ReadFrameLength(fd, &joined), 8);
    EXPECT_EQ(joined, "HEADbody");
    // No connection has this address, so the send is answered with -11.
    EXPECT_EQ(server.SendTo(CNetEndpoint("127.0.0.1", 1), body, 4), -11);
    close(fd);
}

TEST_F(IocpServerTest, StartTwiceAndStopWithoutStart)
{
    EchoIocpServer idle;
    // Stopping a server that was never started must return and leave it not listening.
    idle.Stop();
    EXPECT_FALSE(idle.IsListening());
    Start(false);
    // The second Start is refused and must leave the running server as it is, which the ping below
    // confirms.
    EXPECT_EQ(server.Start(LoopbackOptions(), false), -510);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Without a setting, the server runs two workers for each processor that is online.
    EXPECT_EQ(server.WorkerCount(), 2 * int(processors));
    int fd = Client(server.GetPort());
    const auto ping = Frame("ping");
    ASSERT_TRUE(WriteExactly(fd, ping.data(), ping.size()));
    EXPECT_EQ(ReadFrameLength(fd), 4);  // the first server still serves
    close(fd);
}

TEST_F(IocpServerTest, WorkerCountSettingTakesEffectAtTheNextStart)
{
    server.SetWorkerCount(3);
    Start(false);
    EXPECT_EQ(server.WorkerCount(), 3);
    server.SetWorkerCount(5);  // ignored while listening
    int fd = Client(server.GetPort());
    const auto ping = Frame("ping");
    ASSERT_TRUE(WriteExactly(fd, ping.data(), ping.size()));
    EXPECT_EQ(ReadFrameLength(fd), 4);
    close(fd);
    server.Stop();
    // The count tells the running workers and not the setting, so it is 0 after a stop.
    EXPECT_EQ(server.WorkerCount(), 0);
    server.SetWorkerCount(1);
    Start(false);
    EXPECT_EQ(server.WorkerCount(), 1);  // one worker still serves several peers
    int fds[2] = {Client(server.GetPort()), Client(server.GetPort())};
    for (int each : fds)
        ASSERT_TRUE(WriteExactly(each, ping.data(), ping.size()));
    for (int each : fds) {
        EXPECT_EQ(ReadFrameLength(each), 4);
        close(each);
    }
    server.Stop();
    // Zero asks for the default again, two workers per processor.
    server.SetWorkerCount(0);
    Start(false);
    EXPECT_EQ(server.WorkerCount(), 2 * int(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST_F(IocpServerTest, StopClosesLiveConnectionsWithReasonZero)
{
    Start(false);
    int fds[3];
    for (int& fd : fds)
        fd = Client(server.GetPort());
    // A client's connect can succeed before the server has accepted it, so the hooks are awaited;
    // otherwise Stop might find fewer than three connections.
    ASSERT_TRUE(server.log.WaitFor("connect", 3));
    server.Stop();
    // No waiting here: the disconnect hooks must have run by the time Stop returns.
    EXPECT_EQ(server.log.CountOf("disconnect:0"), 3);
    EXPECT_EQ(server.GetConnectionCount(), 0);
    EXPECT_FALSE(server.IsListening());
    for (int fd : fds) {
        EXPECT_TRUE(PeerClosed(fd));
        close(fd);
    }
    Start(false);  // and it starts again
    int fd = Client(server.GetPort());
    const auto ping = Frame("ping");
    ASSERT_TRUE(WriteExactly(fd, ping.data(), ping.size()));
    EXPECT_EQ(ReadFrameLength(fd), 4);
    close(fd);
}

TEST_F(IocpServerTest, RefusedSocketsAreClosed)
{
    Start(false);
    server.refuseObjects = true;
    int fd = Client(server.GetPort());
    EXPECT_TRUE(PeerClosed(fd));  // the accept thread closed it
    close(fd);
    server.refuseObjects = false;

    // Socket pairs with a made-up address let two connections claim the same peer, which real
    // clients cannot do at one time. Index 0 goes to the server and index 1 is the far end.
    int first[2], second[2], third[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, third), 0);
    const CNetEndpoint peer("10.0.0.9", 1234);
    ASSERT_EQ(server.OnAccept(first[0], peer), 0);
    CIocpConnection* old = server.FindConnection(peer);
    // By default a newcomer replaces the connection that has its address, and the old one ends
    // with reason -10.
    ASSERT_EQ(server.OnAccept(second[0], peer), 0);
    EXPECT_NE(server.FindConnection(peer), old);
    EXPECT_EQ(server.log.CountOf("disconnect:-10"), 1);
    EXPECT_TRUE(PeerClosed(first[1]));
    server.rejectDuplicates = true;
    // With rejection on, the same code comes back to the caller instead. The socket still belongs
    // to the caller then, so the test closes it here.
    EXPECT_EQ(server.OnAccept(third[0], peer), -10);  // the accept thread would close it
    close(third[0]);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    // The server took over first[0] and second[0] when OnAccept answered 0, so just the far ends
    // remain to be closed.
    for (int end : {first[1], second[1], third[1]})
        close(end);
}

TEST_F(IocpServerTest, ManyClientsEchoInOrder)
{
    Start(false);
    constexpr int kClients = 40, kFrames = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            int fd = Client(server.GetPort());
            bool ok = fd >= 0;
            for (int i = 0; ok && i < kFrames; ++i) {
                // The text names its client and frame, so an echo that went to the wrong
                // connection or came out of order differs. The dots vary the length, up to 24 * 37
                // = 888 of them.
                const std::string text =
                    std::to_string(c) + ":" + std::to_string(i) + std::string(size_t(i * 37), '.');
                const auto frame = Frame(text);
                std::string echoed;
                ok = WriteExactly(fd, frame.data(), frame.size()) && ReadFrameLength(fd, &echoed) >= 0 &&
                     echoed == text;
            }
            // Added up and checked after the joins, as an ASSERT in here would leave this lambda
            // and not the test.
            good += ok;
            close(fd);
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(good, kClients);
}

// Counts handler calls that overlap, server-wide and per connection, and
// frames that arrive out of their sender's numbering; echoes each frame.
struct OverlapCounters {
    std::atomic<int> inside{0};
    std::atomic<int> serverOverlaps{0};
    std::atomic<int> connectionOverlaps{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> delivered{0};
    // Plain members, so both this and `during` have to be set before the server starts its
    // threads.
    bool echo = true;
    // Runs inside the counted part of each handler call.
    std::function<void(uint32_t number, const unsigned char* data, uint32_t length)> during;
};

// Holds the handler of frame 0 until opened, so that bytes pile up behind
// a handler that is running.
struct FirstFrameGate {
    Latch entered;
    Latch open;
    void operator()(uint32_t number, const unsigned char*, uint32_t)
    {
        if (number != 0)
            return;
        entered.Open();
        // The wait is bounded, so a test that fails before opening the gate does not hold a worker
        // for good.
        open.WaitFor(10000);
    }
};

class NumberedConnection : public CIocpConnection {
public:
    NumberedConnection(CIocpServer* owner, OverlapCounters& counters)
        : CIocpConnection(owner), counters_(counters)
    {
    }
    // A reused object serves a new client, whose numbers start at 0 again.
    void OnReuse() override { next_ = 0; }
    int OnPacket(const unsigned char* data, uint32_t length) override
    {
        // fetch_add gives the count from before this call, so anything but 0 means that another
        // handler is running at this moment.
        if (counters_.inside.fetch_add(1) != 0)
            ++counters_.serverOverlaps;
        if (mine_.fetch_add(1) != 0)
            ++counters_.connectionOverlaps;
        uint32_t number = 0;
        // A frame too short to hold a number counts as number 0.
        if (length >= 4)
            std::memcpy(&number, data, 4);
        if (number != next_)
            ++counters_.outOfOrder;
        // Continues from the number that did arrive, so one gap is counted once and not again for
        // each later frame.
        next_ = number + 1;
        if (counters_.during)
            counters_.during(number, data, length);
        const int rc = counters_.echo ? Send(data, length) : 0;
        ++counters_.delivered;
        --mine_;
        --counters_.inside;
        return rc;
    }

private:
    OverlapCounters& counters_;
    std::atomic<int> mine_{0};
    // Not atomic, because the server promises not to run two handlers of one connection at once;
    // connectionOverlaps checks that promise.
    uint32_t next_ = 0;
};

class NumberedServer : public CIocpServer {
public:
    // Stops the threads while this class and its counters still exist. Left to the base
    // destructor, handlers could still be using counters that are already destroyed.
    ~NumberedServer() override { Stop(); }
    CIocpConnection* CreateConnection() override { return new NumberedConnection(this, counters); }
    OverlapCounters counters;
};

// Clients that write all their numbered frames at once, so that several
// frames of one connection are read together and wait for delivery while
// other connections' frames arrive.
TEST(IocpDeliveryTest, HandlerCallsKeepArrivalOrderAndSerialiseUnlessParallel)
{
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel delivery" : "serialised delivery");
        NumberedServer server;
        server.SetParallelDelivery(parallel);
        ASSERT_EQ(server.Start(LoopbackOptions(), false), 0);
        // The opposite value is set to show that a change while listening has no effect on the
        // mode.
        server.SetParallelDelivery(!parallel);  // ignored while listening
        EXPECT_EQ(server.IsParallelDelivery(), parallel);
        constexpr int kClients = 16, kFrames = 200;
        std::atomic<int> good{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&] {
                std::vector<unsigned char> all;
                for (uint32_t i = 0; i < kFrames; ++i) {
                    // A length of 8, then the frame's number in four bytes, then four bytes of
                    // filler: 12 bytes in all, so the 200 frames make one write of 2400.
                    const unsigned char frame[12] = {8, 0, 0, 0, uint8_t(i), uint8_t(i >> 8),
                                                     0, 0, 1, 2, 3,          4};
                    all.insert(all.end(), frame, frame + sizeof frame);
                }
                int fd = Client(server.GetPort());
                bool ok = fd >= 0 && WriteExactly(fd, all.data(), all.size());
                std::vector<unsigned char> echoed(all.size());
                ok = ok && ReadExactly(fd, echoed.data(), echoed.size()) && echoed == all;
                good += ok;
                close(fd);
            });
        }
        for (auto& t : clients)
            t.join();
        EXPECT_EQ(good, kClients);
        EXPECT_EQ(server.counters.outOfOrder, 0);
        EXPECT_EQ(server.counters.connectionOverlaps, 0);
        // Overlaps between connections are forbidden in serialised mode. In parallel they are
        // allowed but not demanded, since they depend on timing.
        EXPECT_TRUE(parallel || server.counters.serverOverlaps == 0) << server.counters.serverOverlaps;
        server.Stop();
    }
}

// Every record is 64 KiB: a read full of tiny frames, or tiny echoes queued
// for a peer that reads late, must not take one record per frame (20,000
// frames would hold 1.3 GB).
TEST(IocpDeliveryTest, TinyFramesAndLateReadersTakeFewRecords)
{
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel delivery" : "serialised delivery");
        NumberedServer server;
        server.SetParallelDelivery(parallel);
        ASSERT_EQ(server.Start(LoopbackOptions(), false), 0);
        constexpr uint32_t kFrames = 20000;
        std::vector<unsigned char> all;
        for (uint32_t i = 0; i < kFrames; ++i) {
            const unsigned char frame[8] = {4, 0, 0, 0, uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 0};
            all.insert(all.end(), frame, frame + sizeof frame);
        }
        int fd = Client(server.GetPort());
        ASSERT_GE(fd, 0);
        // Everything is written before a byte is read back.
        ASSERT_TRUE(WriteExactly(fd, all.data(), all.size()));
        std::vector<unsigned char> echoed(all.size());
        ASSERT_TRUE(ReadExactly(fd, echoed.data(), echoed.size()));
        EXPECT_EQ(echoed, all);
        // Sends queued for the late reader make the socket reported as
        // writable while frames are being delivered: reading must still wait.
        EXPECT_EQ(server.counters.outOfOrder, 0);
        EXPECT_EQ(server.counters.connectionOverlaps, 0);
        // 200 records of 64 KiB come to 12.5 MiB. The stream itself is 160000 bytes, so the bound
        // leaves ample room for timing but none for a record per frame.
        EXPECT_LE(server.PooledContextCount(), 200u);
        close(fd);
        server.Stop();
    }
}

// A frame that arrives while its connection's handler runs is read by
// another worker or after the handler returns, and delivered after it,
// never beside it; with parallel delivery the worker calling the handler
// is the one that must serve the late readiness.
TEST(IocpDeliveryTest, AFrameArrivingDuringItsConnectionsHandlerWaitsForIt)
{
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel delivery" : "serialised delivery");
        NumberedServer server;
        FirstFrameGate gate;
        // Passed by reference, so that the handler and the test use the same two latches.
        server.counters.during = std::ref(gate);
        server.SetParallelDelivery(parallel);
        ASSERT_EQ(server.Start(LoopbackOptions(), false), 0);
        int fd = Client(server.GetPort());
        ASSERT_GE(fd, 0);
        std::vector<unsigned char> all;
        for (uint32_t i = 0; i < 4; ++i) {
            const unsigned char frame[8] = {4, 0, 0, 0, uint8_t(i), 0, 0, 0};
            all.insert(all.end(), frame, frame + sizeof frame);
            ASSERT_TRUE(WriteExactly(fd, frame, sizeof frame));
            if (i == 0) {
                // From here on frame 0's handler is known to be running, and frames 1 to 3 are
                // written while it is held.
                ASSERT_TRUE(gate.entered.WaitFor());
            }
        }
        gate.open.Open();
        std::vector<unsigned char> echoed(all.size());
        ASSERT_TRUE(ReadExactly(fd, echoed.data(), echoed.size()));
        EXPECT_EQ(echoed, all);
        EXPECT_EQ(server.counters.outOfOrder, 0);
        EXPECT_EQ(server.counters.connectionOverlaps, 0);
        close(fd);
        server.Stop();
    }
}

// Bytes that pile up behind a running handler, with no new bytes coming
// to report the socket again (the sender is done, or blocked on full
// buffers, and nothing is echoed): serialised, a stream read while another
// connection's handler holds the one handler role pauses at the delivery
// bound and must resume by itself once delivery catches up; in parallel,
// the worker held by the handler comes back to more than one turn of reads
// and must have the socket reported again when its turn ends.
TEST(IocpDeliveryTest, BytesHeldBehindAHandlerAreAllReadOnceItReturns)
{
    struct Case {
        bool parallel;
        uint32_t bigFrames;  // of 65535 bytes, written once frame 0's handler runs
    };
    const Case cases[] = {
        {false, 99},  // the handler is let go once the reads have paused
        {true, 5},    // more than four full reads, all written before the handler is let go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parallel ? "parallel delivery" : "serialised delivery");
        NumberedServer server;
        FirstFrameGate gate;
        // Counted by the server's threads and checked at the end by the test.
        std::atomic<int> badPayloads{0};
        server.counters.echo = false;
        server.counters.during = [&](uint32_t number, const unsigned char* data, uint32_t length) {
            // Frame 0 is just the four-byte number and is left out. The others end in a byte made
            // from their number, for example frame 40 in 280 - 256 = 24, so lost or mixed bytes
            // show up.
            if (number != 0 && (length != 65535 || data[length - 1] != uint8_t(number * 7)))
                ++badPayloads;
            gate(number, data, length);
        };
        server.SetParallelDelivery(c.parallel);
        CTcpSocketConfig options = LoopbackOptions();
        options.receiveBufferBytes = 2 << 20;  // takes every byte the sender has
        ASSERT_EQ(server.Start(options, false), 0);
        // Serialised, another connection's first handler holds the role.
        const int holder = c.parallel ? -1 : Client(server.GetPort());
        if (!c.parallel) {
            // A four-byte payload holding number 0, which makes this connection's handler stop at
            // the gate.
            const unsigned char first[8] = {4, 0, 0, 0, 0, 0, 0, 0};
            ASSERT_TRUE(WriteExactly(holder, first, sizeof first));
            ASSERT_TRUE(gate.entered.WaitFor());
        }
        int fd = Client(server.GetPort());
        ASSERT_GE(fd, 0);
        // Four bytes of prefix and 65535 of payload. The prefix FF FF 00 00 is the length 65535,
        // the largest allowed.
        std::vector<unsigned char> big(65539, 0);
        big[0] = big[1] = 0xFF;
        std::atomic<uint32_t> written{0};
        std::atomic<bool> writeOk{true};
        // Writes from its own thread, because with 99 large frames it can block on full buffers
        // until the test opens the gate.
        std::thread writer([&] {
            const unsigned char first[8] = {4, 0, 0, 0, 0, 0, 0, 0};
            // In serialised mode `entered` is already open because of the other connection, so
            // this wait ends at once. In parallel it makes sure that this connection's own handler
            // is running first.
            writeOk = WriteExactly(fd, first, sizeof first) && gate.entered.WaitFor();
            for (uint32_t i = 1; i <= c.bigFrames && writeOk; ++i) {
                // The low byte of the number is enough, as the frames stay below 256; the other
                // three bytes remain 0 from the start.
                big[4] = uint8_t(i);
                std::fill(big.begin() + 8, big.end(), uint8_t(i * 7));
                writeOk = WriteExactly(fd, big.data(), big.size());
                ++written;
            }
        });
        EXPECT_TRUE(gate.entered.WaitFor());
        // (Failures below must not leave before the writer is joined.)
        CIocpConnection* connection = nullptr;
        // The client may be connected before the server has registered it, so the lookup is
        // repeated until it succeeds.
        EXPECT_TRUE(Eventually([&] {
            connection = server.FindConnection(LocalEndpoint(fd));
            return connection != nullptr;
        }));
        // The gate must open no sooner than the state under test is reached: in parallel with all
        // frames written, serialised with the connection at its delivery bound. A failed write
        // also ends the wait.
        EXPECT_TRUE(Eventually([&] {
            return !writeOk || (c.parallel ? written == c.bigFrames
                                           : connection != nullptr && connection->WaitingDeliveries() >=
                                                                          CIocpServer::kMaxWaitingDeliveries);
        })) << written;
        gate.open.Open();
        // Adds frame 0 of this connection and, serialised, frame 0 of the holder: 5 + 1 = 6 or 99
        // + 2 = 101.
        const int frames = int(c.bigFrames) + (c.parallel ? 1 : 2);
        EXPECT_TRUE(Eventually([&] { return server.counters.delivered == frames; }, 10000))
            << server.counters.delivered;
        // Joined before the shared flags are checked and before the socket it writes to is closed.
        writer.join();
        EXPECT_TRUE(writeOk);
        EXPECT_EQ(badPayloads, 0);
        EXPECT_EQ(server.counters.outOfOrder, 0);
        EXPECT_EQ(server.counters.connectionOverlaps, 0);
        close(fd);
        if (holder >= 0)
            close(holder);
        server.Stop();
    }
}

}  // namespace
