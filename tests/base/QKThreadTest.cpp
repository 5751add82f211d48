/*
 * Tests starting, stopping and restarting threads, the GThread loop with its set-up, body and
 * tear-down callbacks, and the function wrapper that binds those callbacks. The GThread tests
 * install a FakeClock as the process clock, so idle periods and polling pass only when a test
 * advances it or turns on auto-advance. Probe supplies the callbacks and records their calls,
 * while reported failures are read back from the exception log. The running flag and the log paths
 * are shared by the whole process, so the fixture sets them before each of its tests and cleans up
 * afterwards.
 */
#include "base/QKThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/FileUtil.h"
#include "base/Logger.h"

namespace {

using std::chrono::milliseconds;

// Waits, at most `realMs` of real time, until `done()` holds.
template <class Pred>
bool eventually(Pred done, int realMs = 5000)
{
    // The limit uses real time, so it also works while the process clock is a manual one that
    // stands still.
    const auto end = std::chrono::steady_clock::now() + milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::string uniqueName(const char* what)
{
    // The process id separates parallel runs and the counter separates names within one run, as in
    // "idle-4711-3", so a log search by name meets only its own thread.
    static std::atomic<int> counter{0};
    return std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line of the thread exception log (or its rotated copy) that contains `text`.
std::string exceptionLogLine(const std::string& text)
{
    const std::string base = threadExceptionLogPath();
    // The current file is searched first, then the rotated copy, because a rotation after the
    // write moves the line there.
    for (const std::string& path : {base, base + ".1"}) {
        const std::string all = readFile(path);
        const size_t at = all.find(text);
        if (at == std::string::npos)
            continue;
        // Widens the match to its whole line. Without an earlier newline the line starts at 0;
        // without a later one find() gives npos, and the resulting huge length makes substr run to
        // the end of the text.
        const size_t begin = all.rfind('\n', at) == std::string::npos ? 0 : all.rfind('\n', at) + 1;
        return all.substr(begin, all.find('\n', at) - begin);
    }
    return "";
}

// Set-up, body and tear-down of a GThread under test.
class Probe {
public:
    // The tests set these plain fields before start() and leave them alone afterwards, which is
    // why they need no lock. The counters below change while threads run and are therefore atomic.
    int setupResult = 0;
    int bodyResult = 0;
    int teardownResult = 0;
    const char* bodyThrows = nullptr;
    const char* teardownThrows = nullptr;

    std::atomic<int> setups{0};
    std::atomic<int> bodies{0};
    std::atomic<int> teardowns{0};
    // Log lines name a thread by its id, so the body's id is kept for building the expected text.
    std::atomic<int> bodyThread{0};

    int setup()
    {
        ++setups;
        return setupResult;
    }
    int body()
    {
        bodyThread = int(currentThreadId());
        {
            std::unique_lock<std::mutex> lock(m_);
            bodyTimes_.push_back(clockNowMs());
            ++bodies;
            // When hold_ is false the wait below returns without giving up the lock, and inBody_
            // is false again before anyone can look. waitInBody() can therefore see true only for
            // a body stopped by hold().
            inBody_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return !hold_; });
            inBody_ = false;
        }
        if (bodyThrows)
            throw std::runtime_error(bodyThrows);
        return bodyResult;
    }
    int teardown()
    {
        ++teardowns;
        if (teardownThrows)
            throw std::runtime_error(teardownThrows);
        return teardownResult;
    }

    // The caller owns the new GThread. Its callbacks point to this Probe, so the probe has to
    // outlive the thread; tests declare it first, which destroys it last.
    GThread* make(const std::string& name)
    {
        return new GThread(function<int>(&Probe::body, this), name, function<int>(&Probe::setup, this),
                           function<int>(&Probe::teardown, this));
    }

    // Bodies block until release() while held.
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_);
        hold_ = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_);
        hold_ = false;
        cv_.notify_all();
    }
    bool waitInBody()
    {
        std::unique_lock<std::mutex> lock(m_);
        // The time limit turns a body that is never entered into a failed assertion instead of a
        // hanging test.
        return cv_.wait_for(lock, milliseconds(5000), [&] { return inBody_; });
    }
    std::vector<uint64_t> bodyTimes()
    {
        std::lock_guard<std::mutex> lock(m_);
        return bodyTimes_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool hold_ = false;
    bool inBody_ = false;
    std::vector<uint64_t> bodyTimes_;
};

