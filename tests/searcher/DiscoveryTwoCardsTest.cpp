#include "searcher/DeviceDiscoveryServiceImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/HoldNew.h"
#include "base/NetworkCards.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/support/EnvironmentSkip.h"
#include "tools/sdkdevice/SdkDevice.h"

// The SDK discovery on a machine with two cards. Two network namespaces are
// joined by two veth pairs: the service runs in the first with cards lsa0
// and lsa1, and behind each card sits a simulated device of its own in the
// second namespace (CARD-0 on lsb0, CARD-1 on lsb1). Each device joins the
// group on its own card only, so it hears a search request only when the
// service sent it out of the card facing it, and its answer comes back
// through that card only. The process clock is a manual fake clock: a search
// round goes out when the test moves it on by the 10-second period.
namespace {

constexpr const char* kDevice0 = "CARD-0";
constexpr const char* kDevice1 = "CARD-1";

// Counts the reports per device ID.
class ReportsById : public IDeviceDiscoveryListener {
public:
    void onDeviceFound(const DeviceSummaryInfo& summary) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++reports[summary.getDeviceId()];
        addresses[summary.getDeviceId()] = summary.getDeviceIP();
        changed.notify_all();
    }
    size_t count(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports[id];
    }
    std::string address(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return addresses[id];
    }
    // Waits (real time, bounded) until device id was reported n times.
    bool waitFor(const std::string& id, size_t n, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return reports[id] >= n; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, size_t> reports;
    std::map<std::string, std::string> addresses;
};

class DiscoveryTwoCardsTest : public NetnsFixture {
protected:
    DiscoveryTwoCardsTest() : clock(1000000), installed(&clock) {}

    void SetUp() override
    {
        NetnsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string why;
        if (!pair.addSecondLink(why))
            SUITE_ENVIRONMENT_SKIP() << "a second veth pair could not be made here (" << why << ")";
        startDevice(device0, pair.cardB, kDevice0, pair.ipB);
        startDevice(device1, pair.cardB2, kDevice1, pair.ipB2);
        reports = holdNew<IDeviceDiscoveryListener>(std::make_unique<ReportsById>());
    }

    void TearDown() override
    {
        clock.setAutoAdvance(true);
        service.stop();
        device0.stop();
        device1.stop();
    }

    void startDevice(sdkdevice::SdkDevice& device, const char* card, const char* id, const char* ip)
    {
        sdkdevice::Options options;
        options.card = card;
        options.summary.deviceId = id;
        options.summary.deviceIP = ip;
        options.discoveryAnswerToGroup = answerToGroup;
        std::string why;
        bool started = false;
        runIn(nsB(), [&] { started = device.start(options, why); });
        ASSERT_TRUE(started) << id << ": " << why;
    }

    ReportsById& found() { return static_cast<ReportsById&>(*reports); }

    // Starts the service in the first namespace over the given card names
    // (the system's Ethernet cards there when empty).
    int startService(std::vector<std::string> cards = {})
    {
        int result = 1;
        runIn(nsA(), [&] {
            if (cards.empty())
                getNetworkCardNameList(cards);
            listed = cards;
            service.setNetworkCardNameList(cards);
            service.setDeviceDiscoveryListener(reports);
            service.setDeviceFilterFlag(false);
            result = service.start();
        });
        return result;
    }

    // Runs a shell command against the first namespace ("ip -n <ns> ...").
    void inFirstNamespace(const std::string& ipArguments)
    {
        const std::string command = "ip -n " + nsA() + " " + ipArguments;
        ASSERT_TRUE(netns::runQuiet(command)) << "failed: " << command;
    }

    // Lets search rounds go out until pred holds. A freshly made veth link
    // may drop its very first datagrams, so a lost round is followed by
    // another one (at most five).
    bool roundsUntil(const std::function<bool()>& pred)
    {
        for (int round = 0; round < 5; ++round) {
            if (pred())
                return true;
            clock.advance(DeviceDiscoveryServiceImpl::kSearchIntervalSeconds * 1000);
        }
        return pred();
    }

    bool answersFrom(const char* id) { return found().waitFor(id, 1, 1000); }

