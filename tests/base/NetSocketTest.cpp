/*
 * Checks the stream side of the socket class on loopback connections: opening, connecting,
 * accepting, timed sending and receiving, and the start of TLS. A Listener supplies the address, a
 * client connects to it, and accept yields the server end. Results tell bytes moved, time-out,
 * "would block" and failure apart, and a count of 0 from a wait or an accept means success. A
 * recurring theme is the broken state: a failed connection sets the last error and blocks further
 * use until open or an accept into the socket clears it. Several tests read options directly from
 * the handle to see what the kernel really holds.
 */
#include "base/NetSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/InetAddr.h"

namespace {

const int kStream = 1;

const uint8_t* bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// Gives -1 when the option cannot be read, so a failed query is not taken for an option that is
// off (0).
int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (getsockopt(fd, level, name, &value, &length) != 0)
        return -1;
    return value;
}

// On an invalid handle fcntl gives -1, which has the flag's bit set. The answer is then true, so
// the checks for blocking mode fail as they should and do not pass by accident.
bool isNonBlocking(int fd)
{
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// Tries a real bind, since a system may support IPv6 sockets and still have no ::1. The probe is
// closed on return and leaves nothing behind.
bool ipv6LoopbackAvailable()
{
    NetSocket probe(2, kStream);
    return probe.open() && probe.bind("::1", 0);
}

// A listening stream socket on the loopback address of the IP version.
struct Listener {
    // Binds to port 0 and reads the chosen port afterwards. Tests must assert ok before using
    // port, which stays 0 when a step fails.
    explicit Listener(int version, int backlog = 8) : socket(version, kStream)
    {
        host = version == 2 ? "::1" : "127.0.0.1";
        ok = socket.open() && socket.bind(host.c_str(), 0) && socket.listen(backlog);
        InetAddr local;
        if (ok && socket.getLocalAddr(local))
            port = local.getPORT();
    }
    NetSocket socket;
    std::string host;
    uint16_t port = 0;
    bool ok = false;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t refusedPort()
{
    // Returns 0 when no port could be obtained. The port is free again once the holder is gone, so
    // callers should use it soon.
    NetSocket holder(1, kStream);
    InetAddr local;
    if (!holder.open() || !holder.bind("127.0.0.1", 0) || !holder.getLocalAddr(local))
        return 0;
    return local.getPORT();  // closed with holder; bound but never listening
}

// Version 2 alone selects IPv6; unknown versions such as 0 and 3 fall back to IPv4, yet are
// reported back unchanged. The handle is -1 until open.
TEST(NetSocket, FamilyFollowsTheIPVersion)
{
    struct Case {
        int version;
        int family;
    };
    const Case cases[] = {{2, AF_INET6}, {1, AF_INET}, {0, AF_INET}, {3, AF_INET}};
    for (const Case& c : cases) {
        NetSocket socket(c.version, kStream);
        EXPECT_EQ(c.family, socket.getFamily()) << c.version;
        EXPECT_EQ(c.version, socket.getIPVersion());
        EXPECT_EQ(-1, socket.getHandle());
    }
}

// The kernel is asked directly for the options. The keep-alive times are in seconds: the first
// probe goes out after 3 idle seconds and further ones follow every 3. A datagram socket has no
// cached send buffer size, which shows as -1.
TEST(NetSocket, OpenSetsNoDelayAndKeepAliveOnStreamSocketsOnly)
{
    NetSocket stream(1, kStream);
    ASSERT_TRUE(stream.open());
    EXPECT_EQ(1, intOption(stream.getHandle(), IPPROTO_TCP, TCP_NODELAY));
    EXPECT_EQ(1, intOption(stream.getHandle(), SOL_SOCKET, SO_KEEPALIVE));
    EXPECT_EQ(3, intOption(stream.getHandle(), IPPROTO_TCP, TCP_KEEPIDLE));
    EXPECT_EQ(3, intOption(stream.getHandle(), IPPROTO_TCP, TCP_KEEPINTVL));
    EXPECT_GT(stream.getCachedSendBufferSize(), 0);

    NetSocket datagram(1, 2);
    ASSERT_TRUE(datagram.open());
    EXPECT_EQ(0, intOption(datagram.getHandle(), SOL_SOCKET, SO_KEEPALIVE));
    EXPECT_EQ(-1, datagram.getCachedSendBufferSize());
}

TEST(NetSocket, StreamRoundTripOverIPv4AndIPv6Loopback)
{
    for (int version : {1, 2}) {
        if (version == 2 && !ipv6LoopbackAvailable()) {
            // Leaves the whole test, by which time the IPv4 round has already run.
            GTEST_SKIP() << "::1 is not available on this machine; IPv6 round trip not run";
        }
        SCOPED_TRACE(version);
        Listener listener(version);
        ASSERT_TRUE(listener.ok);
        NetSocket client(version, kStream);
        ASSERT_TRUE(client.open());
        ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port, 1000));
        // A connect with a time-out must hand the socket back in blocking mode, or later plain
        // receives would return at once with nothing.
        EXPECT_FALSE(isNonBlocking(client.getHandle()));
        EXPECT_EQ(listener.host, client.getPeerInetAddr().getIP());
        EXPECT_EQ(listener.port, client.getPeerInetAddr().getPORT());
        EXPECT_EQ(version, client.getPeerInetAddr().getIPProtoVer());
        EXPECT_TRUE(client.isErrorFree());

        NetSocket* accepted = nullptr;
        ASSERT_EQ(SocketResult::bytes(0), listener.socket.accept(&accepted, 1000));
        // The accepted socket belongs to the caller, and the smart pointer deletes it even when a
        // later assertion leaves the test.
        std::unique_ptr<NetSocket> server(accepted);
        InetAddr clientLocal;
        ASSERT_TRUE(client.getLocalAddr(clientLocal));
        EXPECT_EQ(listener.host, server->getPeerInetAddr().getIP());
        // The port the server sees as its peer is the client's own local port, which ties the two
        // ends together.
        EXPECT_EQ(clientLocal.getPORT(), server->getPeerInetAddr().getPORT());
        EXPECT_EQ(version, server->getIPVersion());

        EXPECT_EQ(SocketResult::bytes(5), client.sendAll(bytes("hello"), 5));
        uint8_t buffer[8] = {0};
        EXPECT_EQ(SocketResult::bytes(5), server->recvAll(buffer, 5));
        EXPECT_EQ(0, std::memcmp(buffer, "hello", 5));
        EXPECT_EQ(SocketResult::bytes(3), server->send(bytes("abc"), 3, 500));
        // A plain recv returns what is there, 3 bytes for a buffer of 8, whereas recvAll above
        // waits for the full count.
        EXPECT_EQ(SocketResult::bytes(3), client.recv(buffer, sizeof buffer, 1000, false));
    }
}