// Lets every sleeper of a manual clock go when a test leaves its body early
// (a failed assertion), so that the threads' destructors can end them.
class ReleaseClockAtExit {
public:
    explicit ReleaseClockAtExit(FakeClock& clock) : clock_(clock) {}
    ~ReleaseClockAtExit() { clock_.setAutoAdvance(true); }

private:
    FakeClock& clock_;
};

class GThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Files of this test process alone, so that parallel test runs do not
        // rotate each other's lines away.
        const std::string stem = programDirectory() + "GThreadTest." + std::to_string(::getpid());
        setStopLogPath(stem + ".stop.log");
        setThreadExceptionLogPath(stem + ".ThreadException.log");
        setSystemRunningFlag(true, "test start");
    }
    void TearDown() override
    {
        // A callback that throws leaves the flag cleared, and that must not carry over to tests
        // outside this fixture.
        if (!getSystemRunningFlag())
            setSystemRunningFlag(true, "test end");
        for (const std::string& path : {getStopLogPath(), threadExceptionLogPath()}) {
            std::remove(path.c_str());
            std::remove((path + ".1").c_str());
        }
        // Drops this test's own path, since ThreadExceptionLogTest expects the log in the program
        // folder.
        setThreadExceptionLogPath("");
    }

    // Advances the manual clock in `stepMs` steps until `done()` holds.
    template <class Pred>
    bool driveClockUntil(Pred done, uint64_t stepMs, int maxSteps = 2000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            // Gives a thread the chance to reach its sleep before the clock moves, or the step
            // would pass with nobody waiting for it. The result is ignored because the thread may
            // be busy or already gone.
            clock_.waitForSleepers(1, 50);
            clock_.advance(stepMs);
        }
        // The last step may have made the condition true, so it is tested once more.
        return done();
    }

    // The clock is declared before the object that installs it, so it is constructed first and is
    // still alive when the installation is undone.
    FakeClock clock_;
    ScopedProcessClock useClock_{&clock_};
};

// A QKThread whose run() waits for its own stop flag.
class WaitingThread : public QKThread {
public:
    ~WaitingThread() override { requestStop(); }
    void requestStop()
    {
        // The flag changes under the mutex run() waits with, so the notification cannot slip in
        // between its test of the predicate and its sleep.
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        cv_.notify_all();
    }
    std::atomic<uint32_t> seenId{0};
    bool endAtOnce = false;

protected:
    int run() override
    {
        releaseStartedGate();
        seenId = currentThreadId();
        std::unique_lock<std::mutex> lock(m_);
        // With endAtOnce set before start() the predicate holds at the first test, and run()
        // returns without any notification.
        cv_.wait(lock, [&] { return stop_ || endAtOnce; });
        return 42;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
};

}  // namespace

TEST(QKThreadTest, StartsOnceAndStopsThroughItsOwnFlag)
{
    FakeClock clock;
    clock.setAutoAdvance(true);
    ScopedProcessClock use(&clock);
    WaitingThread t;
    EXPECT_EQ(0, t.start());
    EXPECT_TRUE(t.isRunning());
    EXPECT_EQ(QKThread::kAlreadyRunning, t.start());
    t.requestStop();
    const int r = t.waitForExit();
    // Both codes are right: run() may or may not have returned already when waitForExit() looks,
    // and a thread found ended gives kNotRunning.
    EXPECT_TRUE(r == 0 || r == QKThread::kNotRunning) << r;
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(42, t.exitCode());
    EXPECT_EQ(t.seenId.load(), t.threadId());
    EXPECT_EQ(QKThread::kNotRunning, t.join());
}

TEST(QKThreadTest, JoinOfThreadThatEndedByItselfReportsNotRunningAndItCanRestart)
{
    WaitingThread t;
    t.endAtOnce = true;
    ASSERT_EQ(0, t.start());
    // The thread must have ended by itself first; joining it while it still ran would not reach
    // the case under test.
    ASSERT_TRUE(eventually([&] { return !t.isRunning(); }));
    EXPECT_EQ(QKThread::kNotRunning, t.join());
    EXPECT_EQ(0, t.start());  // runs again
    ASSERT_TRUE(eventually([&] { return !t.isRunning(); }));
    EXPECT_EQ(42, t.exitCode());
}

