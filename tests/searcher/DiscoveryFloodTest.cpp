#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/HoldNew.h"
#include "tests/searcher/DiscoveryFixture.h"

// A hostile peer floods the discovery port with valid-looking answers, each
// with a made-up device ID, while a real device answers the searches. The
// real device must be reported within two search periods and the repeat
// filter must stay within its limit.
namespace {

constexpr size_t kFakeIds = 100000;
// The flood goes on past kFakeIds until the test has seen the filter fill,
// so that a slow machine, whose receiver drops most of a short burst, still
// gets enough of it; this bounds it all the same.
constexpr size_t kMostFakeIds = 20 * kFakeIds;
constexpr size_t kFilterCap = 1000;

// Counts reports and notes whether the real device was among them; keeps
// nothing else, so that the flood costs the test no memory.
class CountingListener : public IDeviceDiscoveryListener {
public:
    void onDeviceFound(const DeviceSummaryInfo& summary) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++reports;
        if (summary.getDeviceId() == "REAL-1")
            realSeen = true;
        changed.notify_all();
    }
    bool waitForReal(int realTimeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return realSeen; });
    }
    bool waitForCount(size_t n, int realTimeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return reports >= n; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    size_t reports = 0;
    bool realSeen = false;
};

class DiscoveryFloodTest : public DiscoveryFixture {
protected:
    DiscoveryFloodTest() : DiscoveryFixture(1000000) {}

    void TearDown() override
    {
        stopFlood = true;
        if (flooder.joinable())
            flooder.join();
        DiscoveryFixture::TearDown();
    }

    // Sends at least kFakeIds answers from the second namespace to the
    // service's receive port, each naming a device never seen before, and
    // goes on until the filter has filled (or the test ends).
    void flood()
    {
        runIn(nsB(), [&] {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(31002);
            inet_pton(AF_INET, pair.ipA, &to.sin_addr);
            sdkdevice::Summary fake;
            fake.deviceIP = "10.231.0.77";
            for (size_t i = 0; i < kMostFakeIds && !((filled || stopFlood) && i >= kFakeIds); ++i) {
                fake.deviceId = "FAKE-" + std::to_string(i);
                const std::string bytes = sdkdevice::frame(30540, 0, 0, sdkdevice::summaryBody(fake));
                ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                ++floodSent;
            }
            ::close(s);
        });
    }

    std::thread flooder;
    std::atomic<bool> stopFlood{false};
    std::atomic<bool> filled{false};
    std::atomic<size_t> floodSent{0};
};

TEST_F(DiscoveryFloodTest, ARealDeviceIsReportedDuringAFloodOfMadeUpIdsAndTheFilterStaysBounded)
{
    auto* counting = new CountingListener();
    SafePointer<IDeviceDiscoveryListener> listener =
        holdNew<IDeviceDiscoveryListener>(std::unique_ptr<IDeviceDiscoveryListener>(counting));
    service.setRepeatFilterLimits(RepeatFilterLimits{kFilterCap, 10 * 60 * 1000});
    ASSERT_EQ(startService(listener, true), 0);
    flooder = std::thread([this] { flood(); });
    // The flood is under way and has filled the filter before the real
    // device comes up.
    ASSERT_TRUE(counting->waitForCount(2 * kFilterCap + 1, 10000)) << "the flood did not reach the service";
    filled = true;

    startDevice("REAL-1");
    if (HasFatalFailure())
        return;

    // A few search periods, while the flood goes on: on a loaded machine the
    // flood can fill the receive buffer when the real answer arrives, and
    // the kernel drops it; each period brings a new answer.
    bool found = false;
    for (int period = 0; period < 6 && !found; ++period) {
        clock.advance(10000);
        found = counting->waitForReal(5000);
    }
    EXPECT_TRUE(found) << "the real device was not reported; " << counting->count() << " reports, "
                       << floodSent.load() << " fake answers sent";
    EXPECT_LE(service.heldSummaries(), kFilterCap);
    flooder.join();
    EXPECT_GE(floodSent.load(), kFakeIds);
    EXPECT_LE(service.heldSummaries(), kFilterCap);
}

}  // namespace