TEST(NetSocket, AcceptIntoAGivenSocketAndAcceptTimeOut)
{
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    NetSocket target(1, kStream);
    // Nobody has connected yet, so a wait of 0 ms reports a time-out at once and leaves the target
    // without a connection.
    EXPECT_EQ(SocketResult::timedOut(), listener.socket.accept(target, 0));
    // A target broken by its own earlier connection takes the new one unbroken.
    ASSERT_TRUE(target.open());
    // Breaks the target on purpose, and the next line makes sure that it is really broken.
    // Otherwise the check after accept for an error of 0 would prove nothing.
    EXPECT_FALSE(target.connect("127.0.0.1", refusedPort()));
    ASSERT_NE(0, target.getLastError());
    NetSocket client(1, kStream);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port));
    ASSERT_EQ(SocketResult::bytes(0), listener.socket.accept(target, 1000));
    EXPECT_NE(-1, target.getHandle());
    EXPECT_EQ(0, target.getLastError());
    EXPECT_EQ("127.0.0.1", target.getPeerInetAddr().getIP());
    EXPECT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1));
    uint8_t byte = 0;
    EXPECT_EQ(SocketResult::bytes(1), target.recv(&byte, 1, 1000, false));
}

// Follows the broken state through its life. After the refusal, listen, send, recv and waiting all
// fail without a new cause. close does not reset the state but open does, after which bind and
// listen work again.
TEST(NetSocket, FailedBlockingConnectBreaksTheStreamSocketUntilOpen)
{
    uint16_t port = refusedPort();
    ASSERT_NE(0, port);
    NetSocket socket(1, kStream);
    ASSERT_TRUE(socket.open());
    EXPECT_FALSE(socket.connect("127.0.0.1", port));
    EXPECT_EQ(ECONNREFUSED, socket.getLastError());
    uint8_t buffer[4];
    EXPECT_FALSE(socket.listen(1));
    EXPECT_EQ(SocketResult::failed(), socket.send(bytes("x"), 1));
    EXPECT_EQ(SocketResult::failed(), socket.recv(buffer, 4, 0, false));
    EXPECT_EQ(SocketResult::failed(), socket.waitReadable(0));
    socket.close();
    EXPECT_FALSE(socket.listen(1));  // close keeps the broken state
    ASSERT_TRUE(socket.open());
    EXPECT_EQ(0, socket.getLastError());
    EXPECT_TRUE(socket.bind("127.0.0.1", 0));
    EXPECT_TRUE(socket.listen(1));
}

