/*
 * Tests the UDP connection over real loopback sockets: opening and closing, receiving, sending,
 * destinations, multicast groups, the bounded received list and the buffer pool. PlainUdp plays
 * the far end, while small subclasses of the connection override hooks that run on the receive
 * thread, so tests wait with Eventually or a latch before they look at results. The fixture
 * installs a fake clock before a connection is made. Codes are compared as exact numbers, which
 * also pins the order of checks where two could apply.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/UdpConnection.h"
#include "tests/support/ForkedChild.h"

namespace {

// A connection that collects what arrives (from OnIdle, as owners do).
class CollectingConnection : public CUdpConnection {
public:
    // Closes while this class's members and overrides still exist. Left to the base destructor,
    // the thread could run on after the vectors and the mutex were gone.
    ~CollectingConnection() override { Close(); }
    // Drains the list until PopReceived gives null, so one pass takes however many datagrams are
    // waiting. Returning false makes the thread end with result -1.
    bool OnIdle() override
    {
        while (CUdpRecvBuffer* buffer = PopReceived()) {
            {
                // The five vectors grow together under one lock, so an index means the same
                // datagram in all five. The text is copied because the buffer goes back to the
                // connection below.
                std::lock_guard<std::mutex> guard(mutex);
                texts.emplace_back(reinterpret_cast<const char*>(buffer->data), buffer->length);
                sources.push_back(buffer->source);
                ticks.push_back(buffer->receivedAtMs);
                destinations.push_back(buffer->destination);
                interfaces.push_back(buffer->interfaceIndex);
            }
            ReleaseBuffer(buffer);
        }
        ++passes;
        return keepGoing;
    }
    void OnThreadEnd(uint32_t, int result) override
    {
        // Stored before the latch opens, so a test that has waited on ended reads the final value.
        endResult = result;
        ended.Open();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return texts.size();
    }

    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<CNetEndpoint> sources;
    std::vector<uint32_t> ticks, destinations;
    std::vector<int32_t> interfaces;
    std::atomic<int> passes{0};
    std::atomic<bool> keepGoing{true};
    // 12345 is neither 0 nor -1, the results the tests expect, so a hook that did not run cannot
    // pass for one that did.
    std::atomic<int> endResult{12345};
    Latch ended;
};

CUdpConnectionConfig ShortStops()
{
    CUdpConnectionConfig config;
    config.stopTimeoutMs = 50;
    return config;
}

// A plain UDP socket on 127.0.0.1 that sends to and reads from the library.
class PlainUdp {
public:
    PlainUdp()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With port 0 the system picks a free port; getsockname then reads back which one, and the
        // member keeps it in host byte order.
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~PlainUdp() { close(fd); }
    void SendTo(uint16_t to, const std::string& text)
    {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(to);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }
    // Returns one datagram, cut to 2048 bytes if longer. A 5 s timeout, an error and an empty
    // datagram each give an empty string.
    std::string Read()
    {
        char buffer[2048];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

    int fd;
    uint16_t port;
};

class UdpConnectionTest : public ::testing::Test {
protected:
    // Starts past 32 bits: 2^32 + 5 becomes 5 when cut to a 32-bit tick. Declared before scoped,
    // which points to it, and so destroyed after it.
    CFakeNetClock clock{(uint64_t(1) << 32) + 5};
    CScopedNetClock scoped{&clock};
    CUdpSocketConfig loopback{"127.0.0.1", 0};
};

TEST_F(UdpConnectionTest, ReceivesDatagramsWithSourceTickAndArrivalAddress)
{
    CollectingConnection connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    EXPECT_EQ(connection.Open(ShortStops(), &loopback), -101);
    const uint16_t port = connection.GetLocalPort();
    ASSERT_NE(port, 0);  // port 0 is the system's choice, read back
    EXPECT_EQ(connection.GetLocalAddress(), 0x7F000001u);
    PlainUdp peer;
    peer.SendTo(port, "one");
    peer.SendTo(port, "two");
    ASSERT_TRUE(Eventually([&] { return connection.Count() == 2; }));
    std::lock_guard<std::mutex> guard(connection.mutex);
    EXPECT_EQ(connection.texts[0], "one");
    EXPECT_EQ(connection.texts[1], "two");
    EXPECT_EQ(connection.sources[0].ToString(), "127.0.0.1:" + std::to_string(peer.port));
    EXPECT_EQ(connection.ticks[0], 5u);  // the 32-bit tick wraps
    EXPECT_EQ(connection.destinations[0], 0x7F000001u);
    // The system numbers interfaces from 1, so 0 would mean that none was reported.
    EXPECT_GT(connection.interfaces[0], 0);
}

// Walks through the states and the code each one gives: -100 for a connection that is not open,
// -200 for a socket before Init, -202 after Init while the socket is still not open.
TEST_F(UdpConnectionTest, SendCodesAndLengthLimits)
{
    CUdpConnection closed;
    EXPECT_EQ(closed.SendAll("x", 1), -100);
    EXPECT_EQ(closed.SendTo(CNetEndpoint("127.0.0.1", 9), "x", 1), -100);
    EXPECT_EQ(closed.AddDestination(CNetEndpoint("127.0.0.1", 9)), -100);
    EXPECT_EQ(closed.JoinGroup(CNetEndpoint("239.255.0.1", 9)), -100);
    EXPECT_EQ(closed.GetDestinationCount(), 0);
    CUdpSocket uninitialised(nullptr);
    EXPECT_EQ(uninitialised.SendAll(nullptr, 0), 0);  // length 0 before any check
    EXPECT_EQ(uninitialised.SendAll("x", 1), -200);
    // The null pointer is found before the missing Init, so the answer is -3 and not -200.
    EXPECT_EQ(uninitialised.SendTo(1, 1, nullptr, 1), -3);
    EXPECT_EQ(uninitialised.GetLocalAddress(), 0xFFFFFFFFu);
    ASSERT_EQ(uninitialised.Init(true), 0);
    EXPECT_EQ(uninitialised.Init(true), -201);
    EXPECT_EQ(uninitialised.SendAll("x", 1), -202);
    EXPECT_EQ(uninitialised.ReceivePending(), -202);

    CUdpConnection connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    std::vector<unsigned char> data(65516, 0x11);
    EXPECT_EQ(connection.SendAll(data.data(), 65515), 0);  // no destinations: nothing sent
    // The length is checked even with no destination to send to: 65515 passes, 65516 gives -207.
    EXPECT_EQ(connection.SendAll(data.data(), 65516), -207);
    EXPECT_EQ(connection.SendTo(CNetEndpoint("127.0.0.1", 9), data.data(), 65516), -207);
    EXPECT_EQ(connection.SendAll(data.data(), 0), 0);
    EXPECT_TRUE(connection.IsTtlApplied());
}

TEST_F(UdpConnectionTest, DestinationsFanOutAndAreKeyedByAddressAndPort)
{
    CUdpConnection connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    PlainUdp first, second;
    const CNetEndpoint a("127.0.0.1", first.port), b("127.0.0.1", second.port);
    EXPECT_EQ(connection.AddDestination(a), 0);
    EXPECT_EQ(connection.AddDestination(a), -10);
    EXPECT_EQ(connection.AddDestination(b), 0);  // same address, another port
    EXPECT_EQ(connection.GetDestinationCount(), 2);
    ASSERT_EQ(connection.SendAll("fan", 3), 0);
    EXPECT_EQ(first.Read(), "fan");
    EXPECT_EQ(second.Read(), "fan");
    EXPECT_EQ(connection.RemoveDestination(b), 0);
    EXPECT_EQ(connection.RemoveDestination(b), -11);
    // SendTo does not need a listed destination: b has just been removed and still gets the
    // datagram.
    ASSERT_EQ(connection.SendTo(b, "direct", 6), 0);
    EXPECT_EQ(second.Read(), "direct");
    connection.ClearDestinations();
    EXPECT_EQ(connection.GetDestinationCount(), 0);
}

TEST_F(UdpConnectionTest, GroupCodes)
{
    CUdpConnection connection;
    CUdpSocketConfig any;
    ASSERT_EQ(connection.Open(ShortStops(), &any), 0);
    // Joins go through the loopback interface, so they do not depend on the host's route for
    // multicast.
    connection.Socket().SetMembershipInterface(0x7F000001u);
    EXPECT_EQ(connection.JoinGroup(CNetEndpoint("192.168.1.1", 0)), -209);
    EXPECT_EQ(connection.LeaveGroup(CNetEndpoint("192.168.1.1", 0)), -209);
    EXPECT_EQ(connection.LeaveGroup(CNetEndpoint("239.255.0.1", 0)), -11);
    ASSERT_EQ(connection.JoinGroup(CNetEndpoint("239.255.0.1", 0)), 0);
    EXPECT_EQ(connection.JoinGroup(CNetEndpoint("239.255.0.1", 0)), -10);
    EXPECT_EQ(connection.LeaveGroup(CNetEndpoint("239.255.0.1", 0)), 0);
    ASSERT_EQ(connection.JoinGroup(CNetEndpoint("239.255.0.1", 0)), 0);
    connection.LeaveAllGroups();
    // LeaveAllGroups also clears the record of what was joined, so a later leave finds nothing.
    EXPECT_EQ(connection.LeaveGroup(CNetEndpoint("239.255.0.1", 0)), -11);
    // An interface address this host does not have: the system refuses.
    connection.Socket().SetMembershipInterface(0x0AFFFFFEu);
    EXPECT_EQ(connection.JoinGroup(CNetEndpoint("239.255.0.2", 0)), -210);
    EXPECT_EQ(connection.LeaveGroup(CNetEndpoint("239.255.0.2", 0)), -11);
}

TEST_F(UdpConnectionTest, CloseReturnsBuffersToThePoolForTheNextOpen)
{
    class Holding : public CUdpConnection {
    public:
        ~Holding() override { Close(); }
        bool OnIdle() override { return true; }  // leaves datagrams listed
    } connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    PlainUdp peer;
    peer.SendTo(connection.GetLocalPort(), "a");
    peer.SendTo(connection.GetLocalPort(), "b");
    ASSERT_TRUE(Eventually([&] { return connection.Socket().ReceivedCount() == 2; }));
    connection.Close();
    EXPECT_EQ(connection.PopReceived(), nullptr);
    EXPECT_EQ(connection.PooledBuffers(), 2u);
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    peer.SendTo(connection.GetLocalPort(), "c");
    ASSERT_TRUE(Eventually([&] { return connection.Socket().ReceivedCount() == 1; }));
    // Close moved the buffers of "a" and "b" to the pool, which makes 2. Receiving "c" takes one
    // of them and leaves 1; a newly made buffer would have left 2.
    EXPECT_EQ(connection.PooledBuffers(), 1u);  // one reused, none made
}

// An owner that takes nothing: the received list keeps the oldest datagrams
// up to its bound in items (small datagrams, in pooled buffers) or in bytes
// (large ones, each in a buffer of its own length, whole), and each datagram
// beyond it is read, dropped and counted.
TEST_F(UdpConnectionTest, AFullReceivedListDropsAndCountsTheNewestDatagrams)
{
    class Holding : public CUdpConnection {
    public:
        ~Holding() override { Close(); }
        bool OnIdle() override { return true; }
    };
    // listed is how many datagrams of this size the list should keep. For the large ones the
    // integer division counts the whole datagrams that fit the bound in bytes.
    struct Case {
        const char* name;
        size_t size;
        size_t listed;
    };
    const Case cases[] = {
        {"small datagrams: the bound in items", 100, CUdpSocket::kListedDatagrams},
        {"large datagrams: the bound in bytes", 60000, CUdpSocket::kListedBytes / 60000},
    };
    // Makes a text that identifies its datagram: number 27 is filled with 'b' (27 % 26 = 1) and
    // begins with "27", so a cut or swapped buffer would not compare equal.
    auto text = [](size_t size, size_t number) {
        std::string bytes(size, char('a' + number % 26));
        bytes.replace(0, std::to_string(number).size(), std::to_string(number));
        return bytes;
    };
    for (const Case& c : cases) {
        Holding connection;
        ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0) << c.name;
        CUdpSocket& socket = connection.Socket();
        PlainUdp peer;
        const size_t sent = c.listed + 3;
        // One at a time, each taken before the next: the system's socket
        // buffer never drops one.
        for (size_t i = 0; i < sent; ++i) {
            peer.SendTo(connection.GetLocalPort(), text(c.size, i));
            ASSERT_TRUE(Eventually([&] { return socket.ReceivedCount() + socket.DroppedCount() == i + 1; }))
                << c.name << ", datagram " << i;
        }
        EXPECT_EQ(socket.ReceivedCount(), c.listed) << c.name;
        EXPECT_EQ(socket.DroppedCount(), 3u) << c.name;
        EXPECT_LE(socket.ReceivedBytes(), CUdpSocket::kListedBytes) << c.name;
        // The front of the list still holds datagrams 0 and 1, so the drops hit the later ones.
        for (size_t i : {size_t(0), size_t(1)}) {
            CUdpRecvBuffer* buffer = connection.PopReceived();
            ASSERT_NE(buffer, nullptr) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), buffer->length),
                      text(c.size, i))
                << c.name;
            connection.ReleaseBuffer(buffer);
        }
        connection.Close();
        EXPECT_LE(connection.PooledBuffers(), CUdpSocket::kPooledBuffers) << c.name;
    }
}

// A forked child closes the parent's connection. Its receive thread stayed
// in the parent, which may have held the socket's lock at the fork (a pass
// holds it while it reads): the child's close does not take it, and the
// parent's connection goes on.
TEST_F(UdpConnectionTest, AForkedChildsCloseOfTheParentsConnectionReturns)
{
    CollectingConnection connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    PlainUdp peer;
    peer.SendTo(connection.GetLocalPort(), "before");
    ASSERT_TRUE(Eventually([&] { return connection.Count() == 1; }));
    const testsupport::ForkedChildEnd child = testsupport::runForkedChild(
        [&] {
            connection.Close();
            // _exit ends the child at once, without running exit handlers or destructors copied
            // from the parent. Status 0 reports that the connection is closed.
            _exit(connection.IsOpen() ? 1 : 0);
        },
        20000);
    EXPECT_EQ(child.exitStatus(), 0);
    // The child closed its own copy of the descriptor; a second datagram shows that the parent's
    // socket and thread still work.
    peer.SendTo(connection.GetLocalPort(), "after");
    EXPECT_TRUE(Eventually([&] { return connection.Count() == 2; }));
}

TEST_F(UdpConnectionTest, FailedOpenLeavesTheConnectionReusable)
{
    CUdpConnection holder;
    ASSERT_EQ(holder.Open(ShortStops(), &loopback), 0);
    // The holder keeps this port bound, so binding the same address and port again fails and Open
    // gives -205.
    CUdpSocketConfig taken("127.0.0.1", holder.GetLocalPort());
    CUdpConnection connection;
    EXPECT_EQ(connection.Open(ShortStops(), &taken), -205);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connection.Open(ShortStops(), &loopback), 0);
    EXPECT_TRUE(connection.IsOpen());
}

TEST_F(UdpConnectionTest, IdleFalseEndsTheThreadWithMinus1)
{
    CollectingConnection connection;
    connection.keepGoing = false;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    // An idle connection waits for a datagram: this one ends the first pass.
    PlainUdp peer;
    peer.SendTo(connection.GetLocalPort(), "x");
    ASSERT_TRUE(connection.ended.WaitFor());
    EXPECT_EQ(connection.endResult, -1);
    EXPECT_EQ(connection.passes, 1);
    connection.Close();
}

TEST_F(UdpConnectionTest, CloseWithTerminateSkipsTheEndHook)
{
    CollectingConnection connection;
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    PlainUdp peer;
    peer.SendTo(connection.GetLocalPort(), "x");
    ASSERT_TRUE(Eventually([&] { return connection.passes > 0; }));
    connection.Close(true);
    EXPECT_FALSE(connection.ended.IsOpen());
    EXPECT_FALSE(connection.IsOpen());
    // The same object opens again after a terminated stop. The normal Close then runs OnThreadEnd
    // with result 0, where a false from OnIdle gives -1.
    ASSERT_EQ(connection.Open(ShortStops(), &loopback), 0);
    connection.Close(false);
    EXPECT_TRUE(connection.ended.IsOpen());
    EXPECT_EQ(connection.endResult, 0);
}

TEST_F(UdpConnectionTest, ConfigSettersClamp)
{
    CUdpConnectionConfig config;
    config.SetPollMs(5000);
    config.SetResendIntervalMs(60000);
    config.SetResendLimit(0);
    EXPECT_EQ(config.pollMs, 1000);
    EXPECT_EQ(config.resendIntervalMs, 15000);
    EXPECT_EQ(config.resendLimit, 1);
    // Text that is not an address gives 0xFFFFFFFF instead of an error; a valid one is stored in
    // host byte order.
    EXPECT_EQ(CUdpSocketConfig("nonsense", 1).address, 0xFFFFFFFFu);
    EXPECT_EQ(CUdpSocketConfig("10.0.0.1", 1).address, 0x0A000001u);
}

}  // namespace
