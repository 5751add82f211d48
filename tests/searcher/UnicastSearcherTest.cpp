/*
 * Runs address-range searches and checks which devices are reported, at what time, and what
 * remains after a stop. The fixture starts simulated devices, gives the search a range, a port and
 * a listener, and then moves the fake clock until the search thread has ended. Reports come back
 * through the listener, which is called on the search thread, so the listeners here lock their
 * state. Range, port and listener are set before startSearch. The plain tests use UnicastSearcher
 * directly, with neither fixture nor fake clock.
 */
#include "searcher/UnicastSearcher.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "tools/sdkdevice/SdkDevice.h"

// The unicast search against simulated devices on loopback addresses, with
// the process clock faked: the test moves time only while the search thread
// sleeps, so the pacing and the 3-second windows cost no real time.
namespace {

// The simulated devices share this port; each has its own loopback address, so several can listen
// at once.
constexpr uint16_t kTestPort = 39401;

// A report with the clock time of its arrival, which tells in which batch's window the answer
// came.
struct Found {
    SearchDeviceInfo record;
    uint64_t atMs;
};

// Keeps the reports in order of arrival. The search thread adds to them while the test reads, so
// each method takes the mutex.
class CollectingListener : public IDeviceSearcherListener {
public:
    void onDeviceFound(const SearchDeviceInfo& info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        found.push_back(Found{info, clockNowMs()});
        changed.notify_all();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return found.size();
    }
    // Returns a copy, so the test can go through it without holding the lock against the search
    // thread.
    std::vector<Found> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return found;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Found> found;
};

// The model is derived from the id (FIRST gives IPC-FIRST), so a test can check that a report
// carries the right device's summary.
sdkdevice::UnicastIdentity identity(const std::string& address, const std::string& id)
{
    sdkdevice::UnicastIdentity i;
    i.address = address;
    i.summary.deviceId = id;
    i.summary.productModel = "IPC-" + id;
    i.summary.softWareInfo = "V3.0";
    return i;
}

// Counts the entries of /proc/self/fd. The result is three too high, for the two dot entries and
// the descriptor opendir holds; comparing two counts cancels this out.
size_t openDescriptors()
{
    size_t n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return 0;
    while (readdir(dir) != nullptr)
        ++n;
    closedir(dir);
    return n;
}

class UnicastSearcherTest : public ::testing::Test {
protected:
    UnicastSearcherTest() : clock(1000000), installed(&clock) {}
    ~UnicastSearcherTest() override
    {
        // The test no longer moves the clock here, so a search thread asleep on it would not wake.
        // Auto-advance has to come before stopSearch for the search to be able to end.
        clock.setAutoAdvance(true);
        search.stopSearch();
        for (auto& d : devices)
            d->stop();
    }

    // Each call adds one SdkDevice that answers for all the given identities, so devices[n]
    // belongs to the n-th call, counted from 0. The default command with a summary is the answer
    // the search reports; other values make answers it must ignore.
    void startDevices(const std::vector<sdkdevice::UnicastIdentity>& ids, int answers = 1,
                      uint32_t command = 30542, bool summary = true)
    {
        sdkdevice::Options options;
        options.unicast = ids;
        options.searchPort = kTestPort;
        options.answersPerRequest = answers;
        options.unicastAnswerCommand = command;
        options.unicastAnswerHasSummary = summary;
        // Stored before it is started, so the destructor also stops a device whose start failed.
        devices.emplace_back(new sdkdevice::SdkDevice());
        std::string why;
        ASSERT_TRUE(devices.back()->start(options, why)) << why;
    }

    // Moves the clock on in 10 ms steps while the search thread sleeps,
    // until done() holds or the search ends; bounded in steps and real time.
    bool drive(const std::function<bool()>& done)
    {
        // 20000 steps of 10 ms give at most 200 s of fake time. The longest search here, two
        // 3-second windows and 240 ms of pauses, needs about 6.24 s.
        for (int step = 0; step < 20000; ++step) {
            if (done())
                return true;
            // The search may have ended just after the check above, so done() is asked once more.
            if (!search.isRunning())
                return done();
            // Time moves only when the search thread is asleep. Moving it while the thread works
            // could use up a window before the answers in it were read.
            if (clock.waitForSleepers(1, 20))
                clock.advance(10);
        }
        return done();
    }