// Not each failure breaks a stream socket: after a port in use the error stays 0, and the same
// handle can be bound to another port without reopening.
TEST(NetSocket, AddressInUseLeavesTheStreamSocketUsable)
{
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    NetSocket second(1, kStream);
    ASSERT_TRUE(second.open());
    EXPECT_FALSE(second.bind("127.0.0.1", listener.port));
    EXPECT_EQ(0, second.getLastError());
    EXPECT_TRUE(second.bind("127.0.0.1", 0));
}

// A null host is accepted when the port is left out and refused when a port is named.
TEST(NetSocket, BindNeedsAHost)
{
    NetSocket socket(1, kStream);
    ASSERT_TRUE(socket.open());
    EXPECT_FALSE(socket.bind(nullptr, 80));
    EXPECT_TRUE(socket.bind(static_cast<const char*>(nullptr)));  // port 0 of the any-address
}

TEST(NetSocket, TimedConnectToARefusedPortFailsAndRestoresBlockingMode)
{
    for (int version : {1, 2}) {
        if (version == 2 && !ipv6LoopbackAvailable()) {
            GTEST_SKIP() << "::1 is not available on this machine; IPv6 refusal not run";
        }
        SCOPED_TRACE(version);
        // A bound port without a listener refuses connections.
        NetSocket holder(version, kStream);
        InetAddr local;
        ASSERT_TRUE(holder.open());
        ASSERT_TRUE(holder.bind(version == 2 ? "::1" : "127.0.0.1", 0));
        ASSERT_TRUE(holder.getLocalAddr(local));
        NetSocket socket(version, kStream);
        ASSERT_TRUE(socket.open());
        EXPECT_FALSE(socket.connect(local.getIP().c_str(), local.getPORT(), 1000));
        EXPECT_FALSE(isNonBlocking(socket.getHandle()));
        // The peer address is recorded for a successful connection only, so after a refusal it is
        // still empty.
        EXPECT_EQ("", socket.getPeerInetAddr().getIP());
    }
}

// Shows that a connect which gets no answer gives up after its time-out and still restores
// blocking mode.
TEST(NetSocket, TimedConnectThatExpiresFailsAndRestoresBlockingMode)
{
    // A listener with a full accept queue drops further connection requests.
    Listener listener(1, 0);
    ASSERT_TRUE(listener.ok);
    // The earlier clients are kept alive because their connections fill the accept queue. Nothing
    // is accepted here, so the queue cannot drain.
    std::vector<std::unique_ptr<NetSocket>> clients;
    bool expired = false;
    // How many connections fit with a backlog of 0 is up to the kernel, so clients are added until
    // one runs into its 100 ms, at most four.
    for (int i = 0; i < 4 && !expired; ++i) {
        clients.emplace_back(new NetSocket(1, kStream));
        ASSERT_TRUE(clients.back()->open());
        expired = !clients.back()->connect("127.0.0.1", listener.port, 100);
    }
    ASSERT_TRUE(expired);
    EXPECT_FALSE(isNonBlocking(clients.back()->getHandle()));
}

TEST(NetSocket, IsErrorFreeIsFalseAfterARefusedConnection)
{
    uint16_t port = refusedPort();
    ASSERT_NE(0, port);
    NetSocket socket(1, kStream);
    ASSERT_TRUE(socket.open());
    ASSERT_TRUE(socket.setNonBlocking(true));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Calls the system directly, so that the refusal stays pending on the handle for isErrorFree
    // to find and is not picked up by the class's own connect.
    int result = ::connect(socket.getHandle(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (result != 0 && errno != EINPROGRESS)
        GTEST_SKIP() << "the refusal came at once and left no pending error";
    // A refused connection also makes the handle writable, so being writable does not prove that
    // the connection stands. That is why isErrorFree is needed after such a wait.
    ASSERT_EQ(SocketResult::bytes(0), socket.waitWritable(1000));
    EXPECT_FALSE(socket.isErrorFree());
}

// Covers the three kinds of wait: 0 looks once and returns, a fresh connection is writable at
// once, and -1 waits without limit. The last one returns because a byte has already been sent.
TEST(NetSocket, WaitReadableTimesOutAtOnceWithoutDataAndSeesData)
{
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    NetSocket client(1, kStream);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port, 1000));
    NetSocket server(1, kStream);
    ASSERT_EQ(SocketResult::bytes(0), listener.socket.accept(server, 1000));
    EXPECT_EQ(SocketResult::timedOut(), server.waitReadable(0));
    EXPECT_EQ(SocketResult::bytes(0), client.waitWritable(0));
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1));
    EXPECT_EQ(SocketResult::bytes(0), server.waitReadable(-1));
}

