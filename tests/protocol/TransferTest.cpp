/*
 * Exercises the TCP and UDP transfers over real loopback sockets, and the factories that make
 * them. The TCP tests split, join or damage frames on the sending side and check that the
 * receiving side still hands out exactly one frame per call, or the right error code. The tests
 * without a connection fix which code an operation answers when its socket or head parser is
 * absent. The factory tests check that registering a kind again yields the same object, from
 * several threads too.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/NetSocket.h"
#include "protocol/TransferFactoryMap.h"
#include "protocol/TransferTcp.h"
#include "protocol/TransferUdp.h"
#include "tests/protocol/TransferFixtures.h"

namespace {

// Used where a receive or an accept is expected to time out, so each such check costs the run
// about this long.
constexpr int kShortWaitMs = 20;

// ---- TCP framing --------------------------------------------------------------

using TcpTransferTest = TcpPair;

TEST_F(TcpTransferTest, DeliversOneWholeFrame)
{
    std::string frame = frameBytes(11002, "<Parameters />");
    peerSends(frame);
    ByteBuffer buffer;
    InetAddr sender;
    // The sender address is filled in for TCP as well, from the connected peer.
    ASSERT_EQ(client.recvCommand(buffer, 2000, sender), 0);
    EXPECT_EQ(unread(buffer), frame);
    EXPECT_EQ(sender.getIP(), "127.0.0.1");
}

TEST_F(TcpTransferTest, HeadCutByTimeOutIsCompletedByTheNextCall)
{
    std::string frame = frameBytes(11002, "payload");
    // Ten bytes are less than a head, so the payload length is not yet known when the time-out
    // strikes. Those bytes have already left the socket and must be kept, or the second call would
    // start reading in the middle of the head.
    peerSends(frame.substr(0, 10));
    ByteBuffer buffer;
    EXPECT_EQ(receive(buffer, kShortWaitMs), -213);
    peerSends(frame.substr(10));
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(unread(buffer), frame);
}

TEST_F(TcpTransferTest, PayloadCutByTimeOutResumesTheSameFrame)
{
    std::string first = frameBytes(32505, std::string(300, 'a'));
    std::string second = frameBytes(10000, "next");
    // A hundred bytes hold the head and the start of the 300 byte payload, so this time the cut
    // falls after the length is known.
    peerSends(first.substr(0, 100));
    ByteBuffer buffer;
    EXPECT_EQ(receive(buffer, kShortWaitMs), -213);
    EXPECT_TRUE(client.isInsideFrame());
    // The rest of the first frame and the whole second one go out in one send. A receive that read
    // past the end of its frame would take bytes of the second, and the last check would show it.
    peerSends(first.substr(100) + second);
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(unread(buffer), first);
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(unread(buffer), second);
}

TEST_F(TcpTransferTest, FramesArrivingTogetherAreDeliveredOneByOne)
{
    std::string a = frameBytes(1, "first");
    // The frame without payload sits in the middle, so its end and the next head lie side by side
    // and only the length in the head separates them.
    std::string b = frameBytes(2, "");
    std::string c = frameBytes(3, "third");
    peerSends(a + b + c);
    ByteBuffer buffer;
    for (const std::string& expected : {a, b, c}) {
        ASSERT_EQ(receive(buffer), 0);
        EXPECT_EQ(unread(buffer), expected);
    }
}

TEST_F(TcpTransferTest, EmptyPayloadGivesTheHeadAlone)
{
    peerSends(frameBytes(10000, ""));
    ByteBuffer buffer;
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(buffer.getLength(), kCommandHeadLength);
}

TEST_F(TcpTransferTest, LargePayloadArrivesWhole)
{
    std::string payload(200 * 1024, 'x');
    // The letters repeat every 26 bytes, which does not divide a usual block size: a lost block of
    // 1024 bytes would shift the pattern by 10 letters, since 1024 = 39 * 26 + 10. A payload of
    // equal bytes would not show blocks out of order.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    std::string frame = frameBytes(15020, payload);
    peerSends(frame);
    ByteBuffer buffer;
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(unread(buffer), frame);
}

TEST_F(TcpTransferTest, BadCheckByteFailsNowAndForEveryLaterCall)
{
    std::string frame = frameBytes(11002, "x");
    // The exclusive or with 1 changes the byte whatever its value was, so the head is certain to
    // differ from the packed one.
    frame[22] = static_cast<char>(frame[22] ^ 1);
    peerSends(frame + frameBytes(11002, "y"));
    ByteBuffer buffer;
    EXPECT_EQ(receive(buffer), -402);
    // A well-formed frame follows the damaged one, yet the second call must not find it: once a
    // head is refused, the place where the next frame starts cannot be relied on.
    EXPECT_EQ(receive(buffer), -402);
}

TEST_F(TcpTransferTest, PeerClosingMidPayloadFailsAndDropsTheFrame)
{
    std::string frame = frameBytes(11002, std::string(100, 'p'));
    peerSends(frame.substr(0, 60));
    // The 60 bytes already sent still reach the client, which then meets the end of the stream
    // inside the payload. The answer is -212, a failed connection, and not -213, which would
    // invite the caller to try again.
    peer.closeSocket();
    ByteBuffer buffer;
    EXPECT_EQ(receive(buffer), -212);
    // The half frame is given up with the connection, so the transfer no longer reports that it is
    // waiting for the rest.
    EXPECT_FALSE(client.isInsideFrame());
}

TEST_F(TcpTransferTest, NoWaitReceiveWouldBlockThenCompletes)
{
    std::string frame = frameBytes(11002, "abc");
    ByteBuffer buffer;
    // Nothing has been sent yet, and -238 says that the call would have to wait. It differs from
    // -213, which a receive with a time-out gives after waiting.
    EXPECT_EQ(client.recvCommandNoWait(buffer), -238);
    peerSends(frame.substr(0, 26));
    // A no-wait receive looks only once, so the test first waits until the bytes have arrived;
    // otherwise the next check could pass without a part of the frame ever being read.
    ASSERT_TRUE(client.getSocket()->waitReadable(2000).ok());
    EXPECT_EQ(client.recvCommandNoWait(buffer), -238);
    peerSends(frame.substr(26));
    ASSERT_TRUE(client.getSocket()->waitReadable(2000).ok());
    ASSERT_EQ(client.recvCommandNoWait(buffer), 0);
    EXPECT_EQ(unread(buffer), frame);
}

TEST_F(TcpTransferTest, NonBlockingSocketStillWaitsForItsTimeOut)
{
    // A read on a non-blocking socket returns at once when there is no data, so the transfer has
    // to wait for readability itself. The code expected below is therefore -213 and not -238.
    ASSERT_TRUE(client.getSocket()->setNonBlocking(true));
    ByteBuffer buffer;
    EXPECT_EQ(receive(buffer, kShortWaitMs), -213);
    std::string frame = frameBytes(11002, "late");
    peerSends(frame);
    ASSERT_EQ(receive(buffer), 0);
    EXPECT_EQ(unread(buffer), frame);
}

TEST_F(TcpTransferTest, SendToAPeerThatDoesNotReadGivesUp)
{
    // A small send buffer against 16 MiB of data makes sure that the system cannot take in
    // everything, so the send has to stall.
    ASSERT_TRUE(client.setSendBufferSize(64 * 1024));
    std::string big(16 * 1024 * 1024, 'b');
    ByteBuffer data;
    ASSERT_TRUE(data.reserve(static_cast<int>(big.size())));
    ASSERT_TRUE(data.append(big.data(), static_cast<unsigned>(big.size())));
    // The peer is there but reads nothing: the send's deadline passes, which
    // is a time-out, not a failure of the connection.
    EXPECT_EQ(client.sendCommand(data, InetAddr(), 50), -211);
}

TEST_F(TcpTransferTest, SetSocketClosesTheSocketItReplaces)
{
    client.setSocket(new NetSocket(1, 1));
    ByteBuffer buffer;
    InetAddr sender;
    // SetUp gives a parser to the client only. Without one the peer's receive would also answer
    // -212, and the test would pass without the connection having been closed.
    ASSERT_TRUE(peer.setHeadParser(sdkHeadParser()));
    // The replaced connection is closed, so its far end sees the close.
    EXPECT_EQ(peer.recvCommand(buffer, 2000, sender), -212);
}

TEST_F(TcpTransferTest, SendCommandSendsTheUnreadBytes)
{
    ByteBuffer data;
    ASSERT_TRUE(data.reserve(64));
    std::string frame = frameBytes(11001, "login");
    // Four bytes are put in front and consumed again, so the read position is no longer the start
    // of the buffer. A send from the start would put them ahead of the head, and the peer would
    // not get the frame.
    ASSERT_TRUE(data.append("skip", 4));
    ASSERT_TRUE(data.append(frame.data(), static_cast<unsigned>(frame.size())));
    ASSERT_TRUE(data.consume(4));
    EXPECT_EQ(client.sendCommand(data, InetAddr(), 1000), 0);
    ASSERT_TRUE(peer.setHeadParser(sdkHeadParser()));
    ByteBuffer received;
    InetAddr sender;
    ASSERT_EQ(peer.recvCommand(received, 2000, sender), 0);
    EXPECT_EQ(unread(received), frame);
}

TEST(TcpTransferAlone, WithoutHeadParserReceiveFails)
{
    TCPTransfer transfer(1);
    ByteBuffer buffer;
    InetAddr sender;
    // Neither parser nor socket is there, and the parser is looked at first: the answer is -212,
    // not the -4 of a missing socket. Making the socket afterwards changes nothing.
    EXPECT_EQ(transfer.recvCommand(buffer, 10, sender), -212);
    ASSERT_EQ(transfer.createSocket(), 0);
    EXPECT_EQ(transfer.recvCommand(buffer, 10, sender), -212);
}

TEST(TcpTransferAlone, EmptyHeadParserIsRefusedAndTheOldOneStays)
{
    TCPTransfer transfer(1);
    // Refused both before a parser is set and after, so the refusal does not depend on there being
    // an old one to keep.
    EXPECT_FALSE(transfer.setHeadParser(SafePointer<ICommandHeadParser>()));
    ASSERT_TRUE(transfer.setHeadParser(sdkHeadParser()));
    EXPECT_FALSE(transfer.setHeadParser(SafePointer<ICommandHeadParser>()));
    ByteBuffer buffer;
    InetAddr sender;
    // Still has a parser: the missing socket is what fails now.
    EXPECT_EQ(transfer.recvCommand(buffer, 10, sender), -4);
}

TEST(TcpTransferAlone, OperationsWithoutSocket)
{
    TCPTransfer transfer(1);
    ByteBuffer data;
    InetAddr addr = loopback(1);
    // Sending, connecting, binding, listening and setting an option all answer -4 here, while
    // closing has nothing to do and succeeds with 0.
    EXPECT_EQ(transfer.sendCommand(data, addr, 10), -4);
    EXPECT_EQ(transfer.sendCommandNoWait(data, 0), -4);
    EXPECT_EQ(transfer.connect(addr, 10), -4);
    EXPECT_EQ(transfer.bind("127.0.0.1"), -4);
    EXPECT_EQ(transfer.listen(1), -4);
    EXPECT_EQ(transfer.setReuseAddr(true), -4);
    EXPECT_EQ(transfer.getIPVersion(), 1);
    EXPECT_EQ(transfer.closeSocket(), 0);
    EXPECT_EQ(transfer.getPeerAddr().getIP(), "");
}

TEST(TcpTransferAlone, AcceptTimesOut)
{
    TCPTransfer listener(1);
    ASSERT_EQ(listener.createSocket(), 0);
    ASSERT_EQ(listener.bind("127.0.0.1"), 0);
    ASSERT_EQ(listener.listen(1), 0);
    TCPTransfer target(1);
    EXPECT_EQ(listener.accept(&target, kShortWaitMs), -208);
    // A failed accept leaves the target as it was, without a socket.
    EXPECT_EQ(target.getSocket(), nullptr);
}

TEST(TcpTransferAlone, ConnectToClosedPortFails)
{
    TCPTransfer listener(1);
    ASSERT_EQ(listener.createSocket(), 0);
    ASSERT_EQ(listener.bind("127.0.0.1"), 0);
    InetAddr local;
    ASSERT_TRUE(listener.getLocalAddr(local));
    listener.closeSocket();  // the port is now free and nobody listens
    TCPTransfer client(1);
    ASSERT_EQ(client.createSocket(), 0);
    EXPECT_EQ(client.connect(loopback(local.getPORT()), 500), -204);
}

TEST(TransferIpVersion, SocketFollowsTheRequestedVersion)
{
    // Only 2 gives IPv6. Other requests, such as 0 and 7, fall back to 1, and the version is read
    // after createSocket, so it is that of a transfer with a socket.
    struct Case {
        int requested;
        int expected;
    } cases[] = {{2, 2}, {1, 1}, {0, 1}, {7, 1}};
    for (const Case& c : cases) {
        TCPTransfer tcp(c.requested);
        ASSERT_EQ(tcp.createSocket(), 0);
        EXPECT_EQ(tcp.getIPVersion(), c.expected) << c.requested;
        UDPTransfer udp(c.requested);
        ASSERT_EQ(udp.createSocket(), 0);
        EXPECT_EQ(udp.getIPVersion(), c.expected) << c.requested;
    }
}

TEST(TransferIpVersion, TcpOverIpv6Loopback)
{
    TCPTransfer listener(2);
    ASSERT_EQ(listener.createSocket(), 0);
    // A host may have no IPv6 loopback; the bind is the first call to notice, and the test is then
    // skipped and not failed.
    if (listener.bind("::1") != 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_EQ(listener.listen(1), 0);
    InetAddr local;
    ASSERT_TRUE(listener.getLocalAddr(local));
    TCPTransfer client(2);
    ASSERT_EQ(client.createSocket(), 0);
    ASSERT_EQ(client.connect(loopback(local.getPORT(), 2), 2000), 0);
    TCPTransfer peer(2);
    ASSERT_EQ(listener.accept(&peer, 2000), 0);
    ASSERT_TRUE(client.setHeadParser(sdkHeadParser()));
    std::string frame = frameBytes(7, "six");
    ASSERT_EQ(peer.getSocket()->send(reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size()), 1000),
              SocketResult::bytes(int(frame.size())));
    ByteBuffer buffer;
    InetAddr sender;
    ASSERT_EQ(client.recvCommand(buffer, 2000, sender), 0);
    EXPECT_EQ(unread(buffer), frame);
    EXPECT_EQ(sender.getIPProtoVer(), 2);
}

// ---- UDP -------------------------------------------------------------------

class UdpTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(receiver.createSocket(), 0);
        ASSERT_EQ(receiver.bind("127.0.0.1"), 0);
        ASSERT_TRUE(receiver.getLocalAddr(local));
        local.setIP("127.0.0.1");
        // The sender is not bound, so the system picks its port at the first send; tests learn it
        // from the received address.
        ASSERT_EQ(sender.createSocket(), 0);
    }

    // Sends one datagram of the given size to the receiver and returns the code of the send, so
    // that a test can tell a failed send from a failed receive.
    int sendDatagram(size_t size)
    {
        ByteBuffer data;
        data.reserve(static_cast<int>(size));
        std::string bytes(size, 'd');
        data.append(bytes.data(), static_cast<unsigned>(size));
        return sender.sendCommand(data, local, 0);
    }

    UDPTransfer receiver{1};
    UDPTransfer sender{1};
    InetAddr local;
};

TEST_F(UdpTransferTest, DatagramOfFullSizeFillsTheBuffer)
{
    // 5600 bytes is the largest datagram a receive takes, and it must arrive without loss of the
    // last byte.
    ASSERT_EQ(sendDatagram(5600), 0);
    ByteBuffer buffer;
    InetAddr from;
    ASSERT_EQ(receiver.recvCommand(buffer, 2000, from), 0);
    EXPECT_EQ(buffer.getLength(), 5600u);
    EXPECT_EQ(from.getIP(), "127.0.0.1");
    // The receiver remembers where the last datagram came from, so its peer address matches the
    // one handed out.
    EXPECT_EQ(receiver.getPeerAddr().getPORT(), from.getPORT());
}

TEST_F(UdpTransferTest, LongerDatagramFailsTheReceive)
{
    // The send of 6000 bytes succeeds; it is the receive that fails, since a datagram cut to 5600
    // bytes would lose its end for good.
    ASSERT_EQ(sendDatagram(6000), 0);
    ByteBuffer buffer;
    InetAddr from;
    EXPECT_EQ(receiver.recvCommand(buffer, 2000, from), -212);
}

TEST_F(UdpTransferTest, ReceiveTimesOut)
{
    ByteBuffer buffer;
    InetAddr from;
    EXPECT_EQ(receiver.recvCommand(buffer, kShortWaitMs, from), -213);
}

TEST_F(UdpTransferTest, NoWaitOperationsDoNothing)
{
    ByteBuffer buffer;
    // The 0 means only that the call did not fail: no datagram was sent, so a caller must not take
    // it as a sign that the buffer holds data.
    EXPECT_EQ(receiver.recvCommandNoWait(buffer), 0);
    EXPECT_EQ(receiver.sendCommandNoWait(buffer, 0), 0);
    EXPECT_EQ(receiver.listen(1), 0);
    EXPECT_EQ(receiver.accept(nullptr, 0), 0);
}

TEST(UdpTransferAlone, WithoutSocket)
{
    UDPTransfer transfer(1);
    ByteBuffer buffer;
    InetAddr from;
    EXPECT_EQ(transfer.recvCommand(buffer, 10, from), -4);
    EXPECT_EQ(transfer.sendCommand(buffer, from, 10), -4);
    // The option setters report a missing socket as false, where sending and receiving use the
    // code -4.
    EXPECT_FALSE(transfer.setBroadcast(true));
    EXPECT_FALSE(transfer.setMulticast(from));
    EXPECT_FALSE(transfer.setRecvBufferSize(1 << 20));
}

// ---- Factories ---------------------------------------------------------------

TEST(TransferFactories, RegisteredOnceByKind)
{
    TransferFactory* udp = registerUDPTransferFactory();
    TransferFactory* tcp = registerTCPTransferFactory();
    // Compares pointers: a second registration hands back the factory already in the map and does
    // not replace it, so pointers given out earlier stay good.
    EXPECT_EQ(registerUDPTransferFactory(), udp);
    EXPECT_EQ(TransferFactoryMap::getInstance()->findFactory(kUdpTransferKind), udp);
    EXPECT_EQ(TransferFactoryMap::getInstance()->findFactory(kTcpTransferKind), tcp);
    EXPECT_EQ(TransferFactoryMap::getInstance()->findFactory(3), nullptr);

    SafePointer<ITransfer> transfer;
    ASSERT_EQ(createTransfer(kTcpTransferKind, 2, transfer), 0);
    EXPECT_EQ(transfer->getKind(), kTcpTransferKind);
    // The requested version is kept from creation on, before a socket exists.
    EXPECT_EQ(transfer->getRequestedIPVersion(), 2);
    EXPECT_EQ(createTransfer(3, 1, transfer), -217);
}

TEST(TransferFactories, FirstRegistrationFromManyThreadsRegistersOneFactory)
{
    // Threads logging in at the same time all get the one factory the map
    // holds; a second one made on the way would leak or be left dangling.
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes only its own slot and no lock is
    // needed for the results.
    std::vector<TransferFactory*> udp(kThreads);
    std::vector<TransferFactory*> tcp(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&udp, &tcp, i] {
            udp[i] = registerUDPTransferFactory();
            tcp[i] = registerTCPTransferFactory();
        });
    }
    // Joining comes before the checks, which read what the threads wrote.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(udp[i], TransferFactoryMap::getInstance()->findFactory(kUdpTransferKind)) << i;
        EXPECT_EQ(tcp[i], TransferFactoryMap::getInstance()->findFactory(kTcpTransferKind)) << i;
    }
}

TEST(TransferFactories, RemovingAKindDeletesItsFactory)
{
    // A map of its own, so that removing a factory does not take one away from the shared instance
    // other tests use.
    TransferFactoryMap map;
    map.addFactory(5, new TCPTransferFactory);
    ASSERT_NE(map.findFactory(5), nullptr);
    map.removeFactory(5);
    EXPECT_EQ(map.findFactory(5), nullptr);
    // Removing a kind that is no longer there has to be accepted as well.
    map.removeFactory(5);
}

}  // namespace
