/*
 * Feeds the accept gate's state functions with chosen errors and millisecond times, so no socket,
 * thread or clock takes part. One State is carried through a run of outcomes: a failure may start
 * a pause, a success or a resume ends it, and a shortage that was reported stays unreported until
 * an accept succeeds. A second test follows the time left of a single pause.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "netclient/base/AcceptGate.h"

namespace {

using acceptgate::kAcceptPauseMs;

// A run of accept outcomes at given times, and what the accept thread
// decides after each: whether it pauses, sheds a queued peer, reports to
// its owner, and how long it then waits without the listening socket.
TEST(AcceptGate, ShortagesPauseAndReportOnceUntilAnAcceptSucceeds)
{
    enum Event { kFail, kAccepted, kClosed };
    struct Step {
        const char* what;
        Event event;
        int error;
        uint64_t at;
        bool pause, shed, report;
        uint64_t waitAtSameTime;  // PauseLeftMs at `at` afterwards
    };
    const Step steps[] = {
        {"a peer left before it was taken", kFail, ECONNABORTED, 0, false, false, false, 0},
        {"interrupted", kFail, EINTR, 0, false, false, false, 0},
        {"out of descriptors", kFail, EMFILE, 1000, true, true, true, kAcceptPauseMs},
        {"again after the pause: no second report", kFail, EMFILE, 1100, true, true, false, kAcceptPauseMs},
        {"the system's table is full", kFail, ENFILE, 1200, true, true, false, kAcceptPauseMs},
        {"a close ends the pause", kClosed, 0, 1250, false, false, false, 0},
        {"no buffer memory: nothing to shed", kFail, ENOBUFS, 1260, true, false, false, kAcceptPauseMs},
        {"no memory", kFail, ENOMEM, 1400, true, false, false, kAcceptPauseMs},
        {"an accept brings a socket", kAccepted, 0, 1500, false, false, false, 0},
        {"a new shortage is reported again", kFail, EMFILE, 2000, true, true, true, kAcceptPauseMs},
    };
    // One state serves all rows, so their order matters: the shortages from 1100 to 1400 go
    // unreported because the one at 1000 was reported and no accept succeeded in between. The
    // close at 1250 ends the pause but does not bring the report back.
    acceptgate::State state;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A fresh decision for each row: success and resume put nothing into it, so their rows
        // expect the default of no pause, no shed and no report.
        acceptgate::Decision decision;
        if (step.event == kFail)
            decision = acceptgate::AfterFailure(state, step.error, step.at);
        else if (step.event == kAccepted)
            acceptgate::AfterSuccess(state);
        else
            acceptgate::Resume(state);
        EXPECT_EQ(decision.pause, step.pause);
        EXPECT_EQ(decision.shed, step.shed);
        EXPECT_EQ(decision.report, step.report);
        EXPECT_EQ(acceptgate::PauseLeftMs(state, step.at), step.waitAtSameTime);
    }
}

TEST(AcceptGate, APauseShrinksWithTimeAndEndsAtItsDeadline)
{
    acceptgate::State state;
    acceptgate::AfterFailure(state, EMFILE, 5000);
    // The deadline is 5000 + kAcceptPauseMs. Far beyond it, at 900000, the answer must still be 0
    // and not a wrapped unsigned difference.
    const struct {
        uint64_t at, left;
    } times[] = {{5000, kAcceptPauseMs},
                 {5001, kAcceptPauseMs - 1},
                 {5000 + kAcceptPauseMs - 1, 1},
                 {5000 + kAcceptPauseMs, 0},
                 {900000, 0}};
    for (const auto& t : times)
        EXPECT_EQ(acceptgate::PauseLeftMs(state, t.at), t.left) << t.at;
}

}  // namespace