// Three outcomes must stay distinct: a time-out when the wait ends without data, "would block"
// from tryRecv, and failure when the peer has closed. The first two leave the connection usable.
TEST(NetSocket, RecvReportsTimeOutClosedPeerAndNothingYet)
{
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    // Held by pointer so that the client can be destroyed in the middle of the test, which closes
    // its end.
    auto client = std::make_unique<NetSocket>(1, kStream);
    ASSERT_TRUE(client->open());
    ASSERT_TRUE(client->connect(listener.host.c_str(), listener.port, 1000));
    NetSocket server(1, kStream);
    ASSERT_EQ(SocketResult::bytes(0), listener.socket.accept(server, 1000));
    uint8_t buffer[8];
    EXPECT_EQ(SocketResult::timedOut(), server.recv(buffer, sizeof buffer, 0, false));
    // Nothing there on a non-blocking socket: try again later, not broken.
    ASSERT_TRUE(server.setNonBlocking(true));
    EXPECT_EQ(SocketResult::timedOut(), server.recv(buffer, sizeof buffer, 0, true));
    EXPECT_EQ(SocketResult::wouldBlock(), server.tryRecv(buffer, sizeof buffer));
    EXPECT_EQ(0, server.getLastError());
    ASSERT_TRUE(server.setNonBlocking(false));
    ASSERT_EQ(SocketResult::bytes(2), client->send(bytes("ab"), 2));
    client.reset();
    // A partial amount does not count: two of four bytes arrive before the close, and the result
    // is failed and not 2.
    EXPECT_EQ(SocketResult::failed(), server.recvAll(buffer, 4));  // two bytes, then the close
    EXPECT_EQ(SocketResult::failed(), server.recv(buffer, sizeof buffer, 1000, false));
}

// The class remembers the time-out it last set and skips the system call when the next send asks
// for the same one. The test makes this visible by changing the option behind its back.
TEST(NetSocket, SendTimeOutOptionIsSetOnlyWhenItChanges)
{
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    NetSocket client(1, kStream);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port, 1000));
    // Converts seconds and microseconds to milliseconds: 0 s and 700000 us give 700.
    auto sendTimeout = [&client]() {
        timeval tv{};
        socklen_t length = sizeof tv;
        getsockopt(client.getHandle(), SOL_SOCKET, SO_SNDTIMEO, &tv, &length);
        return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    };
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1, 500));
    EXPECT_EQ(500, sendTimeout());
    // A second send with the same time-out leaves the handle alone.
    timeval other{0, 700000};
    setsockopt(client.getHandle(), SOL_SOCKET, SO_SNDTIMEO, &other, sizeof other);
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1, 500));
    // Still 700, the value set from outside: had the second send set the option again, it would
    // read 500.
    EXPECT_EQ(700, sendTimeout());
    // Without a time-out argument the option goes back to 0, which means no limit.
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1));
    EXPECT_EQ(0, sendTimeout());
    EXPECT_EQ(0, client.getSendTimeoutMs());

    // A reopened socket has a new handle: the same time-out is set on it again.
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1, 500));
    // open gives up the old handle and its remembered time-out. If the 500 were kept, the next
    // send would skip the call and the new handle would have no limit.
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port, 1000));
    ASSERT_EQ(SocketResult::bytes(1), client.send(bytes("x"), 1, 500));
    EXPECT_EQ(500, sendTimeout());
}