TEST(QKThreadTest, NameIsKept)
{
    class Named : public QKThread {
    public:
        Named() : QKThread("worker") {}

    protected:
        int run() override
        {
            releaseStartedGate();
            return 0;
        }
    } t;
    // The thread is not started, so the name must come from the constructor alone.
    EXPECT_EQ("worker", t.name());
}

TEST_F(GThreadTest, BodyReturningNonZeroRunsOnceAndTeardownStillRuns)
{
    clock_.setAutoAdvance(true);
    Probe probe;
    probe.bodyResult = 1;
    SafePointer<GThread> t(probe.make(uniqueName("once")));
    EXPECT_TRUE(t->start());
    t->join();
    EXPECT_EQ(1, probe.bodies);
    EXPECT_EQ(1, t->lastResult());
    EXPECT_EQ(GThreadInfo::kStopped, t->state());
    // The loop ended by itself after the non-zero result, yet stop() still has the tear-down to
    // run that belongs to the earlier set-up.
    EXPECT_TRUE(t->stop());
    EXPECT_EQ(1, probe.setups);
    EXPECT_EQ(1, probe.teardowns);
    EXPECT_TRUE(t->stop());  // set-up not attempted since: no second tear-down
    EXPECT_EQ(1, probe.teardowns);
}

TEST_F(GThreadTest, StartOnRunningThreadDoesNotRunSetupAgain)
{
    clock_.setAutoAdvance(true);
    Probe probe;
    // The body returns 0 and would be called again and again; holding it keeps the thread inside
    // one call while start() is repeated.
    probe.hold();
    SafePointer<GThread> t(probe.make(uniqueName("twice")));
    ASSERT_TRUE(t->start());
    ASSERT_TRUE(probe.waitInBody());
    EXPECT_EQ(GThreadInfo::kRunning, t->state());
    EXPECT_TRUE(t->start());
    EXPECT_EQ(1, probe.setups);
    // stop() cannot finish while the body is held, so it runs on its own thread and leaves this
    // one free to release the probe.
    std::thread stopper([&] { EXPECT_TRUE(t->stop()); });
    probe.release();
    stopper.join();
    EXPECT_EQ(1, probe.teardowns);
    EXPECT_FALSE(t->isRunning());
}

TEST_F(GThreadTest, IdleSecondsSpaceBodyCallsAndStopEndsWithinASecond)
{
    Probe probe;
    SafePointer<GThread> t(probe.make(uniqueName("idle")));
    // Declared after t and so destroyed before it: the clock already runs freely when the thread's
    // destructor needs sleepers to wake.
    ReleaseClockAtExit release(clock_);
    t->setIdleSeconds(5);
    ASSERT_TRUE(t->start());
    // Five idle seconds are slept as five cycles of one second. In each round the thread has begun
    // that many sleeps and is still asleep, so one step of 1000 ms ends just that cycle. After the
    // fifth step the clock stands at 5000 and the body runs again.
    for (uint64_t second = 1; second <= 5; ++second) {
        ASSERT_TRUE(clock_.waitForSleepsBegun(second));
        ASSERT_TRUE(clock_.waitForSleepers(1));
        EXPECT_EQ(1, probe.bodies) << "after " << second - 1 << " idle seconds";
        clock_.advance(1000);
    }
    ASSERT_TRUE(clock_.waitForSleepsBegun(6));  // the first idle cycle after the second body call
    EXPECT_EQ(2, probe.bodies);
    EXPECT_EQ((std::vector<uint64_t>{0, 5000}), probe.bodyTimes());

    // stop() itself waits on the manual clock, so a direct call would block the only thread that
    // advances it.
    auto stopped = std::async(std::launch::async, [&] { return t->stop(); });
    ASSERT_TRUE(eventually([&] { return t->state() == GThreadInfo::kStopped; }));  // stop was asked
    // The loop sleeps in an idle cycle that ends one second after the last body
    // call and notices the stop request right after it.
    clock_.advance(1000);
    EXPECT_TRUE(eventually([&] { return !t->isRunning(); }));
    // stop() polls the thread every 10 ms of clock time.
    ASSERT_TRUE(
        driveClockUntil([&] { return stopped.wait_for(milliseconds(0)) == std::future_status::ready; }, 10));
    EXPECT_TRUE(stopped.get());
    // The stop request was noticed during the idle period, so no third body call took place.
    EXPECT_EQ(2, probe.bodies);
    EXPECT_EQ(1, probe.teardowns);
}

