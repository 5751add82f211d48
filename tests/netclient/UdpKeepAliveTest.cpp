/*
 * Checks the keep-alive timing of a UDP stream with tick values passed in as plain numbers, so no
 * socket or real clock is involved. One test takes single steps from a given state, one runs a
 * silent stream to its end, and one checks that an answer clears the count of unanswered
 * keep-alives. StepKeepAlive changes the state it is given, so each check after a step reads the
 * updated state.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "netclient/UdpKeepAlive.h"

using devlink::StepKeepAlive;
using devlink::UdpKeepAliveState;
using devlink::UdpKeepAliveStep;

namespace {

// Gives a step as a word, so that a failed comparison prints "send" rather than a number.
const char* Name(UdpKeepAliveStep step)
{
    switch (step) {
    case UdpKeepAliveStep::none: return "none";
    case UdpKeepAliveStep::send: return "send";
    case UdpKeepAliveStep::giveUp: return "giveUp";
    }
    return "?";
}

}  // namespace

TEST(UdpKeepAliveTest, StepAtLiteralTimes)
{
    struct Case {
        const char* name;
        uint32_t lastTick, missed, now;
        UdpKeepAliveStep step;
        uint32_t lastTickAfter, missedAfter;
        uint32_t waitAfterMs;  // KeepAliveWaitMs at now, after the step
    };
    // The wrap rows rely on unsigned subtraction: 0x00000F00 - 0xFFFFF000 is 0x1F00, or 7936 ms,
    // which leaves 64 of the 8000; at 0x00001000 it is 8192 ms, so a send is due.
    const Case cases[] = {
        {"just opened", 1000, 0, 1000, UdpKeepAliveStep::none, 1000, 0, 8000},
        {"7999 ms is not more than 7999", 1000, 0, 8999, UdpKeepAliveStep::none, 1000, 0, 1},
        {"8000 ms: the first keep-alive", 1000, 0, 9000, UdpKeepAliveStep::send, 9000, 1, 8000},
        {"long silence still sends one", 1000, 3, 900000, UdpKeepAliveStep::send, 900000, 4, 8000},
        {"the 16th unanswered keep-alive goes out", 0, 15, 8000, UdpKeepAliveStep::send, 8000, 16, 8000},
        {"after 16 unanswered the stream ends", 0, 16, 8000, UdpKeepAliveStep::giveUp, 8000, 16, 8000},
        {"not yet due after 16: nothing yet", 0, 16, 7999, UdpKeepAliveStep::none, 0, 16, 1},
        {"across the tick's wrap, not due", 0xFFFFF000u, 0, 0x00000F00u, UdpKeepAliveStep::none, 0xFFFFF000u,
         0, 64},
        {"across the tick's wrap, due", 0xFFFFF000u, 2, 0x00001000u, UdpKeepAliveStep::send, 0x00001000u, 3,
         8000},
    };
    for (const Case& c : cases) {
        UdpKeepAliveState state;
        state.lastTick = c.lastTick;
        state.missed = c.missed;
        const UdpKeepAliveStep step = StepKeepAlive(state, c.now);
        EXPECT_STREQ(Name(step), Name(c.step)) << c.name;
        EXPECT_EQ(state.lastTick, c.lastTickAfter) << c.name;
        EXPECT_EQ(state.missed, c.missedAfter) << c.name;
        EXPECT_EQ(devlink::KeepAliveWaitMs(state, c.now), c.waitAfterMs) << c.name;
    }
}

TEST(UdpKeepAliveTest, SilentDeviceGetsSixteenKeepAlivesEightSecondsApartThenTheStreamEnds)
{
    UdpKeepAliveState state;
    state.lastTick = 500;
    int sent = 0;
    // 0 means still running, and the loop stops once this is set.
    uint32_t endedAt = 0;
    // Every millisecond step up to 200 s, as a loop that wakes at each
    // deadline would see them.
    for (uint32_t now = 500; now < 200500 && endedAt == 0; now += devlink::KeepAliveWaitMs(state, now)) {
        switch (StepKeepAlive(state, now)) {
        case UdpKeepAliveStep::none: break;
        case UdpKeepAliveStep::send:
            ++sent;
            EXPECT_EQ(now, 500u + 8000u * uint32_t(sent)) << "keep-alive " << sent;
            break;
        case UdpKeepAliveStep::giveUp: endedAt = now; break;
        }
    }
    EXPECT_EQ(sent, 16);
    EXPECT_EQ(endedAt, 500u + 8000u * 17u);  // 136 s after the open
}

TEST(UdpKeepAliveTest, AnyDatagramFromTheDeviceStartsTheCountAgain)
{
    UdpKeepAliveState state;
    state.lastTick = 0;
    // With 16 missed, the step at 8000 would give up if the answer did not clear the count.
    state.missed = 16;
    devlink::KeepAliveAnswered(state);
    EXPECT_EQ(StepKeepAlive(state, 8000), UdpKeepAliveStep::send);
    // 1 rather than 17: the count restarted from 0 before this send.
    EXPECT_EQ(state.missed, 1u);
}
