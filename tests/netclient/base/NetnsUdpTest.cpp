/*
 * Exercises CUdpConnection over real sockets. Two tests send from nsA to nsB across the veth pair:
 * one through a joined multicast group into a Collector, the other as raw IP packets read back by
 * a packet socket. Sockets are opened inside RunIn and then used from the test thread. The last
 * test runs without root and checks that a raw open is refused.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "NamespacePair.h"
#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/UdpConnection.h"

namespace {

class Collector : public CUdpConnection {
public:
    // Closes while the mutex and vectors still exist; they are destroyed before the base
    // destructor runs.
    ~Collector() override { Close(); }
    bool OnIdle() override
    {
        while (CUdpRecvBuffer* buffer = PopReceived()) {
            std::lock_guard<std::mutex> guard(mutex);
            // Text and destination are copied out first, because the buffer is given back right
            // after.
            texts.emplace_back(reinterpret_cast<const char*>(buffer->data), buffer->length);
            destinations.push_back(buffer->destination);
            ReleaseBuffer(buffer);
        }
        return true;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return texts.size();
    }

    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<uint32_t> destinations;
};

class NetnsUdpTest : public NamespacePairTest {
protected:
    CFakeNetClock clock;
    // Declared after clock, so it is destroyed before the clock it points to.
    CScopedNetClock scoped{&clock};
};

TEST_F(NetnsUdpTest, JoinedGroupReceivesAcrossTheLink)
{
    const CNetEndpoint group("239.255.0.1", 30777);
    Collector receiver;
    RunIn(nsB, [&] {
        // Joined sockets bind the any-address on their port.
        CUdpSocketConfig any;
        any.port = 30777;
        ASSERT_EQ(receiver.Open(CUdpConnectionConfig(), &any), 0);
        ASSERT_EQ(receiver.JoinGroup(group), 0);
        // A second join of the same group on one socket is refused with -10.
        EXPECT_EQ(receiver.JoinGroup(group), -10);
    });
    // Starts at 1 so that the check for 0 passes only if getsockopt wrote it.
    int all = 1;
    socklen_t size = sizeof all;
    ASSERT_EQ(getsockopt(receiver.Socket().GetHandle(), IPPROTO_IP, IP_MULTICAST_ALL, &all, &size), 0);
    EXPECT_EQ(all, 0);  // only the groups this socket joined

    CUdpConnection sender;
    RunIn(nsA, [&] {
        // Bound to the card's address, multicast leaves through that card.
        CUdpSocketConfig card(kIpA, 0);
        ASSERT_EQ(sender.Open(CUdpConnectionConfig(), &card), 0);
    });
    ASSERT_EQ(sender.AddDestination(group), 0);
    // A few tries: the first datagrams may go before the link is ready.
    ASSERT_TRUE(Eventually([&] {
        sender.SendAll("hello group", 11);
        return receiver.Count() > 0;
    }));
    // Retries may have delivered several copies, so only the first is checked, under the lock
    // OnIdle also takes.
    std::lock_guard<std::mutex> guard(receiver.mutex);
    EXPECT_EQ(receiver.texts[0], "hello group");
    EXPECT_EQ(receiver.destinations[0], group.address());
}

TEST_F(NetnsUdpTest, RawSocketSendsProtocolZeroPacketsWithItsOwnHeader)
{
    int capture = -1;
    RunIn(nsB, [&] {
        // SOCK_DGRAM strips the link header, so packet[0] is the first byte of the IP header.
        capture = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        ASSERT_GE(capture, 0);
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_IP);
        link.sll_ifindex = int(if_nametoindex("dlb0"));
        ASSERT_EQ(bind(capture, reinterpret_cast<sockaddr*>(&link), sizeof link), 0);
        // recv gives up after 100 ms, which lets the loop below send again.
        timeval wait{0, 100000};
        setsockopt(capture, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    });
    CUdpConnection raw;
    RunIn(nsA, [&] {
        CUdpSocketConfig config(kIpA, 0);
        config.rawSocket = true;
        ASSERT_EQ(raw.Open(CUdpConnectionConfig(), &config), 0);
    });
    std::vector<unsigned char> packet(2048);
    ssize_t got = -1;
    for (int attempt = 0; attempt < 50 && got <= 0; ++attempt) {
        raw.SendTo(CNetEndpoint(kIpB, 0), "raw copy", 8);
        for (int skipped = 0; skipped < 20; ++skipped) {
            got = recv(capture, packet.data(), packet.size(), 0);
            // Byte 9 is the IP protocol field; a shorter read than 20 bytes holds no full header.
            if (got <= 0 || (got >= 20 && packet[9] == 0))
                break;  // skip other traffic (router solicitations and the like)
        }
    }
    close(capture);
    // 20 bytes of IP header plus the 8 of "raw copy".
    ASSERT_EQ(got, 28);
    // Version 4 and a header of 5 words, 5 * 4 = 20 bytes, so the payload starts at packet[20].
    EXPECT_EQ(packet[0], 0x45);
    EXPECT_EQ(packet[9], 0);  // protocol 0
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&packet[20]), 8), "raw copy");
    EXPECT_EQ(packet[12], 10);  // source filled in by the system
}

TEST(UdpRawSocket, NeedsRootOtherwiseMinus204)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: the raw socket opens (see NetnsUdpTest)";
    CUdpConnection raw;
    CUdpSocketConfig config("127.0.0.1", 0);
    config.rawSocket = true;
    EXPECT_EQ(raw.Open(CUdpConnectionConfig(), &config), -204);
    EXPECT_FALSE(raw.IsOpen());
}

}  // namespace
