/*
 * Drives one blocking call, setHostNetwork, against a simulated device and checks both its return
 * code and what the device recorded. The fixture starts the device in the second namespace and
 * fills the call's arguments, which a test then alters before calling. Tests first make a change
 * that proves the link, then script the device's next replies and call again. The call's waiting
 * runs on a fake process clock, so a test decides whether time stands still or moves while the
 * call is blocked.
 */
#include "searcher/DeviceMulticastModifier.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iterator>
#include <thread>

#include "base/HoldNew.h"
#include "base/NetworkCards.h"
#include "searcher/DeviceDiscoveryServiceImpl.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/SdkSearchTestSupport.h"
#include "tests/support/EnvironmentSkip.h"
#include "tools/sdkdevice/SdkDevice.h"

// The SDK multicast modifier between two network namespaces: the modifier on
// card lsa0 of the first, the simulated device on lsb0 of the second.
namespace {

class DeviceMulticastModifierTest : public NetnsFixture {
protected:
    DeviceMulticastModifierTest() : clock(5000000), installed(&clock) {}

    void SetUp() override
    {
        NetnsFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the namespaces are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (withIPv6 && !addIPv6Addresses())
            SUITE_ENVIRONMENT_SKIP() << "IPv6 addresses cannot be given to the namespaces' cards here";
        sdkdevice::Options options;
        options.ipv6 = withIPv6;
        options.card = pair.cardB;
        options.summary.deviceId = "SDK-7";
        options.summary.deviceIP = pair.ipB;
        // The same pair goes into user below; a test that wants a refusal changes only the user's
        // side.
        options.userName = "admin";
        options.password = "123456";
        std::string why;
        // The outcome is carried out of the lambda because a fatal assertion inside it would leave
        // only the lambda, and SetUp would go on without a device.
        bool started = false;
        runIn(nsB(), [&] { started = device.start(options, why); });
        ASSERT_TRUE(started) << why;
        local.setIP(pair.ipA);
        local.setIPProtoVer(1);
        network.setNetId(1);
        network.setLocalIp("10.231.0.77");
        network.setLocalSubnetMask("255.255.255.0");
        network.setGateway("10.231.0.254");
        network.setPrimaryDNSIp("10.231.0.53");
        network.setIPProtoVer(1);
        user.setUserName("admin");
        user.setPassword("123456");
        target.setId("SDK-7");
    }

    void TearDown() override
    {
        // The clock runs by itself from here, so a wait on the process clock cannot hold up the
        // end of the test.
        clock.setAutoAdvance(true);
        device.stop();
    }

    // One call from the first namespace.
    int change()
    {
        // No test expects 1, so a call that never ran cannot pass for a result.
        int result = 1;
        runIn(nsA(), [&] { result = modifier.setHostNetwork(local, network, user, target, pair.cardA); });
        return result;
    }

    // One call that the device answers: the clock stands still until the
    // answer came or a generous real-time bound passed.
    int answeredChange()
    {
        ClockWatchdog watchdog(clock);
        return change();
    }

    // A freshly made veth link may drop the very first datagram; the first
    // call of a test is therefore made again when it had no answer and the
    // device saw nothing. The device handles the datagrams of the port in
    // order, so when a call is answered every earlier request is recorded.
    int firstChange()
    {
        int result = 1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            result = answeredChange();
            // Only -213 with nothing recorded by the device counts as a lost datagram. If the
            // first is lost, the second attempt can return 0; a refusal such as -508 is returned
            // at once, and so is -213 once the device has recorded a request.
            if (result != -213 || !device.configureRequests().empty())
                return result;
        }
        return result;
    }

    // Unique local addresses without duplicate detection, usable at once.
    bool addIPv6Addresses()
    {
        return netns::runQuiet("ip -n " + nsA() + " addr add fd31::1/64 dev " + pair.cardA + " nodad") &&
               netns::runQuiet("ip -n " + nsB() + " addr add fd31::2/64 dev " + pair.cardB + " nodad");
    }

    // Set by a derived constructor, which runs before SetUp reads it.
    bool withIPv6 = false;
    // Must stay declared before installed, which takes its address: members are built in this
    // order and destroyed in reverse.
    FakeClock clock;
    ScopedProcessClock installed;
    sdkdevice::SdkDevice device;
    DeviceMulticastModifier modifier;
    InetAddr local;
    HostNetwork network;
    User user;
    DeviceId target;
};