    bool driveToEnd()
    {
        return drive([this] { return !search.isRunning(); });
    }

    // Members are destroyed in reverse order, so the clock and the listener outlive the search
    // that uses them. Keep clock ahead of installed, which takes its address.
    FakeClock clock;
    ScopedProcessClock installed;
    CollectingListener listener;
    UnicastSearchThread search;
    std::vector<std::unique_ptr<sdkdevice::SdkDevice>> devices;
};

TEST_F(UnicastSearcherTest, Asks401AddressesInTwoBatchesWithTheirOwnSequenceAndWindow)
{
    startDevices({identity("127.0.10.1", "FIRST")});
    startDevices({identity("127.0.11.145", "LAST")});
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.10.1", "127.0.11.145"));
    ASSERT_EQ(search.getSearchAddresses().size(), 401u);
    search.setSearchPort(kTestPort);
    search.setDeviceSearcherListener(&listener);
    const uint64_t started = clockNowMs();
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(driveToEnd());

    const std::vector<Found> found = listener.all();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].record.deviceId, "FIRST");
    EXPECT_EQ(found[0].record.ipAddress, "127.0.10.1");
    EXPECT_EQ(found[0].record.getControlPort(), kTestPort);
    EXPECT_EQ(found[0].record.productModel, "IPC-FIRST");
    EXPECT_EQ(found[1].record.deviceId, "LAST");
    // The first batch paces its 400 requests (30 ms after every 50th), then
    // listens for 3 seconds; only then is the last address asked.
    EXPECT_LT(found[0].atMs - started, 3000u);
    // 400 requests with a pause after every 50th make 8 pauses of 30 ms, which is 240 ms on top of
    // the window.
    EXPECT_GT(found[1].atMs - started, 3000u + 240u);
    const auto first = devices[0]->unicastSequences();
    const auto last = devices[1]->unicastSequences();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(first[0], last[0]);
}

// The device answers each request twice, and the search makes two passes. Without the filter that
// gives 2 reports, not 4, since the extra answer of a pass is not read. With the filter the second
// run adds only 1, which makes 3. No device runs at the range's second address.
TEST_F(UnicastSearcherTest, ReadsOneAnswerPerAddressAndPassAndFiltersRepeats)
{
    startDevices({identity("127.0.12.1", "TWICE")}, 2);
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.12.1", "127.0.12.2"));
    search.setSearchPort(kTestPort);
    search.setDeviceSearcherListener(&listener);
    search.setSearchCount(2);

    search.setDeviceFilterFlag(false);
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(driveToEnd());
    EXPECT_EQ(listener.count(), 2u) << "one report per pass without the filter";
    EXPECT_EQ(devices[0]->unicastRequests(), 2u);

    search.setDeviceFilterFlag(true);
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(driveToEnd());
    EXPECT_EQ(listener.count(), 3u) << "the second pass repeats the first one's answer";
}

TEST_F(UnicastSearcherTest, IgnoresOtherCommandsAndAnswersWithoutSummary)
{
    startDevices({identity("127.0.13.1", "OTHER")}, 1, 30540, true);
    startDevices({identity("127.0.13.2", "EMPTY")}, 1, 30542, false);
    startDevices({identity("127.0.13.3", "GOOD")});
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.13.1", "127.0.13.3"));
    search.setSearchPort(kTestPort);
    search.setDeviceSearcherListener(&listener);
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(driveToEnd());
    const std::vector<Found> found = listener.all();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].record.deviceId, "GOOD");
    // The request counts prove that both devices were asked, so their absence from the reports
    // comes from their answers.
    EXPECT_EQ(devices[0]->unicastRequests(), 1u);
    EXPECT_EQ(devices[1]->unicastRequests(), 1u);
}

