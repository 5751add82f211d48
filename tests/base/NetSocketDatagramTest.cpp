/*
 * Sends real datagrams between sockets on the loopback card and checks the sending and receiving
 * calls, the arrival information and the multicast options. Most receivers bind to port 0 and read
 * back the port the system chose, so parallel runs do not collide on a fixed number. That address
 * is then the target for the sender. Each receive has a time-out or follows waitReadable, except
 * where the datagram is known to be on its way already. What a machine may lack, such as IPv6 or a
 * multicast route, leads to a skip and not to a failure.
 */
#include "base/NetSocket.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "base/InetAddr.h"
#include "tests/support/EnvironmentSkip.h"

namespace {

const int kDatagram = 2;

// Callers pass the length separately, so the terminating zero is not sent.
const uint8_t* bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// A datagram socket bound to 127.0.0.1 on a port the system picked.
struct Receiver {
    // The address can be read only after the bind, because port 0 lets the system choose. The
    // chain stops at the first step that fails and leaves ok false, which each test asserts before
    // using the address.
    Receiver() : socket(1, kDatagram)
    {
        ok = socket.open() && socket.bind("127.0.0.1", 0) && socket.getLocalAddr(local);
    }
    NetSocket socket;
    InetAddr local;
    bool ok = false;
};

TEST(NetSocketDatagram, SendToAndReceiveWithSender)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ok);
    NetSocket sender(1, kDatagram);
    ASSERT_TRUE(sender.open());
    // Binding the sender gives it a known address and port, to be compared with what the receiver
    // reports.
    ASSERT_TRUE(sender.bind("127.0.0.1"));
    InetAddr senderLocal;
    ASSERT_TRUE(sender.getLocalAddr(senderLocal));
    EXPECT_EQ(1, senderLocal.getIPProtoVer());

    EXPECT_EQ(4, sender.sendTo(bytes("ping"), 4, receiver.local));
    uint8_t buffer[16] = {0};
    InetAddr from;
    ASSERT_EQ(SocketResult::bytes(4), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));
    EXPECT_EQ(0, std::memcmp(buffer, "ping", 4));
    EXPECT_EQ("127.0.0.1", from.getIP());
    EXPECT_EQ(senderLocal.getPORT(), from.getPORT());
    EXPECT_EQ(1, from.getIPProtoVer());
    // The one datagram has been taken, so a wait of 0 ms must report a time-out at once and not a
    // failure.
    EXPECT_EQ(SocketResult::timedOut(), receiver.socket.recvFrom(buffer, sizeof buffer, from, 0));

    // The same exchange through the other pair of calls, which give the sender as text and port
    // and return a plain byte count.
    EXPECT_EQ(4, sender.sendToAddress(bytes("pong"), 4, receiver.local));
    char host[49] = {0};
    uint16_t port = 0;
    ASSERT_EQ(4, receiver.socket.recvFrom(buffer, sizeof buffer, host, port));
    EXPECT_STREQ("127.0.0.1", host);
    EXPECT_EQ(senderLocal.getPORT(), port);
}

// With pieces of 4 bytes the 10 bytes leave as "0123", "4567" and "89", and the result is the
// total, not the number of datagrams. The receiver gets three separate messages and has to join
// them itself.
TEST(NetSocketDatagram, PieceWiseSendToCutsTheDataIntoDatagrams)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ok);
    NetSocket sender(1, kDatagram);
    ASSERT_TRUE(sender.open());
    EXPECT_EQ(10, sender.sendTo(bytes("0123456789"), 10, receiver.local, 4));
    uint8_t buffer[16];
    InetAddr from;
    EXPECT_EQ(SocketResult::bytes(4), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));
    EXPECT_EQ(SocketResult::bytes(4), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));
    EXPECT_EQ(SocketResult::bytes(2), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));
    EXPECT_EQ(0, std::memcmp(buffer, "89", 2));
}

// Three datagrams are queued and each must use up exactly one receive. The last one shows that the
// oversized datagram was dropped whole: otherwise its remaining bytes would turn up in place of
// "ok".
TEST(NetSocketDatagram, EmptyAndOversizedDatagramsFailTheReceive)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ok);
    NetSocket sender(1, kDatagram);
    ASSERT_TRUE(sender.open());
    uint16_t port = receiver.local.getPORT();
    EXPECT_EQ(-1, sender.sendTo(bytes(""), 0, "127.0.0.1", port));  // sent, but counts as failed
    ASSERT_EQ(8, sender.sendTo(bytes("too long"), 8, "127.0.0.1", port));
    ASSERT_EQ(2, sender.sendTo(bytes("ok"), 2, "127.0.0.1", port));

    uint8_t buffer[4];
    InetAddr from;
    EXPECT_EQ(SocketResult::failed(), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));  // empty
    EXPECT_EQ(SocketResult::failed(),
              receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));  // 8 > 4: lost
    EXPECT_EQ(SocketResult::bytes(2), receiver.socket.recvFrom(buffer, sizeof buffer, from, 1000));
    EXPECT_EQ(0, std::memcmp(buffer, "ok", 2));
}