TEST_F(DeviceMulticastModifierTest, DeviceTakesTheNewSettings)
{
    ASSERT_EQ(firstChange(), 0);
    const auto taken = device.hostNetwork();
    EXPECT_EQ(taken.at("LocalIp"), "10.231.0.77");
    EXPECT_EQ(taken.at("Gateway"), "10.231.0.254");
    const auto requests = device.configureRequests();
    // firstChange repeats the call only while the device has recorded no request, hence a single
    // record.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].elements,
              (std::vector<std::string>{"User", "DeviceId", "AdapterType", "IPProtoVer", "HostNetwork"}));
    EXPECT_EQ(requests[0].sender, pair.ipA);
    EXPECT_EQ(requests[0].senderPort, 31002);
    EXPECT_EQ(requests[0].requestId, 0u);
    // Shows only that the password is not sent as typed, not which form it takes.
    EXPECT_NE(requests[0].attributes.at("User").at("Password"), "123456");
}

TEST_F(DeviceMulticastModifierTest, RefusedCredentialsAreAFailureNotASuccess)
{
    user.setPassword("wrong");
    EXPECT_EQ(firstChange(), -508);
    EXPECT_TRUE(device.hostNetwork().empty());
}

TEST_F(DeviceMulticastModifierTest, ResultCodesOfTheAnswerDecide)
{
    // Proves the link first, so that a lost first datagram cannot turn a scripted case into -213.
    ASSERT_EQ(firstChange(), 0);
    // A negative result code comes back unchanged (-12), a positive one becomes -501 (5), and an
    // answer without a result gives -404. Three foreign replies ahead of the real one are passed
    // over, but a fourth ends the call with -501.
    struct Case {
        sdkdevice::Reply reply;
        int expected;
    } cases[] = {
        {{sdkdevice::ConfigureReply::ResultCode, -12, 0}, -12},
        {{sdkdevice::ConfigureReply::ResultCode, 5, 0}, -501},
        {{sdkdevice::ConfigureReply::NoResult, 0, 0}, -404},
        {{sdkdevice::ConfigureReply::Normal, 0, 3}, 0},
        {{sdkdevice::ConfigureReply::Normal, 0, 4}, -501},
    };
    // The first change may have been made more than once.
    const size_t before = device.configureRequests().size();
    for (const Case& c : cases) {
        device.scriptConfigure({c.reply});
        EXPECT_EQ(answeredChange(), c.expected) << "reply " << int(c.reply.kind) << " code " << c.reply.code
                                                << " foreign " << c.reply.foreignBefore;
    }
    const auto requests = device.configureRequests();
    ASSERT_EQ(requests.size(), before + std::size(cases));
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_NE(requests[i].sequence, requests[i - 1].sequence) << "each call takes its own sequence";
}

TEST_F(DeviceMulticastModifierTest, NoAnswerWithinThreeSecondsOfTheClock)
{
    ASSERT_EQ(firstChange(), 0);
    device.scriptConfigure({{sdkdevice::ConfigureReply::Silent, 0, 0}});
    const uint64_t before = clockNowMs();
    {
        // answeredChange would hold the clock still, so a driver moves it while change is blocked.
        ClockDriver driver(clock, 100);
        EXPECT_EQ(change(), -213);
    }
    EXPECT_GE(clockNowMs() - before, 3000u);
}

TEST_F(DeviceMulticastModifierTest, GetsItsAnswerWhileTheDiscoveryListensOnTheSamePort)
{
    RecordingListener* counting = new RecordingListener();
    SafePointer<IDeviceDiscoveryListener> listener(counting);
    DeviceDiscoveryServiceImpl discovery;
    int started = 1;
    runIn(nsA(), [&] {
        discovery.setNetworkCardNameList({pair.cardA});
        discovery.setDeviceDiscoveryListener(listener);
        // With the filter on, the unchanged device would be reported once only, and the wait for
        // one more report below would fail.
        discovery.setDeviceFilterFlag(false);
        started = discovery.start();
    });
    ASSERT_EQ(started, 0);
    for (int round = 0; round < 5 && !counting->waitFor(1, 1000); ++round)
        clock.advance(10000);
    ASSERT_TRUE(counting->waitFor(1)) << "the discovery runs and hears the device";

    EXPECT_EQ(answeredChange(), 0);
    EXPECT_EQ(device.hostNetwork().at("LocalIp"), "10.231.0.77");

    const size_t reported = counting->devices().size();
    clock.advance(10000);
    EXPECT_TRUE(counting->waitFor(reported + 1)) << "the discovery still hears answers afterwards";
    // The stop waits for the search thread on the process clock, so the clock has to run first.
    clock.setAutoAdvance(true);
    discovery.stop();
}

