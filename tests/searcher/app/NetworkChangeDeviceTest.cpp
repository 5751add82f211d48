// The settings read and the network change of the main dialog against
// simulated devices: a session over loopback, and the multicast commands of
// both generations between two network namespaces of the test's own.

#include <gtest/gtest.h>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"
#include "protocol/DeviceSessionManager.h"
#include "searcher/app/Resource.h"
#include "searcher/app/ScoutdemoDlg.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/app/AppTestSupport.h"
#include "tools/olddevice/OldDevice.h"
#include "tools/sdkdevice/SdkDevice.h"
#include "tools/simdevice/SimDevice.h"

namespace {

SearchDeviceInfo listed(const std::string& id, const std::string& ip, uint16_t port,
                        const std::string& software, int type)
{
    SearchDeviceInfo info;
    info.deviceId = id;
    info.deviceType = type;
    info.ipAddress = ip;
    info.controlPort = port;
    info.version.setSoftwareVer(software);
    info.productModel = "IPC";
    return info;
}

// The dialog as the program builds it, with the SDK's device access, run on
// the calling thread.
class LiveDialog {
public:
    explicit LiveDialog(const SearchDeviceInfo& device) : config(sampleConfig())
    {
        setGuiThread();
        memoryBackend()->messages.clear();
        dialog.setConfigFilePath(config.path);
        dialog.Create(nullptr);
        dialog.OnDeviceFoundMessage(reinterpret_cast<WPARAM>(&device), 0);
    }
    void click() { dialog.getDeviceList().userClickRow(0, false); }
    void motify(const std::string& ip, const std::string& mask)
    {
        dialog.SetDlgItemText(IDC_DEVICE_IP, ip);
        dialog.SetDlgItemText(IDC_SUBNET_MASK, mask);
        dialog.SetDlgItemText(IDC_GATEWAY, "10.231.0.254");
        dialog.clickButton(IDC_MOTIFY);
    }
    std::string lastMessage() const
    {
        return memoryBackend()->messages.empty() ? std::string() : memoryBackend()->messages.back().text;
    }

    TempConfig config;
    CScoutdemoDlg dialog;
};

// A login starts the process-wide keep-alive thread, which runs until it is
// stopped and sleeps on whatever the process clock is at each cycle: a later
// case's fake clock, destroyed at that case's end while the thread still
// sleeps in it. A case that logs in ends the thread before it ends itself.
class KeepAliveEndsWithTheCase {
public:
    KeepAliveEndsWithTheCase() = default;
    ~KeepAliveEndsWithTheCase() { DeviceSessionManager::instance().stopKeepAlive(); }
    KeepAliveEndsWithTheCase(const KeepAliveEndsWithTheCase&) = delete;
    KeepAliveEndsWithTheCase& operator=(const KeepAliveEndsWithTheCase&) = delete;
};

simdevice::HostNetworkEntry entry(const std::string& ip)
{
    simdevice::HostNetworkEntry network;
    network.netId = 1;
    network.localIp = ip;
    network.localSubnetMask = "255.0.0.0";
    network.gateway = "127.0.0.254";
    network.primaryDns = "127.0.0.53";
    network.spareDns = "127.0.0.54";
    return network;
}

class SessionDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        device.setHostNetworks({entry("127.0.0.9"), entry("127.0.0.1")});
    }
    KeepAliveEndsWithTheCase keepAlive;
    simdevice::SimDevice device;
};

TEST_F(SessionDeviceTest, ClickReadsAndMotifyWritesThroughASession)
{
    // Device type 5 goes straight to the session: nothing is multicast.
    LiveDialog live(listed("SIM-0001", "127.0.0.1", device.port(), "V3.1.0", 5));
    live.dialog.SetDlgItemText(IDC_PASSWORD, "123456");
    live.click();
    EXPECT_EQ(live.dialog.GetDlgItemText(IDC_SUBNET_MASK), "255.0.0.0");
    EXPECT_EQ(live.dialog.GetDlgItemText(IDC_PRIMARY_DNS), "127.0.0.53");
    EXPECT_EQ(device.requestCount(11003), 1u);  // logged out again

    live.motify("127.0.0.1", "255.255.0.0");
    EXPECT_EQ(live.lastMessage(), "changed");
    std::vector<simdevice::HostNetworkEntry> now = device.hostNetworks();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1].localSubnetMask, "255.255.0.0");
    EXPECT_EQ(now[1].gateway, "10.231.0.254");
    EXPECT_EQ(now[0].localSubnetMask, "255.0.0.0");
    EXPECT_EQ(device.requestCount(11003), 2u);
}

