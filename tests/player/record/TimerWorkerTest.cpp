// The timer worker's tick rule as a table of literal times, and its period
// and pause rules on a stepping clock.
#include "player/TimerWorker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/player/record/FilePlaybackSupport.h"

namespace {

TEST(TimerTicks, EveryTickThatPassedCountsOnceAndTheGridStays)
{
    struct Case {
        uint64_t nextDue;
        uint64_t period;
        uint64_t now;
        bool due;
        uint64_t next;
    };
    const Case cases[] = {
        {1040, 40, 1039, false, 1040},  // before the tick
        {1040, 40, 1040, true, 1080},   // on it
        {1040, 40, 1079, true, 1080},   // late within the period
        {1040, 40, 1080, true, 1120},   // two ticks passed: one step, the grid goes on
        {1040, 40, 5000, true, 5000 + 40 - (5000 - 1040) % 40},
        {1032, 32, 1100, true, 1128},
        {1040, 0, 9999, false, 1040},  // no timer
        {1, 1, UINT64_MAX - 5, true, UINT64_MAX - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nextDue) + " +" + std::to_string(c.period) + " at " +
                     std::to_string(c.now));
        vidplay::TickPlan plan = vidplay::planTick(c.nextDue, c.period, c.now);
        EXPECT_EQ(plan.due, c.due);
        EXPECT_EQ(plan.nextDue, c.next);
    }
}

class CountingWorker final : public vidplay::TimerWorker {
public:
    ~CountingWorker() override { Stop(); }
    std::atomic<int> steps{0};

protected:
    void Step() override { ++steps; }
};

TEST(TimerWorkerTest, PeriodRules)
{
    playertest::SteppingClock clock{100};
    playertest::ScopedPlayClock installed{&clock};
    CountingWorker w;
    struct Case {
        float value;
        bool answer;
        float period;
    };
    const Case cases[] = {
        {40.0f, true, 40.0f},   {40.0f, true, 40.0f},   // equal: nothing changes, true
        {0.0f, false, 40.0f},   {-5.0f, false, 40.0f},  // not above 0: nothing changes
        {10.7f, true, 10.7f},   {0.5f, false, 0.5f},    // truncated to 0 ms: no timer
        {500.0f, true, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(w.SetPeriod(c.value), c.answer);
        EXPECT_EQ(w.Period(), c.period);
    }
}

TEST(TimerWorkerTest, StartsPausedStepsPerTickAndStopsCleanly)
{
    playertest::SteppingClock clock{100};
    playertest::ScopedPlayClock installed{&clock};
    CountingWorker w;
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(w.Paused());
    EXPECT_EQ(w.Period(), 40.0f);
    ASSERT_TRUE(fileplaytest::runUntil(w, clock, 1000));
    EXPECT_EQ(w.steps.load(), 0);
    EXPECT_EQ(w.NextDeadline(), vidplay::kNoDeadline);

    w.Resume();  // ticks passed while paused: one step at once
    ASSERT_TRUE(fileplaytest::settle(w, clock));
    EXPECT_EQ(w.steps.load(), 1);
    EXPECT_EQ(w.NextDeadline(), 1020u);  // the grid of the start at 100
    ASSERT_TRUE(fileplaytest::runUntil(w, clock, 1400));
    EXPECT_EQ(w.steps.load(), 1 + 10);

    // A new period starts its own grid from now.
    EXPECT_TRUE(w.SetPeriod(100.0f));
    ASSERT_TRUE(fileplaytest::settle(w, clock));
    EXPECT_EQ(w.NextDeadline(), 1500u);

    // Start while running only sets the period back to 40.
    EXPECT_TRUE(w.Start());
    EXPECT_EQ(w.Period(), 40.0f);
    EXPECT_FALSE(w.Paused());

    w.Stop();
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(w.Period(), 0.0f);
    w.Stop();                // twice is harmless
    ASSERT_TRUE(w.Start());  // and it starts again, paused
    EXPECT_TRUE(w.Paused());
}

}  // namespace