// The range has 512 addresses, enough to reach the pause after the 50th request. Nothing moves the
// clock, so the search stays asleep there, in the middle of sending, until the test stops it.
TEST_F(UnicastSearcherTest, StopWhileSendingClosesEverySocket)
{
    const size_t before = openDescriptors();
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.14.0", "127.0.15.255"));
    search.setSearchPort(kTestPort);
    search.setSearchCount(-1);
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(clock.waitForSleepers(1, 5000)) << "the first pause after 50 requests";
    // A second start is refused with -11 while the first search is still running.
    EXPECT_EQ(search.startSearch(), -11);
    clock.setAutoAdvance(true);
    search.stopSearch();
    EXPECT_FALSE(search.isRunning());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(UnicastSearcher, RefusesABadRangeWithAReason)
{
    UnicastSearcher searcher;
    EXPECT_FALSE(searcher.addSearchDeviceIPRange("10.0.0.9", "10.0.0.1"));
    EXPECT_EQ(searcher.getLastRangeError(),
              "The last address 10.0.0.1 of the range lies below its first address 10.0.0.9.");
    EXPECT_FALSE(searcher.addSearchDeviceIPRange("10.0.0.0", "10.2.0.0"));
    EXPECT_NE(searcher.getLastRangeError().find("more than 65536"), std::string::npos);
    // Equal ends are a valid range of one address, and a range that is accepted clears the
    // previous error text.
    EXPECT_TRUE(searcher.addSearchDeviceIPRange("10.0.0.1", "10.0.0.1"));
    EXPECT_EQ(searcher.getLastRangeError(), "");
}

// Having nothing to ask is no error: start gives 0, and stop may still be called afterwards.
TEST(UnicastSearcher, StartWithoutRangesEndsAtOnce)
{
    UnicastSearcher searcher;
    EXPECT_EQ(searcher.start(), 0);
    searcher.stop();
}

// A listener that holds the search thread inside its call until released.
class HoldingListener : public IDeviceSearcherListener {
public:
    void onDeviceFound(const SearchDeviceInfo&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The wait gives up the mutex, so waitEntered and release can take it meanwhile. The 10 s
        // bound lets the search thread go on even if release is never called.
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

// The listener is replaced from a second thread, so that a call that blocks shows as a failed
// check and does not hang the test.
TEST_F(UnicastSearcherTest, ASlowListenerDoesNotHoldUpItsReplacement)
{
    startDevices({identity("127.0.14.1", "SLOW")});
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.14.1", "127.0.14.1"));
    search.setSearchPort(kTestPort);
    HoldingListener slow;
    search.setDeviceSearcherListener(&slow);
    clock.setAutoAdvance(true);
    ASSERT_EQ(search.startSearch(), 0);
    ASSERT_TRUE(slow.waitEntered());
    // The dialog replaces the listener while the slow one still runs: the
    // call returns without waiting for it.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool replaced = false;
    std::thread replacer([&] {
        search.setDeviceSearcherListener(&listener);
        std::lock_guard<std::mutex> lock(doneMutex);
        replaced = true;
        doneChanged.notify_all();
    });
    bool returned = false;
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        // These 2 s are shorter than the 10 s the slow listener holds on, so a replacement that
        // waits for it is seen as not returned.
        returned = doneChanged.wait_for(lock, std::chrono::seconds(2), [&] { return replaced; });
    }
    // Released before the join: a replacer stuck behind the slow listener could otherwise not
    // finish until that listener's own time-out.
    slow.release();
    replacer.join();
    EXPECT_TRUE(returned) << "replacing the listener waited for the slow listener";
    // Stopped here and not left to the fixture, because slow is a local object and is gone before
    // the fixture's destructor runs.
    search.stopSearch();
    EXPECT_FALSE(search.isRunning());
}

}  // namespace