TEST(NetSocketDatagram, ArrivalInfoNamesTheCardAndLocalAddress)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ok);
    // Switched on before the datagram is sent, so that the arrival information is there when it is
    // received.
    ASSERT_TRUE(receiver.socket.setPacketInfo(true));
    NetSocket sender(1, kDatagram);
    ASSERT_TRUE(sender.open());
    ASSERT_EQ(3, sender.sendTo(bytes("abc"), 3, receiver.local));
    // A count of 0 means ready here and not an empty read. recvFromWithInfo takes no time-out, so
    // the wait comes first.
    ASSERT_EQ(SocketResult::bytes(0), receiver.socket.waitReadable(1000));
    uint8_t buffer[8];
    InetAddr from;
    InetAddr local;
    int interfaceIndex = -1;
    ASSERT_EQ(3, receiver.socket.recvFromWithInfo(buffer, sizeof buffer, from, local, interfaceIndex));
    EXPECT_EQ("127.0.0.1", from.getIP());
    EXPECT_EQ("127.0.0.1", local.getIP());
    EXPECT_EQ(1, local.getIPProtoVer());
    EXPECT_EQ(static_cast<int>(if_nametoindex("lo")), interfaceIndex);
}

// Each option is tried on a single socket bound to the any-address. The membership belongs to the
// pair of group and card, so leaving works once and the second attempt is refused.
TEST(NetSocketDatagram, MulticastOptionsPerCard)
{
    int loopback = static_cast<int>(if_nametoindex("lo"));
    ASSERT_GT(loopback, 0);
    InetAddr group;
    group.setIP("239.255.77.1");
    group.setIPProtoVer(1);
    NetSocket socket(1, kDatagram);
    ASSERT_TRUE(socket.open());
    ASSERT_TRUE(socket.setReuseAddr(true));
    ASSERT_TRUE(socket.bindAny(0));
    InetAddr local;
    ASSERT_TRUE(socket.getLocalAddr(local));
    EXPECT_EQ("0.0.0.0", local.getIP());
    EXPECT_TRUE(socket.setMulticastAll(false));
    EXPECT_TRUE(socket.joinGroupOnInterface(group, loopback));
    EXPECT_TRUE(socket.setMulticastInterface(loopback));
    EXPECT_TRUE(socket.setMulticastLoop(true));
    EXPECT_TRUE(socket.setMulticastTtl(1));
    EXPECT_TRUE(socket.setPacketInfo(true));
    EXPECT_TRUE(socket.leaveGroupOnInterface(group, loopback));
    EXPECT_FALSE(socket.leaveGroupOnInterface(group, loopback));  // not a member any more

    InetAddr notAGroupText;
    notAGroupText.setIP("not an address");
    EXPECT_FALSE(socket.joinGroupOnInterface(notAGroupText, loopback));
}

// Covers joining on a socket already bound to a card address, and the combined call that binds by
// itself.
TEST(NetSocketDatagram, JoinGroupOnTheBoundCardAndBindAndJoin)
{
    InetAddr group;
    group.setIP("239.255.77.2");
    group.setIPProtoVer(1);
    NetSocket bound(1, kDatagram);
    ASSERT_TRUE(bound.open());
    ASSERT_TRUE(bound.bind("127.0.0.1", 0));
    EXPECT_TRUE(bound.joinGroup(group));

    NetSocket any(1, kDatagram);
    ASSERT_TRUE(any.open());
    // The probe finds a free port by letting the system choose one, since the group address needs
    // a definite number before the combined bind.
    NetSocket probe(1, kDatagram);
    ASSERT_TRUE(probe.open() && probe.bind("127.0.0.1", 0));
    InetAddr probeLocal;
    ASSERT_TRUE(probe.getLocalAddr(probeLocal));
    group.setPORT(probeLocal.getPORT());
    // The port has to be given up first, or the bind below would find it in use.
    probe.close();
    ASSERT_TRUE(any.bindAndJoinGroup(group));
    InetAddr local;
    ASSERT_TRUE(any.getLocalAddr(local));
    // The combined call binds to the any-address and takes just the port from the group, not the
    // group address.
    EXPECT_EQ("0.0.0.0", local.getIP());
    EXPECT_EQ(group.getPORT(), local.getPORT());

    NetSocket other(0, kDatagram);  // no IP version: nothing to join
    EXPECT_TRUE(other.joinGroup(group));
}

