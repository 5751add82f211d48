#include "searcher/DeviceDiscoveryServiceImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/HoldNew.h"
#include "base/NetworkCards.h"
#include "tests/searcher/DiscoveryFixture.h"
#include "tests/searcher/SdkSearchTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tools/sdkdevice/SdkDevice.h"

// The children of these tests skip the leak check at their exit (see
// testsupport::inForkedChild); every other process of the program keeps it.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return testsupport::inForkedChild ? 1 : 0;
}

// The SDK discovery between two network namespaces: the service on card lsa0
// of the first, the simulated device on lsb0 of the second. The process clock
// is a manual fake clock: the 10-second search period and the 2000 ms waits
// pass when the test advances it.
namespace {

class DeviceDiscoveryServiceTest : public DiscoveryFixture {
protected:
    explicit DeviceDiscoveryServiceTest(uint64_t startMs = 1000000) : DiscoveryFixture(startMs) {}

    void SetUp() override
    {
        NetnsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startDevice("SDK-1");
        listener = holdNew<IDeviceDiscoveryListener>(std::make_unique<RecordingListener>());
    }

    RecordingListener& counted() { return static_cast<RecordingListener&>(*listener); }

    int startService(bool filter) { return DiscoveryFixture::startService(listener, filter); }

    // Waits for the first report. A freshly made veth link may drop the
    // very first datagram, so a lost round is followed by another one.
    bool waitForFirstReport()
    {
        for (int round = 0; round < 5; ++round) {
            if (counted().waitFor(1, 1000)) {
                rounds = device.discoveryRequests();
                return true;
            }
            clock.advance(10000);
        }
        return false;
    }

    // Lets the next search request go out and waits until the device has
    // seen it. A period counts from the end of the last request's sends: on
    // a busy machine the test may move the clock after the device saw the
    // request but before the search thread noted the time, and then that
    // move starts the period instead of ending it, so one more move is made.
    void nextRound()
    {
        ++rounds;
        for (int move = 0; move < 2; ++move) {
            clock.advance(10000);
            if (device.waitForDiscoveryRequests(rounds))
                return;
        }
        FAIL() << "search request " << rounds << " did not come";
    }

    // Lets the next search request go out and waits until the device's
    // answer names deviceId; answers to other requests may come between.
    bool nextRoundReports(const std::string& deviceId)
    {
        const size_t before = counted().devices().size();
        nextRound();
        for (size_t count = before + 1; count <= before + 4; ++count) {
            if (!counted().waitFor(count))
                return false;
            if (counted().devices()[count - 1].getDeviceId() == deviceId)
                return true;
        }
        return false;
    }

    size_t rounds = 0;

    SafePointer<IDeviceDiscoveryListener> listener;
};

constexpr int kChildStatus = 7;

// The forked child's service, destroyed at its exit as a static object is.
DeviceDiscoveryServiceImpl* g_childsService = nullptr;

void destroyChildsService()
{
    delete g_childsService;
    std::printf("destroyed\n");
}

TEST_F(DeviceDiscoveryServiceTest, FindsTheDeviceAndReportsItAgainOnlyWhenItChanged)
{
    ASSERT_EQ(startService(true), 0);
    ASSERT_TRUE(waitForFirstReport());
    EXPECT_EQ(counted().devices()[0].getDeviceId(), "SDK-1");
    EXPECT_EQ(counted().devices()[0].getDeviceIP(), pair.ipB);

    nextRound();
    sdkdevice::Summary changed;
    changed.deviceId = "SDK-1";
    changed.deviceIP = pair.ipB;
    changed.softWareInfo = "V3.2.0";
    device.setSummary(changed);
    nextRound();
    ASSERT_TRUE(counted().waitFor(2));
    // Answers are read in order: the unchanged second one was filtered.
    const auto found = counted().devices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].getSoftWareInfo(), "V3.2.0");
}

TEST_F(DeviceDiscoveryServiceTest, WithoutFilterEveryAnswerIsReportedAndTheNextRequestWaitsTenSeconds)
{
    ASSERT_EQ(startService(false), 0);
    ASSERT_TRUE(waitForFirstReport());
    clock.advance(9000);
    EXPECT_FALSE(counted().waitFor(2, 100));
    EXPECT_EQ(device.discoveryRequests(), rounds);
    // Due at ten seconds; it goes out when the answer wait that runs then
    // (2000 ms) has ended.
    clock.advance(1000 + DeviceDiscoveryServiceImpl::kWaitMs);
    ASSERT_TRUE(device.waitForDiscoveryRequests(rounds + 1));
    EXPECT_TRUE(counted().waitFor(2));
}

