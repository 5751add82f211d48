/*
 * Checks the system clock, the fake clock that tests move by hand, and the time functions that
 * read whichever clock is installed for the process. Fake time stands still until a test advances
 * it or, with auto-advance on, until a sleep or timed wait moves it. A relative sleep takes its
 * deadline from the moment it begins, so a test must see the sleeper blocked before it moves the
 * time.
 */
#include "base/Clock.h"
#include "base/TimeFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

TEST(ClockTest, SystemClockNeverGoesBack)
{
    SystemClock clock;
    uint64_t a = clock.nowMs();
    uint64_t b = clock.nowMs();
    EXPECT_LE(a, b);
}

TEST(ClockTest, ProcessClockIsSystemClockUnlessReplaced)
{
    // Declared outside the block, so it is still there to compare with after the replacement has
    // ended.
    FakeClock fake(777);
    {
        ScopedProcessClock use(&fake);
        EXPECT_EQ(&fake, &processClock());
        EXPECT_EQ(777u, clockNowMs());
    }
    EXPECT_NE(&fake, &processClock());
}

TEST(ClockTest, FakeSleepEndsOnlyWhenTimeReachesItsDeadline)
{
    FakeClock clock(1000);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.sleepMs(5000);
        woke = true;
    });
    // Without this wait the time could move first; the sleep would then end later than 6000 and
    // the join would hang.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(4999);
    EXPECT_EQ(1u, clock.sleepers());  // still blocked: one millisecond short
    EXPECT_FALSE(woke);
    clock.advance(1);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(6000u, clock.nowMs());
    EXPECT_EQ(0u, clock.sleepers());
}

TEST(ClockTest, AutoAdvanceMovesTimeBySleepsAndReleasesSleepers)
{
    FakeClock clock;
    std::thread sleeper([&] { clock.sleepMs(60000); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Switching this on must also free a sleeper that is already blocked, taking the time to its
    // deadline.
    clock.setAutoAdvance(true);
    sleeper.join();
    EXPECT_EQ(60000u, clock.nowMs());
    clock.sleepMs(250);  // returns at once on this thread
    EXPECT_EQ(60250u, clock.nowMs());
    EXPECT_EQ(2u, clock.sleepsBegun());
}

TEST(ClockTest, FakeTimedWaitEndsByConditionOrByDeadline)
{
    FakeClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_FALSE(clock.waitUntil(lock, cv, 10000, [&] { return ready; }));
    });
    // The deadline is an absolute time, so it does not matter whether the waiter is already
    // blocked.
    clock.advance(10000);
    waiter.join();

    std::thread setter([&] {
        std::lock_guard<std::mutex> lock(m);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    // Fake time stays at 10000, short of 20000, so only the condition can end this wait.
    EXPECT_TRUE(clock.waitUntil(lock, cv, 20000, [&] { return ready; }));
    lock.unlock();
    setter.join();
    EXPECT_EQ(10000u, clock.nowMs());
}

TEST(ClockTest, AutoAdvanceTimedWaitReachesDeadlineAtOnce)
{
    FakeClock clock(5);
    clock.setAutoAdvance(true);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(clock.waitUntil(lock, cv, 3000, [] { return false; }));
    // The time lands on 3000 itself, not on 5 + 3000.
    EXPECT_EQ(3000u, clock.nowMs());
}

TEST(TimeFunctionsTest, TimeValueClampsNegativeParts)
{
    struct Case {
        int sec, usec, wantSec, wantUsec;
    } cases[] = {{-5, 30, 0, 30}, {3, -1, 3, 0}, {0, 0, 0, 0}, {7, 999999, 7, 999999}};
    for (const Case& c : cases) {
        // Each part is clamped alone: -5 seconds become 0 while the 30 microseconds stay.
        TimeValue v(c.sec, c.usec);
        EXPECT_EQ(c.wantSec, v.seconds());
        EXPECT_EQ(c.wantUsec, v.microseconds());
    }
    EXPECT_EQ(TimeValue(0, 0), TimeValue());
}

TEST(TimeFunctionsTest, TickTimeSplitsUpTimeIntoSecondsAndMicroseconds)
{
    FakeClock clock;
    ScopedProcessClock use(&clock);
    struct Case {
        uint64_t ms;
        TimeValue want;
    } cases[] = {{0, {0, 0}},
                 {999, {0, 999000}},
                 {1001, {1, 1000}},
                 {1500, {1, 500000}},
                 // Past the 32-bit millisecond wrap (49.7 days) the seconds keep counting.
                 {uint64_t(5000000000), {5000000, 0}}};
    for (const Case& c : cases) {  // in rising order: the clock never goes back
        clock.advanceTo(c.ms);
        EXPECT_EQ(c.want, getTickTime()) << c.ms;
    }
}

TEST(TimeFunctionsTest, SleepForUsesWholeMillisecondsOnTheProcessClock)
{
    FakeClock clock;
    ScopedProcessClock use(&clock);
    clock.setAutoAdvance(true);
    // 2 seconds and 1500 microseconds make 2001 whole milliseconds; the other 500 microseconds are
    // dropped. The 999 below therefore move nothing.
    sleepFor(TimeValue(2, 1500));
    EXPECT_EQ(2001u, clock.nowMs());
    sleepFor(TimeValue(0, 999));
    EXPECT_EQ(2001u, clock.nowMs());
}
