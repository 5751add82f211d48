#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "base/HoldNew.h"
#include "tests/searcher/DiscoveryFixture.h"

// All devices of a network answer one search request at once, faster than
// the search thread reads them: the answers wait in the kernel's receive
// queue of the card's socket. Every answer of the round must be reported in
// that round; one the queue had no room for waits for the next request, ten
// seconds later, and is lost again there when the devices answer in the same
// order.
namespace {

constexpr int kDevices = 2000;

// Holds its first call (the search thread busy, as when the devices answer
// faster than it reads) until released, and keeps the IDs reported.
class HoldingListener : public IDeviceDiscoveryListener {
public:
    void onDeviceFound(const DeviceSummaryInfo& summary) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ids.insert(summary.getDeviceId());
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    bool waitForIds(size_t n, int realTimeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                [&] { return ids.size() >= n; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids.size();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> ids;
    bool released = false;
};

class DiscoveryRoundTest : public DiscoveryFixture {
protected:
    DiscoveryRoundTest() : DiscoveryFixture(1000000) {}

    // Sends the answers of devices first to first + count - 1 from the
    // second namespace to the service's receive port, each as a device of
    // the command protocol sends it.
    void answer(int first, int count)
    {
        runIn(nsB(), [&] {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            ASSERT_GE(s, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(31002);
            inet_pton(AF_INET, pair.ipA, &to.sin_addr);
            sdkdevice::Summary summary;
            summary.deviceIP = pair.ipB;
            summary.productModel = "DEMO-IPC";
            for (int n = first; n < first + count; ++n) {
                char id[32];
                std::snprintf(id, sizeof id, "ROUND-%04d", n);
                summary.deviceId = id;
                summary.sn = id;
                const std::string bytes = sdkdevice::frame(30540, 0, 0, sdkdevice::summaryBody(summary));
                ASSERT_EQ(
                    ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                    static_cast<ssize_t>(bytes.size()));
            }
            ::close(s);
        });
    }
};

TEST_F(DiscoveryRoundTest, EveryAnswerOfARoundThatArrivesWhileTheSearchIsBusyIsReportedInThatRound)
{
    auto* holding = new HoldingListener();
    SafePointer<IDeviceDiscoveryListener> listener =
        holdNew<IDeviceDiscoveryListener>(std::unique_ptr<IDeviceDiscoveryListener>(holding));
    ASSERT_EQ(startService(listener, true), 0);
    // The first answer holds the search thread in the listener; the rest of
    // the round queues behind it.
    answer(0, 1);
    ASSERT_TRUE(holding->waitForIds(1, 30000)) << "the first answer did not reach the service";
    answer(1, kDevices - 1);
    holding->release();
    // The clock stands still: no second request goes out, so what is not
    // reported from this round's answers is never reported.
    EXPECT_TRUE(holding->waitForIds(kDevices, 30000))
        << holding->count() << " of " << kDevices << " devices reported from the round";
}

}  // namespace
