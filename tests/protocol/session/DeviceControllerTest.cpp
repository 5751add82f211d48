/*
 * Drives the device controller's reading and writing of network cards against a simulated device.
 * The fixture logs in and binds the controller to the session handle, so requests go through a
 * real session and the device's record of them can be inspected afterwards. Scripted replies force
 * the error paths, whose codes come either from the device or from the client side. A final test
 * uses a controller with no session at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/DeviceController.h"
#include "tests/protocol/session/SessionFixtures.h"

namespace {

using simdevice::ReplyKind;

// Fills every field with a fixed or given value, because the read-back test compares whole objects
// and not just addresses.
HostNetwork card(int netId, const std::string& ip, bool dhcp)
{
    HostNetwork n;
    n.setNetId(netId);
    n.setWorkingType(2);
    n.setDHCP(dhcp);
    n.setLocalIp(ip);
    n.setLocalSubnetMask("255.255.0.0");
    n.setGateway("10.0.0.1");
    n.setPrimaryDNSIp("10.0.0.2");
    n.setSpareDNSIp("10.0.0.3");
    n.setIPProtoVer(1);
    return n;
}

// Gives each test a fresh login and a controller bound to it. The base fixture must be set up
// before the login and torn down after the logout.
class DeviceControllerTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        ASSERT_EQ(login(&handle), 0);
        ASSERT_TRUE(controller.bindSession(handle));
    }
    void TearDown() override
    {
        // The result is ignored on purpose: one test has already logged out by itself, and a
        // second logout of the same handle reports an error.
        logoutDevice(handle);
        LoginFixture::TearDown();
    }

    int handle = 0;
    SDK_DeviceController controller;
};

TEST_F(DeviceControllerTest, ReadsTheDevicesCards)
{
    std::vector<HostNetwork> networks;
    ASSERT_EQ(controller.getHostNetwork(networks), 0);
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].getLocalIp(), "192.168.1.64");
    EXPECT_EQ(networks[0].getGateway(), "192.168.1.1");
    EXPECT_EQ(networks[0].getNetId(), 1);
    EXPECT_FALSE(networks[0].getDHCP());
}

// The device records other requests too, such as the login, so the loop picks out command 32504.
TEST_F(DeviceControllerTest, ReadRequestBodyHasChannelNetAndAdapter)
{
    std::vector<HostNetwork> networks;
    ASSERT_EQ(controller.getHostNetwork(networks), 0);
    for (const auto& request : device.requests()) {
        if (request.commandId != 32504)
            continue;
        EXPECT_EQ(request.elements, (std::vector<std::string>{"ChannelId", "NetId", "AdapterType"}));
        EXPECT_EQ(request.firstAttributes.at("Id"), "-1");
    }
    // Without this count the loop above would also pass if no read request had been sent.
    EXPECT_EQ(device.requestCount(32504), 1u);
}

// Looks at the device's own state before reading back, so a write that never arrived cannot go
// unnoticed. The two cards must replace the single one the device starts with.
TEST_F(DeviceControllerTest, WrittenSettingsReadBack)
{
    std::vector<HostNetwork> written = {card(1, "10.0.0.64", false), card(2, "10.1.0.64", true)};
    ASSERT_EQ(controller.setHostNetwork(written), 0);
    ASSERT_EQ(device.hostNetworks().size(), 2u);
    EXPECT_EQ(device.hostNetworks()[1].localIp, "10.1.0.64");
    EXPECT_TRUE(device.hostNetworks()[1].dhcp);
    std::vector<HostNetwork> read;
    ASSERT_EQ(controller.getHostNetwork(read), 0);
    EXPECT_EQ(read, written);
    for (const auto& request : device.requests()) {
        if (request.commandId != 32506)
            continue;
        EXPECT_EQ(request.elements,
                  (std::vector<std::string>{"ChannelId", "AdapterType", "HostNetworkList"}));
    }
}

TEST_F(DeviceControllerTest, EmptyListsTravelBothWays)
{
    ASSERT_EQ(controller.setHostNetwork({}), 0);
    EXPECT_TRUE(device.hostNetworks().empty());
    // The list starts with a card, so that an empty answer is seen to clear it.
    std::vector<HostNetwork> read = {card(9, "1.2.3.4", false)};
    ASSERT_EQ(controller.getHostNetwork(read), 0);
    EXPECT_TRUE(read.empty());
}

// A result code from the device is passed on unchanged, here -31. An unreadable body gives -233,
// and a reply with the wrong command, no result or another list gives -501. In all cases the
// caller's card 9 must survive.
TEST_F(DeviceControllerTest, FailedReadLeavesTheListAlone)
{
    struct Case {
        ReplyKind kind;
        int code;
        int expected;
    } cases[] = {{ReplyKind::ResultCode, -31, -31},
                 {ReplyKind::WrongCommand, 0, -501},
                 {ReplyKind::BadBody, 0, -233},
                 {ReplyKind::NoResult, 0, -501},
                 {ReplyKind::OtherList, 0, -501}};
    for (const Case& c : cases) {
        device.script(32504, c.kind, c.code);
        std::vector<HostNetwork> networks = {card(9, "1.2.3.4", false)};
        EXPECT_EQ(controller.getHostNetwork(networks), c.expected) << int(c.kind);
        ASSERT_EQ(networks.size(), 1u);
        EXPECT_EQ(networks[0].getLocalIp(), "1.2.3.4");
    }
}

TEST_F(DeviceControllerTest, RefusedWriteGivesTheDevicesCode)
{
    device.script(32506, ReplyKind::ResultCode, -44);
    EXPECT_EQ(controller.setHostNetwork({card(1, "10.0.0.1", false)}), -44);
}

// The controller stays bound after the logout, but its session can no longer send, so the read
// ends with -4.
TEST_F(DeviceControllerTest, AfterLogoutRequestsFailWithTheTransfersCode)
{
    ASSERT_EQ(logoutDevice(handle), 0);
    std::vector<HostNetwork> networks;
    EXPECT_EQ(controller.getHostNetwork(networks), -4);
}

TEST(DeviceControllerAlone, UnboundControllerRefuses)
{
    SDK_DeviceController controller;
    std::vector<HostNetwork> networks;
    EXPECT_EQ(controller.getHostNetwork(networks), -4);
    EXPECT_EQ(controller.setHostNetwork(networks), -4);
    // No login has given out this handle. The failed bind leaves the controller unbound, as the
    // next read shows.
    EXPECT_FALSE(controller.bindSession(987654));
    EXPECT_EQ(controller.getHostNetwork(networks), -4);
}

}  // namespace
