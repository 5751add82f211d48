/*
 * Moves a fake clock step by step up to ten seconds of up time and checks at which step the
 * service's first search request goes out. The witness is a simulated device started in the second
 * namespace by SetUp, while the test starts the service in the first. Time stands still between
 * the advance() calls, so each real-time wait of 300 ms shows that nothing was sent at that clock
 * reading.
 */
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/HoldNew.h"
#include "base/NetworkCards.h"
#include "searcher/DeviceDiscoveryServiceImpl.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/SearcherListenerFixture.h"
#include "tools/sdkdevice/SdkDevice.h"

// When the SDK discovery sends its search requests, on a manual fake clock
// that stands for the system's up time.
namespace {

class DiscoveryScheduleTest : public NetnsFixture {
protected:
    // The system has been up for 4 seconds.
    DiscoveryScheduleTest() : clock(4000), installed(&clock) {}

    void SetUp() override
    {
        NetnsFixture::SetUp();
        if (IsSkipped())
            return;
        sdkdevice::Options options;
        options.card = pair.cardB;
        options.summary.deviceId = "SDK-1";
        options.summary.deviceIP = pair.ipB;
        std::string why;
        bool started = false;
        runIn(nsB(), [&] { started = device.start(options, why); });
        ASSERT_TRUE(started) << why;
        listener = holdNew<IDeviceDiscoveryListener>(std::make_unique<RecordingListener>());
    }

    void TearDown() override
    {
        // Comes before stop(), because no test moves the clock any more and a wait on it could
        // otherwise hold up the shutdown.
        clock.setAutoAdvance(true);
        service.stop();
        device.stop();
    }

    // Declared ahead of the service and the device so that it is destroyed after them; installed
    // keeps its address.
    FakeClock clock;
    ScopedProcessClock installed;
    sdkdevice::SdkDevice device;
    SafePointer<IDeviceDiscoveryListener> listener;
    DeviceDiscoveryServiceImpl service;
};

TEST_F(DiscoveryScheduleTest, TheFirstRequestWaitsUntilTheSystemHasBeenUpTenSeconds)
{
    // Stays 1 when the namespace cannot be entered, so the check after runIn() stops the test.
    int result = 1;
    runIn(nsA(), [&] {
        std::vector<std::string> cards;
        getNetworkCardNameList(cards);
        service.setNetworkCardNameList(cards);
        service.setDeviceDiscoveryListener(listener);
        result = service.start();
    });
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "sent before 10 seconds of up time";
    // 4000 + 5999 = 9999 ms of up time, one short of the limit.
    clock.advance(5999);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "sent at 9.999 seconds of up time";
    // Due now; it goes out when the answer wait that runs ends (2000 ms).
    clock.advance(1);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "the running answer wait was cut short";
    clock.advance(DeviceDiscoveryServiceImpl::kWaitMs);
    EXPECT_TRUE(device.waitForDiscoveryRequests(1)) << "not sent after 10 seconds of up time";
}

}  // namespace