    bool answerToGroup = true;
    FakeClock clock;
    ScopedProcessClock installed;
    sdkdevice::SdkDevice device0;
    sdkdevice::SdkDevice device1;
    SafePointer<IDeviceDiscoveryListener> reports;
    std::vector<std::string> listed;
    DeviceDiscoveryServiceImpl service;
};

TEST_F(DiscoveryTwoCardsTest, FindsTheDeviceBehindEachCardThroughThatCardOnly)
{
    ASSERT_EQ(startService(), 0);
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{pair.cardA, pair.cardA2}));
    ASSERT_TRUE(roundsUntil([&] { return answersFrom(kDevice0) && answersFrom(kDevice1); }));
    EXPECT_EQ(found().address(kDevice0), pair.ipB);
    EXPECT_EQ(found().address(kDevice1), pair.ipB2);

    // One clean round on warm links: each device hears one request (the one
    // sent out of the card facing it) and its one answer is reported once:
    // the receive socket of the other card did not hear it too.
    const size_t requests0 = device0.discoveryRequests();
    const size_t requests1 = device1.discoveryRequests();
    const size_t reports0 = found().count(kDevice0);
    const size_t reports1 = found().count(kDevice1);
    clock.advance(DeviceDiscoveryServiceImpl::kSearchIntervalSeconds * 1000);
    ASSERT_TRUE(device0.waitForDiscoveryRequests(requests0 + 1));
    ASSERT_TRUE(device1.waitForDiscoveryRequests(requests1 + 1));
    ASSERT_TRUE(found().waitFor(kDevice0, reports0 + 1));
    ASSERT_TRUE(found().waitFor(kDevice1, reports1 + 1));
    EXPECT_FALSE(found().waitFor(kDevice0, reports0 + 2, 300))
        << "the answer through lsa0 was reported twice";
    EXPECT_FALSE(found().waitFor(kDevice1, reports1 + 2, 1)) << "the answer through lsa1 was reported twice";
    EXPECT_EQ(device0.discoveryRequests(), requests0 + 1) << "both requests went out of lsa0";
    EXPECT_EQ(device1.discoveryRequests(), requests1 + 1) << "both requests went out of lsa1";
}

TEST_F(DiscoveryTwoCardsTest, ACardGoingDownWhileRunningLeavesTheOtherOneSearching)
{
    ASSERT_EQ(startService(), 0);
    ASSERT_TRUE(roundsUntil([&] { return answersFrom(kDevice0) && answersFrom(kDevice1); }));
    inFirstNamespace(std::string("link set ") + pair.cardA2 + " down");
    const size_t reports0 = found().count(kDevice0);
    const size_t requests1 = device1.discoveryRequests();
    clock.advance(DeviceDiscoveryServiceImpl::kSearchIntervalSeconds * 1000);
    EXPECT_TRUE(found().waitFor(kDevice0, reports0 + 1))
        << "the send out of the downed card stopped the round";
    EXPECT_EQ(device1.discoveryRequests(), requests1);
}

// A card that cannot be used when the service starts is skipped; it is
// listed first, so the skip must not stop the cards after it either.
struct UnusableCard {
    const char* name;
    // ip arguments that make lsa1 unusable (empty: leave it).
    const char* breakIt;
    // The card name to list in front of lsa0.
    const char* listed;
};

void PrintTo(const UnusableCard& card, std::ostream* out)
{
    *out << card.name;
}

class DiscoveryUnusableCardTest : public DiscoveryTwoCardsTest,
                                  public ::testing::WithParamInterface<UnusableCard> {};

TEST_P(DiscoveryUnusableCardTest, IsSkippedAndTheOtherCardStillFindsItsDevice)
{
    const UnusableCard& card = GetParam();
    if (*card.breakIt != '\0')
        inFirstNamespace(card.breakIt);
    ASSERT_EQ(startService({card.listed, pair.cardA}), 0) << "an unusable card failed the whole search";
    ASSERT_TRUE(roundsUntil([&] { return answersFrom(kDevice0); }));
    EXPECT_EQ(device1.discoveryRequests(), 0u) << "a request went out of the skipped card";
    EXPECT_EQ(found().count(kDevice1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cards, DiscoveryUnusableCardTest,
                         ::testing::Values(UnusableCard{"Down", "link set lsa1 down", "lsa1"},
                                           UnusableCard{"WithoutIPv4", "addr flush dev lsa1", "lsa1"},
                                           UnusableCard{"Unknown", "", "lsz9"}),
                         [](const ::testing::TestParamInfo<UnusableCard>& info) {
                             return std::string(info.param.name);
                         });

// Devices that answer the sender's own address instead of the group: the
// answers are unicast to each card's address and still found, one per card.
class DiscoveryUnicastAnswersTest : public DiscoveryTwoCardsTest {
protected:
    DiscoveryUnicastAnswersTest() { answerToGroup = false; }
};

TEST_F(DiscoveryUnicastAnswersTest, FindsBothDevicesThroughTheirCards)
{
    ASSERT_EQ(startService(), 0);
    ASSERT_TRUE(roundsUntil([&] { return answersFrom(kDevice0) && answersFrom(kDevice1); }));
    const size_t reports0 = found().count(kDevice0);
    const size_t reports1 = found().count(kDevice1);
    // Found again in a later round. A step of the clock taken while the
    // search thread is still between its sends and its next wait is not a
    // round of its own, so the rounds are stepped until both answer again.
    ASSERT_TRUE(roundsUntil([&] {
        return found().waitFor(kDevice0, reports0 + 1, 1000) && found().waitFor(kDevice1, reports1 + 1, 1000);
    }));
}

}  // namespace