TEST_F(GThreadTest, FailedSetupIsLoggedAndTeardownStillRuns)
{
    clock_.setAutoAdvance(true);
    Probe probe;
    probe.setupResult = 7;
    const std::string name = uniqueName("setup");
    SafePointer<GThread> t(probe.make(name));
    EXPECT_FALSE(t->start());
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(0, probe.bodies);
    const std::string line = exceptionLogLine("thread(" + name + ",");
    // The expected id is that of the test's own thread, because set-up runs in the caller of
    // start() and not on a new thread.
    const std::string tail = "[ThreadException] thread(" + name + "," +
                             std::to_string(int(currentThreadId())) + ") setup failed. result= 7";
    // The size is asserted first because the subtraction below would wrap around for a shorter
    // line, such as the empty one returned when nothing was found. Only the end is compared, which
    // leaves open what the logger puts in front.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    EXPECT_TRUE(t->stop());
    EXPECT_EQ(1, probe.teardowns);
    // A failing result leaves the process-wide flag set; an exception in set-up clears it, as the
    // next test shows.
    EXPECT_TRUE(getSystemRunningFlag());
}

TEST_F(GThreadTest, SetupExceptionIsLoggedAndClearsTheRunningFlag)
{
    clock_.setAutoAdvance(true);
    class Throwing {
    public:
        int fail() { throw std::runtime_error("no device"); }
        int ok() { return 0; }
    } target;
    const std::string name = uniqueName("setupthrow");
    GThread t(function<int>(&Throwing::ok, &target), name, function<int>(&Throwing::fail, &target),
              function<int>(&Throwing::ok, &target));
    // Auto-advance makes the clock jump over each sleep, so the difference measured below is the
    // sleep asked for, with no real delay.
    const uint64_t before = clock_.nowMs();
    EXPECT_FALSE(t.start());
    EXPECT_EQ(1000u, clock_.nowMs() - before);  // one second passes before the flag falls
    EXPECT_FALSE(getSystemRunningFlag());
    EXPECT_NE("", exceptionLogLine("thread(" + name + "," + std::to_string(int(currentThreadId())) +
                                   ") setup exception,massage[no device]"));
}

TEST_F(GThreadTest, TeardownFailuresMakeStopFail)
{
    clock_.setAutoAdvance(true);
    {
        Probe probe;
        // A non-zero body result ends the loop early, so the result of stop() depends on the
        // tear-down.
        probe.bodyResult = 1;
        probe.teardownResult = 3;
        const std::string name = uniqueName("teardown");
        SafePointer<GThread> t(probe.make(name));
        ASSERT_TRUE(t->start());
        EXPECT_FALSE(t->stop());
        // The line carries the GThread's own id, although stop() is called from the test's thread.
        EXPECT_NE("", exceptionLogLine("thread(" + name + "," + std::to_string(t->threadId()) +
                                       ") teardown failed,result=3"));
        EXPECT_TRUE(getSystemRunningFlag());
    }
    {
        Probe probe;
        probe.bodyResult = 1;
        probe.teardownThrows = "cannot close";
        const std::string name = uniqueName("teardownthrow");
        SafePointer<GThread> t(probe.make(name));
        ASSERT_TRUE(t->start());
        EXPECT_FALSE(t->stop());
        EXPECT_NE("", exceptionLogLine("thread(" + name + "," + std::to_string(t->threadId()) +
                                       ") teardown exception,massage[cannot close]"));
        // The flag was still set at the end of the first block, so it was the exception that
        // cleared it.
        EXPECT_FALSE(getSystemRunningFlag());
    }
}

