// The older multicast network modifier against a simulated older device in
// another network namespace; answer waits run on a fake clock, so that how
// slowly a loaded machine runs the modifier and the device decides nothing.

#include "searcher/older/CMSOldDeviceModifyer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Clock.h"
#include "base/InetAddr.h"
#include "tests/searcher/NetnsFixture.h"
#include "tools/olddevice/OldDevice.h"

namespace {

InetAddr localAddress(const char* ip, int version)
{
    InetAddr addr;
    addr.setIP(ip);
    addr.setPORT(31001);
    addr.setIPProtoVer(version);
    return addr;
}

DeviceNetwork newSettings()
{
    DeviceNetwork n;
    n.setDeviceId("OLD-0001");
    n.setLocalIp("10.231.0.20");
    n.setLocalSubnetMask("255.255.255.0");
    n.setGateway("10.231.0.254");
    n.setPrimaryDNSIp("10.231.0.53");
    n.setSpareDNSIp("10.231.0.54");
    n.setIPProtoVer(1);
    return n;
}

// A fake clock that the test moves on one step at a time, each after the
// code under test has read the time since the step before: a wait sees its
// time pass at its own pace, however slowly a loaded machine runs it, and
// the clock stands at most one step past the time that ended it.
class PacedClock final : public Clock {
public:
    explicit PacedClock(uint64_t startMs) : fake_(startMs) {}

    uint64_t nowMs() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        read_ = true;
        changed_.notify_all();
        return fake_.nowMs();
    }
    void sleepMs(uint64_t ms) override { fake_.sleepMs(ms); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override
    {
        return fake_.waitUntil(lock, cv, deadlineMs, pred);
    }

    // The time, not counted as a read.
    uint64_t peekMs() { return fake_.nowMs(); }

    // Waits, at most realBound, until the time was read since the last step
    // (or a stop), then moves it on by ms. False once stopped.
    bool stepAfterRead(uint64_t ms, std::chrono::milliseconds realBound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, realBound, [&] { return read_ || stopped_; });
        if (stopped_)
            return false;
        read_ = false;
        fake_.advance(ms);
        return true;
    }
    // Waits, at most realBound, for a stop; true when it came.
    bool waitForStop(std::chrono::milliseconds realBound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, realBound, [&] { return stopped_; });
    }
    void stop()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    FakeClock fake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool read_ = false;
    bool stopped_ = false;
};

}  // namespace

TEST(CMSOldDeviceModifyerTest, UnknownIPVersionOpensNothing)
{
    CMSOldDeviceModifyer modifier;
    InetAddr local = localAddress("0.0.0.0", 0);
    DeviceNetwork network = newSettings();
    EXPECT_EQ(modifier.setHostNetwork(local, network), -1);
    EXPECT_EQ(modifier.setHostNetwork(local, network, "eth0"), -1);
}

TEST(CMSOldDeviceModifyerTest, CardWithoutIPv4AddressGivesItsCode)
{
    CMSOldDeviceModifyer modifier;
    InetAddr local = localAddress("0.0.0.0", 1);
    DeviceNetwork network = newSettings();
    EXPECT_EQ(modifier.setHostNetwork(local, network, "nosuchcard0"), -214);
}

class CMSOldDeviceModifyerNetnsTest : public NetnsFixture {
protected:
    void SetUp() override
    {
        NetnsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        device.reset(new olddevice::OldDevice(olddevice::Identity()));
        runIn(nsB(), [&] { ASSERT_TRUE(device->startConfigListener(netns::NamespacePair::ipB)); });
    }

    // One change from the first namespace on its card (or by its address
    // when card is empty; null: the form without a card), on a fake clock
    // that stands still while an answer can come: the call ends when the
    // device's answer decides it, however slowly a loaded machine runs it.
    int change(const char* card, const char* localIp = "0.0.0.0")
    {
        return onFakeClock([&] { return changeNow(card, localIp); }, false);
    }

    // The change itself, on the process clock as it is.
    int changeNow(const char* card, const char* localIp = "0.0.0.0")
    {
        int rc = 1;
        runIn(nsA(), [&] {
            CMSOldDeviceModifyer modifier;
            InetAddr local = localAddress(localIp, 1);
            DeviceNetwork network = newSettings();
            rc = card == nullptr ? modifier.setHostNetwork(local, network)
                                 : modifier.setHostNetwork(local, network, card);
        });
        return rc;
    }

    // As change on the first card, with the fake clock moved on in steps of
    // a second once the device has seen the command, until the call returns.
    // The fake time that passed goes to elapsedMs.
    int changeOnFakeClock(uint64_t& elapsedMs)
    {
        return onFakeClock([&] { return changeNow(netns::NamespacePair::cardA); }, true, &elapsedMs);
    }

    // Runs call with a fake process clock, which moves on in steps of a
    // second, each after the call has read the time, until the call
    // returns: from when the device has seen the command (moveAfterCommand),
    // else only when the call has not returned within a real-time bound far
    // beyond what a loaded machine needs for an answer. Either way a call
    // whose datagrams were lost ends (and fails the test) instead of hanging
    // it.
    int onFakeClock(const std::function<int()>& call, bool moveAfterCommand, uint64_t* elapsedMs = nullptr)
    {
        PacedClock clock(1000);
        ScopedProcessClock installed(&clock);
        std::thread mover([&] {
            // Bounded: the clock moves on even when the command was lost.
            if (moveAfterCommand)
                device->waitForConfigures(1);
            else if (clock.waitForStop(std::chrono::seconds(30)))
                return;
            // Enough steps for any wait to end once datagrams stop coming.
            for (int step = 0; step < 600; ++step) {
                if (!clock.stepAfterRead(1000, std::chrono::seconds(10)))
                    break;
            }
        });
        int rc = call();
        clock.stop();
        mover.join();
        if (elapsedMs != nullptr)
            *elapsedMs = clock.peekMs() - 1000;
        return rc;
    }

