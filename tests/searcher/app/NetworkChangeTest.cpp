// The network change without the dialog: which path each device takes and
// what reaches the device access.

#include "searcher/app/NetworkChange.h"

#include <gtest/gtest.h>

#include "tests/searcher/app/AppTestSupport.h"

namespace {

NetworkChangeRequest request(const std::string& software, int type)
{
    NetworkChangeRequest r;
    r.device.deviceId = "D1";
    r.device.deviceType = type;
    r.device.ipAddress = "10.0.0.5";
    r.device.controlPort = 30001;
    r.device.version.setSoftwareVer(software);
    r.deviceIp = "10.0.0.6";
    r.subnetMask = "255.255.255.0";
    r.userName = "admin";
    r.password = "pw";
    return r;
}

// Sets only the local address, since the session path finds the entry to rewrite by comparing it
// with the device's current address.
HostNetwork network(const std::string& ip)
{
    HostNetwork n;
    n.setLocalIp(ip);
    return n;
}

TEST(NetworkChange, EachDeviceTakesThePathOfItsGeneration)
{
    struct Case {
        const char* what;
        const char* software;
        int type;
        // Result of each multicast attempt: 0 ends the run at eth0, while -213 sends it on to eth1
        // and then to a login.
        int multicastCode;
        std::vector<std::string> calls;
        bool bySession;
    } cases[] = {
        {"an SDK device changed by the multicast command on the first card",
         "V3.1",
         1,
         0,
         {"sdk eth0 10.0.0.9 D1 10.0.0.6"},
         false},
        {"an older device changed by the older command",
         "V1.2",
         1,
         0,
         {"old eth0 0.0.0.0 D1 10.0.0.6"},
         false},
        {"a failed multicast on every card falls back to a session",
         "V3.1",
         1,
         -213,
         {"sdk eth0 10.0.0.9 D1 10.0.0.6", "sdk eth1 10.0.0.9 D1 10.0.0.6",
          "login 10.0.0.5:30001 v1 admin 5000", "bind 42", "get", "set", "logout 42"},
         true},
        {"a session-only device skips the multicast",
         "V3.1",
         5,
         0,
         {"login 10.0.0.5:30001 v1 admin 5000", "bind 42", "get", "set", "logout 42"},
         true},
    };
    for (const Case& c : cases) {
        FakeDeviceAccess access;
        access.multicastCode = c.multicastCode;
        access.networks = {network("10.0.0.5")};
        NetworkChange change(access);
        NetworkChangeOutcome outcome = change.run(request(c.software, c.type));
        EXPECT_EQ(outcome.code, 0) << c.what;
        EXPECT_EQ(outcome.bySession, c.bySession) << c.what;
        EXPECT_EQ(access.calls, c.calls) << c.what;
    }
}

TEST(NetworkChange, TheSessionPathWritesTheFormIntoTheListedAddressesNetwork)
{
    FakeDeviceAccess access;
    // The device's address is in the second entry. The whole list is written back, so the first
    // entry must come through with its address untouched.
    access.networks = {network("10.0.0.9"), network("10.0.0.5")};
    NetworkChangeRequest r = request("V3.1", 5);
    r.gateway = "10.0.0.1";
    r.automatic = true;
    NetworkChangeOutcome outcome = NetworkChange(access).run(r);
    ASSERT_EQ(outcome.code, 0);
    ASSERT_EQ(access.written.size(), 2u);
    EXPECT_EQ(access.written[0].getLocalIp(), "10.0.0.9");
    EXPECT_EQ(access.written[1].getLocalIp(), "10.0.0.6");
    EXPECT_EQ(access.written[1].getGateway(), "10.0.0.1");
    EXPECT_TRUE(access.written[1].getDHCP());
}

TEST(NetworkChange, SessionFailuresComeBackAsTheirCodes)
{
    FakeDeviceAccess refused;
    refused.loginCode = kWrongAccountCode;
    EXPECT_EQ(NetworkChange(refused).run(request("V3.1", 5)).code, kWrongAccountCode);

    FakeDeviceAccess elsewhere;
    elsewhere.networks = {network("10.9.9.9")};
    EXPECT_EQ(NetworkChange(elsewhere).run(request("V3.1", 5)).code, -16);
    EXPECT_EQ(elsewhere.calls.back(), "logout 42") << "every path after a login logs out";

    // A V3.1 device of type 1 would try multicast first. Without a card there is nothing to send
    // on, so the run goes to the session and returns its login code, -1, rather than a success.
    FakeDeviceAccess noCards;
    noCards.cards.clear();
    noCards.loginCode = -1;
    EXPECT_EQ(NetworkChange(noCards).run(request("V3.1", 1)).code, -1);
}

}  // namespace