TEST_F(SessionDeviceTest, WrongPasswordIsExplainedAndNothingIsWritten)
{
    LiveDialog live(listed("SIM-0001", "127.0.0.1", device.port(), "V3.1.0", 5));
    live.dialog.SetDlgItemText(IDC_PASSWORD, "wrong");
    live.click();
    EXPECT_EQ(live.lastMessage(), kWrongAccountText);
    live.motify("127.0.0.1", "255.255.0.0");
    EXPECT_EQ(live.lastMessage(), kWrongAccountText);
    EXPECT_EQ(device.requestCount(32506), 0u);
}

TEST_F(SessionDeviceTest, SessionWithoutTheDevicesAddressLogsOut)
{
    device.setHostNetworks({entry("127.0.0.9")});
    LiveDialog live(listed("SIM-0001", "127.0.0.1", device.port(), "V3.1.0", 5));
    live.dialog.SetDlgItemText(IDC_PASSWORD, "123456");
    live.click();
    live.motify("127.0.0.1", "255.255.0.0");
    EXPECT_EQ(live.lastMessage(), kOtherGatewayText);
    EXPECT_EQ(device.requestCount(11001), 2u);
    EXPECT_EQ(device.requestCount(11003), 2u);  // the failed change logged out too
    EXPECT_EQ(device.requestCount(32506), 0u);
}

class MulticastChangeTest : public NetnsFixture {
protected:
    KeepAliveEndsWithTheCase keepAlive;
};

TEST_F(MulticastChangeTest, OlderDeviceTakesTheOlderCommand)
{
    olddevice::Identity identity;
    identity.deviceId = "OLD-7";
    identity.ip = netns::NamespacePair::ipB;
    olddevice::OldDevice device(identity);
    bool listening = false;
    runIn(nsB(), [&] { listening = device.startConfigListener(identity.ip); });
    ASSERT_TRUE(listening);
    runIn(nsA(), [&] {
        LiveDialog live(listed("OLD-7", identity.ip, 30001, "V1.2", 1));
        live.click();
        live.motify("10.231.0.7", "255.255.255.0");
        EXPECT_EQ(live.lastMessage(), "changed");
        EXPECT_EQ(live.dialog.getSelectedDevice().ipAddress, "10.231.0.7");
        EXPECT_EQ(live.dialog.getDeviceList().GetItemText(0, 3), identity.ip);
    });
    ASSERT_TRUE(device.waitForConfigures(1));
    olddevice::ReceivedConfigure got = device.configures().front();
    EXPECT_EQ(got.deviceId, "OLD-7");
    EXPECT_EQ(got.localIp, "10.231.0.7");
    EXPECT_EQ(got.gateway, "10.231.0.254");
}

TEST_F(MulticastChangeTest, SdkDeviceTakesTheSdkCommandAndFallsBackToASession)
{
    sdkdevice::SdkDevice multicast;
    sdkdevice::Options options;
    options.card = netns::NamespacePair::cardB;
    options.summary.deviceId = "SIM-9";
    simdevice::Options sessionOptions;
    sessionOptions.host = netns::NamespacePair::ipB;
    simdevice::SimDevice session(sessionOptions);
    std::string why;
    bool started = false;
    runIn(nsB(), [&] { started = multicast.start(options, why) && session.start(); });
    ASSERT_TRUE(started) << why;
    session.setHostNetworks({entry(netns::NamespacePair::ipB)});
    // The first change is taken by multicast; the second is refused there
    // and goes through the session.
    multicast.scriptConfigure(
        {sdkdevice::Reply{}, sdkdevice::Reply{sdkdevice::ConfigureReply::ResultCode, -1, 0}});
    runIn(nsA(), [&] {
        LiveDialog live(listed("SIM-9", netns::NamespacePair::ipB, session.port(), "V3.1.0", 1));
        live.dialog.SetDlgItemText(IDC_PASSWORD, "123456");
        live.click();
        live.motify("10.231.0.8", "255.255.255.0");
        EXPECT_EQ(live.lastMessage(), "changed");
        // The selected device has the new address now; the session path of a
        // second change logs in there, so put it back first.
        live.dialog.OnCleanAll();
        SearchDeviceInfo again = listed("SIM-9", netns::NamespacePair::ipB, session.port(), "V3.1.0", 1);
        live.dialog.OnDeviceFoundMessage(reinterpret_cast<WPARAM>(&again), 0);
        live.click();
        live.motify(netns::NamespacePair::ipB, "255.255.0.0");
        EXPECT_EQ(live.lastMessage(), "changed");
    });
    ASSERT_TRUE(multicast.waitForConfigureRequests(2));
    auto requests = multicast.configureRequests();
    EXPECT_EQ(requests[0].attributes["HostNetwork"]["LocalIp"], "10.231.0.8");
    EXPECT_EQ(session.requestCount(32506), 1u);
    EXPECT_EQ(session.hostNetworks().front().localSubnetMask, "255.255.0.0");
}

}  // namespace