// Whichever socket of the port was bound last, the answer to the card's
// address goes to the modifier's socket, which is bound to that address.
TEST_F(DeviceMulticastModifierTest, AnswerReachesItEvenWhenAnotherSocketTookThePortLater)
{
    ASSERT_EQ(firstChange(), 0);
    device.scriptConfigure({{sdkdevice::ConfigureReply::Held, 0, 0}});
    int result = 1;
    // An answer lost to the other socket ends the call with -213 at the
    // watchdog's bound instead of never.
    ClockWatchdog watchdog(clock);
    std::thread call([&] {
        pair.runIn(nsA(),
                   [&] { result = modifier.setHostNetwork(local, network, user, target, pair.cardA); });
    });
    // The count includes the first change's request. Once the held one is recorded the modifier's
    // socket is already open, so the next bind is the later one. A fatal assertion here would
    // destroy a joinable thread, which terminates the program.
    EXPECT_TRUE(device.waitForConfigureRequests(2));
    int late = -1;
    runIn(nsA(), [&] {
        late = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Has to be set before bind, since the port is already in use. The zeroed address below is
        // the wildcard, less specific than the modifier's own.
        setsockopt(late, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(31002);
        ASSERT_EQ(::bind(late, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    });
    device.releaseHeld();
    // The thread writes result, so it may be read only after the join.
    call.join();
    EXPECT_EQ(result, 0);
    ::close(late);
}

TEST_F(DeviceMulticastModifierTest, ALateAnswerToTheFirstCallDoesNotSatisfyTheSecond)
{
    ASSERT_EQ(firstChange(), 0);
    // One held reply for each of the two calls that follow.
    device.scriptConfigure(
        {{sdkdevice::ConfigureReply::Held, 0, 0}, {sdkdevice::ConfigureReply::Held, 0, 0}});
    {
        // The block ends the driver before the watchdog below takes charge of the same clock.
        ClockDriver driver(clock, 100);
        EXPECT_EQ(change(), -213);
    }
    int result = 1;
    ClockWatchdog watchdog(clock);
    std::thread call([&] {
        pair.runIn(nsA(),
                   [&] { result = modifier.setHostNetwork(local, network, user, target, pair.cardA); });
    });
    // Three requests: the first change, the call that timed out and the one now waiting.
    EXPECT_TRUE(device.waitForConfigureRequests(3));
    // Both held answers go out now, the first call's before the second's.
    device.releaseHeld();
    call.join();
    EXPECT_EQ(result, 0);
}

class DeviceMulticastModifierIPv6Test : public DeviceMulticastModifierTest {
protected:
    DeviceMulticastModifierIPv6Test() { withIPv6 = true; }
};

TEST_F(DeviceMulticastModifierIPv6Test, SendsToFf12AndTakesTheAnswerOnItsAddress)
{
    // This is the address addIPv6Addresses gave to the first card. Version 2 goes with IPv6
    // addresses as 1 does with IPv4, so both objects change address and version together.
    local.setIP("fd31::1");
    local.setIPProtoVer(2);
    network.setLocalIp("fd31::77");
    network.setIPProtoVer(2);
    ASSERT_EQ(firstChange(), 0);
    EXPECT_EQ(device.hostNetwork().at("LocalIp"), "fd31::77");
    const auto requests = device.configureRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sender, "fd31::1");
    EXPECT_EQ(requests[0].senderPort, 31002);
    EXPECT_EQ(requests[0].attributes.at("IPProtoVer").at("IPProtoVer"), "2");
}

// Needs no namespaces or device: version 0 is neither of the two used above, and the call is
// refused with -217.
TEST(DeviceMulticastModifier, RefusesAnUnknownIPVersionWithoutOpeningAnything)
{
    DeviceMulticastModifier modifier;
    InetAddr local;
    local.setIP("127.0.0.1");
    local.setIPProtoVer(0);
    EXPECT_EQ(modifier.setHostNetwork(local, HostNetwork(), User(), DeviceId(), ""), -217);
    EXPECT_EQ(modifier.getRequestId(), 0);
}

}  // namespace
