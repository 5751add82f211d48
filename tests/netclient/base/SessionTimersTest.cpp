/*
 * Checks the timer arithmetic of a session server with times passed in as plain numbers, so no
 * test sleeps or reads a clock. One test walks a Plan through successive passes, arming it and
 * then asking how long the thread may block. The other two check single decisions, whether a
 * period has elapsed and what a sweep does with one session, including where the 32-bit
 * millisecond counter wraps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "netclient/base/SessionTimers.h"

namespace {

using sessiontimers::Holding;
using sessiontimers::Plan;

// One pass of a receive thread: what the server holds at `now`, and how long
// it may then block (-1: until a datagram or a wake).
struct Pass {
    uint32_t now;
    Holding holding;
    int waitMs;
};

struct Schedule {
    const char* name;
    uint32_t resendIntervalMs;
    std::vector<Pass> passes;
};

TEST(SessionTimersTest, WaitFollowsWhatTheServerHolds)
{
    const Holding none{};
    const Holding sessions{true, false, 0};
    // The expected waits are the nearest deadline minus now. Sessions first seen at 7000 are due
    // at 37000, so 29000 remain at 8000; fragments queued at 1000 with a 500 ms interval are due
    // at 1500, so 300 remain at 1200. A deadline already passed gives 0, not a negative number,
    // which would mean blocking for good.
    const std::vector<Schedule> schedules = {
        {"nothing held: block for good however long", 500, {{0, none, -1}, {4000000000u, none, -1}}},
        {"sessions arm the keep-alive sweep a full period after they appear",
         500,
         {{100, none, -1}, {7000, sessions, 30000}, {8000, sessions, 29000}, {37000, sessions, 0}}},
        {"sessions gone: disarmed, and a new one starts a new period",
         500,
         {{0, sessions, 30000}, {10000, none, -1}, {50000, sessions, 30000}}},
        {"queued fragments arm the re-send from when they were queued",
         500,
         {{0, none, -1}, {1200, Holding{true, true, 1000}, 300}, {1499, Holding{true, true, 1000}, 1}}},
        {"a wake long after the queueing re-sends at once, never later",
         500,
         {{0, none, -1}, {9000, Holding{true, true, 1000}, 0}}},
        {"a queue first seen late but just filled waits the whole interval",
         250,
         {{0, sessions, 30000}, {20000, Holding{true, true, 20000}, 250}}},
        {"queue emptied: back to the keep-alive deadline",
         500,
         {{0, Holding{true, true, 0}, 500}, {600, sessions, 29400}}},
        {"a counter that wrapped while idle still arms from now",
         500,
         {{4294967000u, none, -1}, {200, sessions, 30000}, {20200, sessions, 10000}}},
    };
    for (const Schedule& s : schedules) {
        SCOPED_TRACE(s.name);
        // A fresh plan for each schedule, kept across its passes: the deadlines armed in one pass
        // are what the next pass is measured against.
        Plan plan;
        for (const Pass& p : s.passes) {
            // Arm comes first, so that the wait already reflects what is held in this pass.
            sessiontimers::Arm(plan, p.holding, p.now);
            EXPECT_EQ(sessiontimers::WaitMs(plan, p.now, s.resendIntervalMs), p.waitMs) << "at " << p.now;
        }
    }
}

TEST(SessionTimersTest, DueAcrossTheCounterWrap)
{
    // Elapsed time is the unsigned difference: 100 - 4294967196 is 200 modulo 2^32, short of 500.
    // By the same rule a last time one tick ahead of now looks like a huge gap, and so counts as
    // due.
    struct Case {
        uint32_t now, last, period;
        bool due;
    } cases[] = {
        {29999, 0, 30000, false},
        {30000, 0, 30000, true},
        {100, 4294967196u, 500, false},  // 200 ms across the wrap
        {400, 4294967196u, 500, true},   // 500 ms across the wrap
        {0, 1, 30000, true},             // a tick behind: never held back
        {0x80000000u, 0, 30000, true},   // half the range away
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessiontimers::Due(c.now, c.last, c.period), c.due) << c.now << " " << c.last;
}

TEST(SessionTimersTest, SweepEndsEverySilentSessionAndKeepsActiveOnesAlive)
{
    using sessiontimers::SweepStep;
    // The two limits differ at their edge: silence must exceed 60000 ms to end a session, while a
    // keep-alive goes out at exactly 15000 ms. Across the wrap, 61000 - 4294967000 is 61296, which
    // ends the session; a lastHeard ahead of now must not be taken for such a long silence.
    struct Case {
        const char* name;
        uint32_t now, lastHeard, lastKeepAlive;
        bool active;
        SweepStep step;
    } cases[] = {
        {"inactive, heard just now", 30000, 30000, 0, false, SweepStep::keep},
        {"inactive, silent 60 s: not yet", 60000, 0, 0, false, SweepStep::keep},
        {"inactive, silent just over 60 s", 60001, 0, 0, false, SweepStep::end},
        {"inactive, silent 90 s", 90000, 0, 0, false, SweepStep::end},
        {"inactive gets no keep-alive", 30000, 20000, 0, false, SweepStep::keep},
        {"active, silent just over 60 s", 60001, 0, 60000, true, SweepStep::end},
        {"active, keep-alive 15 s ago", 30000, 20000, 15000, true, SweepStep::keepAlive},
        {"active, keep-alive just under 15 s ago", 30000, 20000, 15001, true, SweepStep::keep},
        {"ending comes before a keep-alive", 90000, 0, 0, true, SweepStep::end},
        {"silence across the counter wrap", 61000, 4294967000u, 61000, false, SweepStep::end},
        {"heard across the counter wrap", 1000, 4294967000u, 1000, false, SweepStep::keep},
        {"heard after now counts as just heard", 1000, 5000, 1000, false, SweepStep::keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sessiontimers::SweepSession(c.now, c.lastHeard, c.lastKeepAlive, c.active), c.step);
    }
}

}  // namespace