TEST_F(GThreadTest, BodyExceptionEndsItsLoopAndEveryOtherGThread)
{
    Probe steady;
    Probe failing;
    failing.bodyThrows = "boom";
    const std::string failingName = uniqueName("failing");
    SafePointer<GThread> other(steady.make(uniqueName("steady")));
    SafePointer<GThread> thrower(failing.make(failingName));
    ReleaseClockAtExit release(clock_);
    other->setIdleSeconds(1);
    ASSERT_TRUE(other->start());
    // Once one sleeper is there, the steady thread has made its first body call and is idling. The
    // second sleeper awaited below must then be the failing thread.
    ASSERT_TRUE(clock_.waitForSleepers(1));
    ASSERT_TRUE(thrower->start());
    ASSERT_TRUE(clock_.waitForSleepers(2));  // the failing thread waits a second before clearing the flag
    // Nobody has advanced the clock, so the failing thread is still in its one-second wait and the
    // flag cannot have fallen yet.
    EXPECT_TRUE(getSystemRunningFlag());
    // Each step ends the failing thread's wait or one idle cycle of the steady thread, which
    // leaves its loop once it sees the cleared flag.
    ASSERT_TRUE(driveClockUntil([&] { return !thrower->isRunning() && !other->isRunning(); }, 1000));
    EXPECT_FALSE(getSystemRunningFlag());
    EXPECT_EQ(GThreadInfo::kStopped, thrower->state());
    EXPECT_EQ(GThreadInfo::kStopped, other->state());
    EXPECT_EQ(1, failing.bodies);
    EXPECT_NE("", exceptionLogLine("thread(" + failingName + "," + std::to_string(failing.bodyThread) +
                                   ") running exception,message[boom]"));
    EXPECT_TRUE(other->stop());
    EXPECT_TRUE(thrower->stop());
}

TEST_F(GThreadTest, DestroyingRunningThreadLogsForceStopAndWaitsForBody)
{
    clock_.setAutoAdvance(true);
    Probe probe;
    probe.hold();
    const std::string name = uniqueName("force");
    SafePointer<GThread> t(probe.make(name));
    ASSERT_TRUE(t->start());
    ASSERT_TRUE(probe.waitInBody());
    const std::string expected =
        "[ThreadException] force stop thread(" + name + "," + std::to_string(probe.bodyThread) + ")";
    // Moves the owning pointer into a local of another thread, whose end destroys the GThread
    // there. This thread stays free to watch the log and to keep the body held meanwhile.
    auto destroyed = std::async(std::launch::async, [&] { SafePointer<GThread> last(std::move(t)); });
    ASSERT_TRUE(eventually([&] { return exceptionLogLine(expected) != ""; }));
    EXPECT_NE(std::future_status::ready, destroyed.wait_for(milliseconds(0)));  // the body still runs
    probe.release();
    destroyed.get();
    // Destruction also ran the tear-down, although stop() was not called by the test.
    EXPECT_EQ(1, probe.teardowns);
}

TEST(ThreadExceptionLogTest, LiesInTheProgramFolder)
{
    EXPECT_EQ(programDirectory() + "ThreadException.log", threadExceptionLogPath());
}

TEST(FunctionTest, BoundMemberIsCalledEachTimeAndCopiesShareTheTarget)
{
    struct Counter {
        int calls = 0;
        int next() { return ++calls; }
    } counter;
    // Only the change from this figure is checked, because other pointers may be registered at the
    // time.
    const size_t before = SafePointerRegistry::instance().usedCount();
    {
        function<int> f(&Counter::next, &counter);
        EXPECT_EQ(1, f());
        EXPECT_EQ(2, f());
        // The copy shares the bound target instead of making a second one: its record counts two
        // holders, the registry grows by one entry, and g goes on with 3 where f stopped at 2.
        function<int> g(f);
        EXPECT_EQ(f.target().get(), g.target().get());
        EXPECT_EQ(2, f.target().record()->count());
        EXPECT_EQ(3, g());
        EXPECT_EQ(before + 1, SafePointerRegistry::instance().usedCount());
    }
    EXPECT_EQ(before, SafePointerRegistry::instance().usedCount());  // the last copy deleted the target
}

namespace {
// Keeps its value for the life of the process. The expected 1 and 2 rely on PlainFunctionIsCalled
// being the one test that calls plainFunction; another caller would shift them.
int plainCalls = 0;
int plainFunction()
{
    return ++plainCalls;
}
}  // namespace

TEST(FunctionTest, PlainFunctionIsCalled)
{
    function<int> f(&plainFunction);
    EXPECT_EQ(1, f());
    EXPECT_EQ(2, f());
}