// The receiver is set up completely before the sender sends, because a datagram sent before the
// group is joined would not be delivered.
TEST(NetSocketDatagram, GroupDatagramOnLoopbackArrivesWithCardIndex)
{
    int loopback = static_cast<int>(if_nametoindex("lo"));
    ASSERT_GT(loopback, 0);
    InetAddr group;
    group.setIP("239.255.77.3");
    group.setIPProtoVer(1);
    NetSocket receiver(1, kDatagram);
    ASSERT_TRUE(receiver.open());
    ASSERT_TRUE(receiver.bindAny(0));
    InetAddr local;
    ASSERT_TRUE(receiver.getLocalAddr(local));
    group.setPORT(local.getPORT());
    ASSERT_TRUE(receiver.setMulticastAll(false));
    ASSERT_TRUE(receiver.setPacketInfo(true));
    ASSERT_TRUE(receiver.joinGroupOnInterface(group, loopback));

    NetSocket sender(1, kDatagram);
    ASSERT_TRUE(sender.open());
    ASSERT_TRUE(sender.setMulticastInterface(loopback));
    // The sending host must get its own copy back, as the receiver is on the same machine.
    ASSERT_TRUE(sender.setMulticastLoop(true));
    // A refused send or a missing copy depends on the machine's routes and says nothing about the
    // class, so both end in a skip. From here on the result has to be right.
    if (sender.sendTo(bytes("hello"), 5, group) != 5)
        SUITE_ENVIRONMENT_SKIP() << "the loopback card takes no group datagrams here (no multicast route)";
    if (!receiver.waitReadable(1000).ok())
        SUITE_ENVIRONMENT_SKIP() << "the loopback card did not loop the group datagram back here";
    uint8_t buffer[8];
    InetAddr from;
    InetAddr arrival;
    int interfaceIndex = 0;
    ASSERT_EQ(5, receiver.recvFromWithInfo(buffer, sizeof buffer, from, arrival, interfaceIndex));
    EXPECT_EQ(loopback, interfaceIndex);
}

// Repeats the round trip and the arrival information over IPv6. The card index learned from the
// datagram is then used for the group calls.
TEST(NetSocketDatagram, IPv6DatagramRoundTrip)
{
    NetSocket receiver(2, kDatagram);
    ASSERT_TRUE(receiver.open());
    if (!receiver.bind("::1", 0))
        GTEST_SKIP() << "::1 is not available on this machine; IPv6 datagrams not run";
    InetAddr local;
    ASSERT_TRUE(receiver.getLocalAddr(local));
    EXPECT_EQ("::1", local.getIP());
    EXPECT_EQ(2, local.getIPProtoVer());
    ASSERT_TRUE(receiver.setPacketInfo(true));
    NetSocket sender(2, kDatagram);
    ASSERT_TRUE(sender.open());
    ASSERT_EQ(2, sender.sendTo(bytes("v6"), 2, local));
    ASSERT_EQ(SocketResult::bytes(0), receiver.waitReadable(1000));
    uint8_t buffer[4];
    InetAddr from;
    InetAddr arrival;
    int interfaceIndex = 0;
    ASSERT_EQ(2, receiver.recvFromWithInfo(buffer, sizeof buffer, from, arrival, interfaceIndex));
    EXPECT_EQ("::1", from.getIP());
    EXPECT_EQ(2, from.getIPProtoVer());
    EXPECT_EQ("::1", arrival.getIP());
    EXPECT_EQ(static_cast<int>(if_nametoindex("lo")), interfaceIndex);

    InetAddr group;
    // A link-local group exists separately on each card, so the join needs the card index.
    group.setIP("ff02::1:3");
    group.setIPProtoVer(2);
    EXPECT_TRUE(receiver.joinGroupOnInterface(group, interfaceIndex));
    EXPECT_TRUE(receiver.setMulticastAll(false));
    EXPECT_TRUE(receiver.setMulticastInterface(interfaceIndex));
}

}  // namespace

namespace {

// Names are not looked up here, not even localhost, so a call cannot hang on a name server. The
// failure leaves a datagram socket without an error, whereas the same failure in connect marks a
// stream socket as broken.
TEST(NetSocketDatagram, AddressTextsMustBeNumeric)
{
    NetSocket socket(1, kDatagram);
    ASSERT_TRUE(socket.open());
    EXPECT_EQ(-1, socket.sendTo(bytes("x"), 1, "localhost", 9));
    EXPECT_EQ(-1, socket.sendTo(bytes("x"), 1, "1.2.3.4.5", 9, 100));
    EXPECT_FALSE(socket.bind("no.such.name", 0));
    EXPECT_EQ(0, socket.getLastError());  // datagram sockets never break
    NetSocket stream(1, 1);
    ASSERT_TRUE(stream.open());
    EXPECT_FALSE(stream.connect("localhost", 9, 100));
    EXPECT_NE(0, stream.getLastError());  // a failed resolution breaks a stream socket
}

}  // namespace