    std::unique_ptr<olddevice::OldDevice> device;
};

TEST_F(CMSOldDeviceModifyerNetnsTest, DeviceTakesTheSettingsAndAnswersSuccess)
{
    ASSERT_EQ(change(netns::NamespacePair::cardA), 0);
    ASSERT_TRUE(device->waitForConfigures(1));
    auto got = device->configures();
    ASSERT_EQ(got.size(), 1u);
    const olddevice::ReceivedConfigure& c = got[0];
    EXPECT_EQ(c.datagramSize, 503u);
    EXPECT_EQ(c.bodyLength, 403u);
    EXPECT_EQ(c.recordDeviceId, "OLD-0001");
    EXPECT_EQ(c.recordIPProtoVer, 1);
    EXPECT_EQ(c.operatorType, 1);
    EXPECT_EQ(c.configType, 12);
    EXPECT_EQ(c.deviceId, "OLD-0001");
    EXPECT_EQ(c.localIp, "10.231.0.20");
    EXPECT_EQ(c.subnetMask, "255.255.255.0");
    EXPECT_EQ(c.gateway, "10.231.0.254");
    EXPECT_EQ(c.primaryDns, "10.231.0.53");
    EXPECT_EQ(c.spareDns, "10.231.0.54");
    EXPECT_EQ(c.adapterType, 1);
}

TEST_F(CMSOldDeviceModifyerNetnsTest, AnswersDecideTheResult)
{
    struct Case {
        olddevice::Answer answer;
        int expected;
    };
    const Case cases[] = {
        {{401, -1, -210, false, false}, 0},
        {{16, 0, 0, false, false}, -501},
        {{401, 0, 0, false, true}, 0},  // another protocol's datagram first
    };
    for (const Case& c : cases) {
        device->scriptAnswers({c.answer});
        EXPECT_EQ(change(netns::NamespacePair::cardA), c.expected) << c.answer.answeredCode;
    }
}

TEST_F(CMSOldDeviceModifyerNetnsTest, EmptyCardNameWorksByTheLocalAddress)
{
    EXPECT_EQ(change("", netns::NamespacePair::ipA), 0);
    EXPECT_EQ(change(nullptr, netns::NamespacePair::ipA), 0);
    // The device records a command just after its answer went out.
    EXPECT_TRUE(device->waitForConfigures(2));
}

TEST_F(CMSOldDeviceModifyerNetnsTest, SilentDeviceTimesOutAfterFiveSeconds)
{
    device->scriptAnswers({{401, 0, 0, true, false}});
    uint64_t elapsed = 0;
    EXPECT_EQ(changeOnFakeClock(elapsed), -213);
    EXPECT_GE(elapsed, 5000u);
    EXPECT_LE(elapsed, 7000u);
}

TEST_F(CMSOldDeviceModifyerNetnsTest, FailureAnswerStartsANewWait)
{
    device->scriptAnswers({{401, -1, -5, false, false}});
    uint64_t elapsed = 0;
    EXPECT_EQ(changeOnFakeClock(elapsed), -213);
    EXPECT_GE(elapsed, 5000u);
}

TEST_F(CMSOldDeviceModifyerNetnsTest, EndlessFailureAnswersEndTheWaitAfterThreeWaits)
{
    // Another host keeps answering failure to the modifier's port.
    device->scriptAnswers({{401, 0, 0, true, false}});
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        std::string why;
        if (!netns::enterNamespace(nsB(), why))
            return;
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(31002);
        inet_pton(AF_INET, netns::NamespacePair::ipA, &to.sin_addr);
        const olddevice::Bytes failure = olddevice::responseDatagram({401, -1, -5, false, false});
        for (int i = 0; i < 2000 && !stop; ++i) {
            sendto(fd, failure.data(), failure.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(fd);
    });
    uint64_t elapsed = 0;
    int rc = changeOnFakeClock(elapsed);
    stop = true;
    flooder.join();
    EXPECT_EQ(rc, -213);
    EXPECT_GE(elapsed, 15000u);
    EXPECT_LT(elapsed, 20000u);
}

TEST_F(CMSOldDeviceModifyerNetnsTest, ChangeOverIPv6ReachesTheDevice)
{
    olddevice::OldDevice v6device{olddevice::Identity()};
    runIn(nsB(), [&] { ASSERT_TRUE(v6device.startConfigListenerV6(netns::NamespacePair::cardB)); });
    ASSERT_TRUE(pair.waitForIPv6()) << "no IPv6 link-local address came up";
    const int rc = onFakeClock(
        [&] {
            int result = 1;
            runIn(nsA(), [&] {
                CMSOldDeviceModifyer modifier;
                InetAddr local = localAddress("0::0", 2);
                DeviceNetwork network = newSettings();
                network.setIPProtoVer(2);
                result = modifier.setHostNetwork(local, network, netns::NamespacePair::cardA);
            });
            return result;
        },
        false);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v6device.foreignDatagrams(), 0u);
    ASSERT_TRUE(v6device.waitForConfigures(1));
    auto got = v6device.configures();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].datagramSize, 503u);
    EXPECT_EQ(got[0].ipProtoVer, 2);
    EXPECT_EQ(got[0].recordIPProtoVer, 2);
}
