// The center-mode server under a flood of connections at a lowered
// descriptor limit: every connection it took is disconnected and recycled
// once, a device registered before the flood stays registered, and a device
// that comes afterwards is served.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "netclient/ServerTCP.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/base/AcceptShortage.h"
#include "tools/commdev/CommCenter.h"

namespace {

std::atomic<int> g_registrations{0};

int CountRegistration(int kind, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char*, const char*,
                      const char*, const void*)
{
    if (kind == 1)
        ++g_registrations;
    return 0;
}

// Counts what the listener does with its connection objects.
class FloodServer : public ServerTCP {
public:
    CTcpConnection* CreateConnection() override
    {
        ++created;
        return ServerTCP::CreateConnection();
    }
    void OnConnect(CTcpConnection* connection) override
    {
        ++connects;
        ServerTCP::OnConnect(connection);
    }
    void OnDisconnect(CTcpConnection* connection, int reason) override
    {
        ++disconnects;
        ServerTCP::OnDisconnect(connection, reason);
    }

    std::atomic<int> created{0};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
};

struct Flood {
    int peers;
    int spare;  // descriptors left to the process while the flood runs
};

class CenterFloodTest : public ::testing::TestWithParam<Flood> {};

constexpr int kPeersFrom = 3000;

}  // namespace

// The peers connect and say nothing, hold their connections until the
// server has run out of descriptors, and then close them all at once.
TEST_P(CenterFloodTest, EveryConnectionIsRecycledOnceAndTheServerServesAfterwards)
{
    const Flood flood = GetParam();
    g_registrations = 0;
    FloodServer server;
    ASSERT_EQ(server.OpenService(CountRegistration, 0, 0, INADDR_LOOPBACK), 0);
    CenterDevice::Script script;
    script.deviceId = 4242;
    CenterDevice before(script);
    ASSERT_TRUE(before.Connect(server.GetPort()));
    ASSERT_TRUE(before.WaitRegistered());
    // The undefined-behaviour sanitizer needs two descriptors when it checks
    // an object's type at a call it has not cached, and without them reports
    // a live object as one with an invalid vptr: each kind of call the flood
    // makes (a connection that ends, the clock's wait of a paused accept) is
    // made here once, before the limit.
    const int warmUp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(ConnectTo(warmUp, server.GetPort()));
    ASSERT_TRUE(Eventually([&] { return server.connects == 2; }));
    close(warmUp);
    ASSERT_TRUE(Eventually([&] { return server.disconnects == 1; }));
    NetClock().WaitReadableUntil(-1, -1, 0);

    // The peers' sockets are made before the limit, at numbers above it:
    // connecting and closing them gives the server no descriptor, so it
    // stays at its limit while they go.
    std::vector<int> peers;
    for (int i = 0; i < flood.peers; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        peers.push_back(fcntl(fd, F_DUPFD_CLOEXEC, kPeersFrom));
        close(fd);
        ASSERT_GE(peers.back(), kPeersFrom);
    }
    bool limited = false, ranOut = false, drained = false;
    int connected = 0;
    {
        DescriptorLimit limit(flood.spare, kPeersFrom);
        limited = limit.Holds();
        if (limited) {
            for (int fd : peers)
                connected += ConnectTo(fd, server.GetPort()) ? 1 : 0;
            ranOut = Eventually([&] { return server.Gate().Pauses() > 0; }, 20000);
            for (int fd : peers)
                close(fd);
            // Every connection the server took ends, but the registered
            // device's.
            drained = Eventually(
                [&] { return server.Count() == 1 && server.connects == server.disconnects + 1; }, 30000);
        }
    }
    ASSERT_TRUE(limited);
    EXPECT_EQ(connected, flood.peers);
    EXPECT_TRUE(ranOut);
    EXPECT_TRUE(drained);
    EXPECT_EQ(server.DeviceCount(), 1u);

    script.deviceId = 4243;
    CenterDevice after(script);
    ASSERT_TRUE(after.Connect(server.GetPort()));
    EXPECT_TRUE(after.WaitRegistered());
    EXPECT_TRUE(Eventually([] { return g_registrations.load() == 2; }));
    EXPECT_EQ(server.DeviceCount(), 2u);
    server.CloseService();
    // Each connection was disconnected once, and each object waits in the
    // pool once.
    EXPECT_EQ(server.disconnects.load(), server.connects.load());
    EXPECT_EQ(int(server.IdlePool().Count()), server.created.load());
}

// Spares for ten, a few and one connection (each takes its socket and its
// receive thread's wake descriptor; an odd count leaves a socket without one).
INSTANTIATE_TEST_SUITE_P(Floods, CenterFloodTest,
                         ::testing::Values(Flood{160, 21}, Flood{300, 7}, Flood{200, 2}, Flood{1000, 60}));