TEST_F(DeviceDiscoveryServiceTest, AStrayDatagramDoesNotDeafenTheCard)
{
    ASSERT_EQ(startService(false), 0);
    ASSERT_TRUE(waitForFirstReport());
    runIn(nsB(), [&] {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(31002);
        inet_pton(AF_INET, pair.ipA, &to.sin_addr);
        const std::string text = "not a device command";
        ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const std::string huge(6000, 'x');
        ::sendto(s, huge.data(), huge.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const std::string noSummary = sdkdevice::frame(
            30540, 0, 0,
            "<?xml version=\"1.0\"?><Parameters Version=\"1\"><Result Code=\"0\"/></Parameters>");
        ::sendto(s, noSummary.data(), noSummary.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(s);
    });
    nextRound();
    EXPECT_TRUE(counted().waitFor(2)) << "the card's socket still hears answers";
    EXPECT_EQ(counted().devices().size(), 2u) << "an answer without a device summary reports nothing";
}

TEST_F(DeviceDiscoveryServiceTest, StartTwiceAndRestart)
{
    ASSERT_EQ(startService(true), 0);
    EXPECT_EQ(service.start(), -11);
    ASSERT_TRUE(waitForFirstReport());
    clock.setAutoAdvance(true);
    service.stop();
    clock.setAutoAdvance(false);
    // A restart reports the device anew; the search goes out at once only
    // when ten seconds have passed since the last one.
    ASSERT_EQ(startService(true), 0);
    EXPECT_FALSE(counted().waitFor(2, 100));
    clock.advance(10000);
    EXPECT_TRUE(counted().waitFor(2));
}

// A program that forks while its discovery runs: the child ends with its own
// status whatever it does with its copy of the service, and the parent's
// search goes on hearing the group's answers on the card.
TEST_F(DeviceDiscoveryServiceTest, AForkedChildEndsWithItsOwnStatusAndTheParentsSearchGoesOn)
{
    // Stopped on a running clock however the test ends: the stop waits for
    // the thread on the process clock.
    auto stopOnRunningClock = [this](DeviceDiscoveryServiceImpl* s) {
        clock.setAutoAdvance(true);
        delete s;
    };
    std::unique_ptr<DeviceDiscoveryServiceImpl, decltype(stopOnRunningClock)> host(
        new DeviceDiscoveryServiceImpl, stopOnRunningClock);
    g_childsService = host.get();
    ASSERT_EQ(DiscoveryFixture::startService(*host, listener, false), 0);
    ASSERT_TRUE(waitForFirstReport());

    const std::string namespaceA = nsA();
    struct Case {
        const char* child;
        std::function<int()> body;
        const char* says;  // what the child writes to its standard output
    };
    std::vector<Case> cases = {
        {"stops the service",
         [] {
             g_childsService->stop();
             std::printf("stopped\n");
             return kChildStatus;
         },
         "stopped"},
        {"ends with the service destroyed at its exit",
         [] {
             std::atexit(destroyChildsService);
             return kChildStatus;
         },
         "destroyed"},
    };
    if (testsupport::kForkedChildMayStartThreads)
        cases.push_back({"starts a search of its own and stops it",
                         [&] {
                             std::string why;
                             if (!netns::enterNamespace(namespaceA, why))
                                 return 1;
                             const int started = g_childsService->start();
                             clock.setAutoAdvance(true);  // nobody moves the child's clock
                             g_childsService->stop();
                             std::printf("started %d, stopped\n", started);
                             return kChildStatus;
                         },
                         "started 0, stopped"});
    int turn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        const testsupport::ForkedChildEnd end = testsupport::runForkedChild(c.body);
        EXPECT_TRUE(end.endedInTime) << "the child waited for a lock of the parent's search thread";
        EXPECT_EQ(end.exitStatus(), kChildStatus);
        EXPECT_NE(end.out.find(c.says), std::string::npos) << end.out;

        sdkdevice::Summary next;
        next.deviceId = "AFTER-CHILD-" + std::to_string(++turn);
        next.deviceIP = pair.ipB;
        device.setSummary(next);
        EXPECT_TRUE(nextRoundReports(next.deviceId)) << "the parent's search no longer hears the group";
    }
}

// When the first search request goes out, on a clock that stands for the
// system's up time: here the system has been up for 4 seconds.
class DiscoveryScheduleTest : public DeviceDiscoveryServiceTest {
protected:
    DiscoveryScheduleTest() : DeviceDiscoveryServiceTest(4000) {}
};

TEST_F(DiscoveryScheduleTest, TheFirstRequestWaitsUntilTheSystemHasBeenUpTenSeconds)
{
    ASSERT_EQ(startService(false), 0);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "sent before 10 seconds of up time";
    clock.advance(5999);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "sent at 9.999 seconds of up time";
    // Due now; it goes out when the answer wait that runs ends (2000 ms).
    clock.advance(1);
    EXPECT_FALSE(device.waitForDiscoveryRequests(1, 300)) << "the running answer wait was cut short";
    clock.advance(DeviceDiscoveryServiceImpl::kWaitMs);
    EXPECT_TRUE(device.waitForDiscoveryRequests(1)) << "not sent after 10 seconds of up time";
}

TEST(DeviceDiscoveryService, RefusesToStartWithoutCardsListenerOrAddress)
{
    DeviceDiscoveryServiceImpl service;
    EXPECT_EQ(service.start(), -661);
    service.setNetworkCardNameList({"nosuchcard0"});
    EXPECT_EQ(service.start(), -661) << "no listener";
    service.setDeviceDiscoveryListener(
        holdNew<IDeviceDiscoveryListener>(std::make_unique<RecordingListener>()));
    EXPECT_EQ(service.start(), -214);
    service.stop();
}

TEST(DeviceDiscoveryService, AnEmptyListenerIsMisuse)
{
    DeviceDiscoveryService service;
    SafePointer<IDeviceDiscoveryListener> empty;
    EXPECT_THROW(service.setDeviceDiscoveryListener(empty), QKRuntimeError);
}

}  // namespace