// A full non-blocking socket: the kernel's refusal comes back as "would
// block", with and without the retries, never as a failure, and leaves no
// error. The kernel frees room whenever the peer's acknowledgements come in,
// also after a refusal, so each fill runs until the kernel refuses and the
// result looked at is that refusal. The peer never reads: what the two
// sockets hold is bounded, and so is each fill.
TEST(NetSocket, TrySendOnAFullSocket)
{
    // Keeps the loop from running forever if the kernel never refuses. The last result would then
    // be a byte count, and the comparison below would fail.
    constexpr int kRounds = 10000;
    Listener listener(1);
    ASSERT_TRUE(listener.ok);
    // Has to be done before the client connects, because an accepted socket takes its buffer size
    // from the listener. Small buffers at both ends make the fill short.
    ASSERT_TRUE(listener.socket.setRecvBufferSize(4096));  // the accepted socket's too
    NetSocket client(1, kStream);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.setSendBufferSize(4096));
    ASSERT_TRUE(client.connect(listener.host.c_str(), listener.port, 1000));
    NetSocket server(1, kStream);
    ASSERT_EQ(SocketResult::bytes(0), listener.socket.accept(server, 1000));
    ASSERT_TRUE(client.setNonBlocking(true));
    std::vector<uint8_t> block(65536, 'a');
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "with retries" : "without retries");
        SocketResult last = SocketResult::failed();
        int rounds = 0;
        // Goes on after partial sends, since each count above 0 means that there was still room.
        // The second pass starts on a socket that is already full and may be refused on its first
        // send.
        do
            last = client.trySend(block.data(), static_cast<int>(block.size()), retry);
        while (last.count() > 0 && ++rounds < kRounds);
        EXPECT_EQ(SocketResult::wouldBlock(), last) << "after " << rounds << " sends that moved bytes";
        EXPECT_EQ(0, client.getLastError());
    }
}

TEST(NetSocket, PlaceholdersAnswerFalse)
{
    NetSocket socket(1, kStream);
    for (int value : {-1, 0, 1, 1000}) {
        EXPECT_FALSE(socket.reservedOption1(value));
        EXPECT_FALSE(socket.reservedOption2(value));
    }
}

// A TLS layer that refuses every handshake and counts the tries.
class RefusingTlsLayer : public NetSocketTlsLayer {
public:
    // The comma expression counts the try and then yields false, so the counter shows whether the
    // socket asked the layer at all.
    bool startClient(NetSocket&) override { return ++tries, false; }
    bool startServer(NetSocket&, int) override { return ++tries, false; }
    void release(ssl_st*) override {}
    int read(NetSocket&, uint8_t*, int, int) override { return -1; }
    int writeAll(NetSocket&, const uint8_t*, int, int) override { return -1; }
    int tries = 0;
};

// After two refused handshakes the socket must not hold on to the layer. Were it kept, later sends
// and receives could go through a TLS session that was never set up.
TEST(NetSocket, TlsStartsOnlyThroughTheLayerItIsGiven)
{
    RefusingTlsLayer layer;
    NetSocket socket(1, kStream);
    EXPECT_FALSE(socket.startTlsClient(layer));  // no handle: the layer is not asked
    EXPECT_EQ(0, layer.tries);
    ASSERT_TRUE(socket.open());
    EXPECT_FALSE(socket.startTlsClient(layer));
    EXPECT_FALSE(socket.startTlsServer(layer, 0));
    EXPECT_EQ(2, layer.tries);
    EXPECT_EQ(nullptr, socket.getTlsLayer());
    EXPECT_EQ(0, socket.getTlsOn());
}

// The kernel may grant more than was asked (Linux doubles the value), so the sizes are compared
// with "at least". The cached send size stays -1 on a datagram socket, even after the size has
// been set.
TEST(NetSocket, BufferSizesAndFlags)
{
    NetSocket socket(1, 2);
    ASSERT_TRUE(socket.open());
    int size = 0;
    EXPECT_TRUE(socket.setRecvBufferSize(8192));
    EXPECT_TRUE(socket.getRecvBufferSize(size));
    EXPECT_GE(size, 8192);
    EXPECT_TRUE(socket.setSendBufferSize(8192));
    EXPECT_TRUE(socket.getSendBufferSize(size));
    EXPECT_GE(size, 8192);
    EXPECT_EQ(-1, socket.getCachedSendBufferSize());
    EXPECT_TRUE(socket.setReuseAddr(true));
    EXPECT_EQ(1, intOption(socket.getHandle(), SOL_SOCKET, SO_REUSEADDR));
    EXPECT_TRUE(socket.setBroadcast(true));
    EXPECT_EQ(1, intOption(socket.getHandle(), SOL_SOCKET, SO_BROADCAST));
}

}  // namespace
