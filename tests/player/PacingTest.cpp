/*
 * Checks the playback timing rules as plain functions: the current time, queue length and lateness
 * are passed in as numbers, so no thread, clock or stream is involved. Most tests walk a table of
 * inputs and expected results chosen around the edges where a rule changes its answer. The rules
 * follow a picture's path: whether to fetch a packet, how long its frame lasts, whether that
 * duration forces a restart, and when and for how long it is shown. State passes between calls
 * only in ShowState, which showPicture updates, and in the counter given to starvedStep.
 */
#include "player/Pacing.h"

#include <gtest/gtest.h>

using namespace vidplay::pacing;

namespace {

TEST(Pacing, FetchRuleTable)
{
    // The first five values after the name are the rule's input, the last three its expected
    // decision.
    struct Case {
        const char* name;
        size_t queued;
        bool live;
        bool smooth;
        int32_t bufferSize;
        bool needBuffering;
        bool take, clearNeed, speedUp;
    };
    // The thresholds sit between neighbouring rows: a live port takes at two packets but not at
    // one, and speed-up starts at nine. While buffering, a live smooth start needs the larger of
    // bufferSize and two, so size 1 still waits with one packet queued. Once buffering is over,
    // even 20 queued packets bring no speed-up.
    const Case cases[] = {
        {"live needs the next packet's stamp", 1, true, false, 5, false, false, false, false},
        {"live with two", 2, true, false, 5, false, true, false, false},
        {"file takes one", 1, false, false, 5, false, true, false, false},
        {"empty file queue", 0, false, false, 5, false, false, false, false},
        {"eight queued: no speed-up", 8, true, false, 5, false, true, false, false},
        {"nine queued: speed-up", 9, true, false, 5, false, true, false, true},
        {"file above eight speeds up too", 9, false, false, 5, false, true, false, true},
        {"smooth start waits below the buffer size", 4, true, true, 5, true, false, false, false},
        {"smooth start ends at the buffer size", 5, true, true, 5, true, true, true, false},
        {"smooth start never speeds up", 20, true, true, 5, false, true, false, false},
        {"smooth start waits for two at least", 1, true, true, 1, true, false, false, false},
        {"smooth start with size 1 takes two", 2, true, true, 1, true, true, true, false},
        {"smooth start has no say over files", 9, false, true, 5, true, true, false, true},
    };
    for (const Case& c : cases) {
        FetchSettings s;
        s.live = c.live;
        s.smoothStart = c.smooth;
        s.bufferSize = c.bufferSize;
        // The buffering flag goes in as a const value, so its end can only be reported back,
        // through clearNeedBuffering.
        FetchDecision d = fetchRule(c.queued, s, c.needBuffering);
        EXPECT_EQ(d.take, c.take) << c.name;
        EXPECT_EQ(d.clearNeedBuffering, c.clearNeed) << c.name;
        EXPECT_EQ(d.speedUp, c.speedUp) << c.name;
    }
}

TEST(Pacing, FrameDurationTable)
{
    struct Case {
        bool live;
        uint32_t stamp, next;
        bool speedUp;
        int32_t expected;
    };
    // A live duration is the stamp difference read as a signed number, so 0x18 - 0xFFFFFFF0 gives
    // 0x28, which is 40, across the wrap. Speed-up keeps four fifths of it: 40 becomes 32. A file
    // ignores its stamps and lasts 40 ms, hence 40 and not 895 for stamps 5 and 900.
    const Case cases[] = {
        {true, 1000, 1040, false, 40},
        {true, 1000, 1040, true, 32},
        {true, 1000, 1043, true, 34},  // 34.4 truncated
        {true, 1040, 1000, false, -40},
        {true, 1040, 1000, true, -32},
        {true, 1043, 1000, true, -34},         // toward zero
        {true, 0xFFFFFFF0u, 0x18, false, 40},  // across the wrap of the stamp
        {true, 0, 6000, false, 6000},
        {false, 5, 900, false, 40},
        {false, 5, 900, true, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameDuration(c.live, c.stamp, c.next, c.speedUp), c.expected)
            << c.stamp << " -> " << c.next << " speed-up " << c.speedUp;
}

TEST(Pacing, ResyncOutsideZeroTo5000)
{
    // Both ends of the range are still accepted. INT32_MIN has no positive counterpart in 32 bits,
    // so a check built on the absolute value would overflow there.
    const struct {
        int32_t d;
        bool resync;
    } cases[] = {{-1, true}, {0, false}, {40, false}, {5000, false}, {5001, true}, {INT32_MIN, true}};
    for (const auto& c : cases)
        EXPECT_EQ(durationNeedsResync(c.d), c.resync) << c.d;
}

TEST(Pacing, SpeedLevelShiftsTheDuration)
{
    // Positive levels shift right and negative ones left, held to -3..3: level 7 gives 40 >> 3 = 5
    // and level -9 gives 40 << 3 = 320. The remainder is dropped, as in 41 >> 2 = 10.
    const struct {
        int32_t d;
        int level;
        int32_t expected;
    } cases[] = {{40, 0, 40},   {40, 1, 20}, {40, 2, 10}, {40, 3, 5},   {40, -1, 80},
                 {40, -3, 320}, {41, 2, 10}, {40, 7, 5},  {40, -9, 320}};
    for (const auto& c : cases)
        EXPECT_EQ(speedDuration(c.d, c.level), c.expected) << c.d << " at " << c.level;
}

TEST(Pacing, CatchUpBandsNeverAboveTheLateness)
{
    // Each band excludes its lower edge: above 4000 ms the whole duration is made up, above 3000
    // six tenths, above 300 three tenths, above 0 a fifth. The result is capped by the lateness:
    // at 5 ms late a fifth of 40 would be 8, but 5 is returned.
    const struct {
        int32_t d;
        int64_t lateness;
        int32_t expected;
    } cases[] = {
        {40, 0, 0},     {40, -10, 0},   {40, 5000, 40}, {40, 4001, 40}, {40, 4000, 24}, {40, 3500, 24},
        {40, 3001, 24}, {40, 3000, 12}, {40, 2000, 12}, {40, 301, 12},  {40, 300, 8},   {40, 200, 8},
        {40, 5, 5},     {40, 1, 1},     {10, 3500, 6},  {10, 2000, 3},  {5, 3500, 3},  // tenths exact: 5 x
                                                                                       // 0.6 is 3, not 2.99
    };
    for (const auto& c : cases)
        EXPECT_EQ(catchUp(c.d, c.lateness), c.expected) << c.d << " ms, " << c.lateness << " ms late";
}

TEST(Pacing, ShowDueAfterTheLastDuration)
{
    ShowState s;
    s.lastShowMs = 1000;
    s.lastDurationMs = 40;
    // The third row has a clock behind the last show; an unsigned 900 - 1000 would wrap to a huge
    // elapsed time and make the picture due. A first picture is due whatever the clock says.
    const struct {
        bool first;
        uint64_t now;
        bool due;
    } cases[] = {{false, 1039, false}, {false, 1040, true}, {false, 900, false}, {true, 900, true}};
    for (const auto& c : cases)
        EXPECT_EQ(showDue(s, c.first, c.now), c.due) << c.now;
    EXPECT_EQ(showDueAt(s), 1040u);
    // A negative duration counts as zero, so the due time never falls before the last show.
    s.lastDurationMs = -5;
    EXPECT_EQ(showDueAt(s), 1000u);
}

// A sequence of shows: each row is one picture shown at `now`.
TEST(Pacing, ShowPictureWorksOffLateness)
{
    struct Row {
        uint64_t now;
        int32_t duration;
        int level;
        bool first;
        int32_t shownFor;
        int64_t latenessAfter;
    };
    // Lateness accumulates. The third picture was due at 1080 and comes at 6080: 5000 late, less
    // the 40 made up, leaves 4960. It is shown for 0 ms, so the next is due at 6080 too and each
    // further row only takes its own duration off.
    const Row rows[] = {
        {1000, 40, 0, true, 40, 0},     // first picture
        {1040, 40, 0, false, 40, 0},    // on time
        {6080, 40, 0, false, 0, 4960},  // 5 s late: the whole duration
        {6080, 40, 0, false, 0, 4920}, {6080, 40, 0, false, 0, 4880},
        {6080, 40, 2, false, 0, 4870},  // at speed 2 a 10 ms picture
    };
    ShowState s;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(showPicture(s, r.duration, r.level, r.first, r.now), r.shownFor) << "row " << i;
        EXPECT_EQ(s.latenessMs, r.latenessAfter) << "row " << i;
    }
    // A resynchronising picture starts over without lateness.
    EXPECT_EQ(showPicture(s, 40, 0, true, 6080), 40);
    // The 4870 ms left by the last row are dropped, not worked off.
    EXPECT_EQ(s.latenessMs, 0);
    // 2 s late: 0.3 of each duration; 3.5 s late: 0.6; 200 ms: a fifth.
    const struct {
        int64_t late;
        int32_t shownFor;
    } bands[] = {{2000, 28}, {3500, 16}, {200, 32}};
    for (const auto& b : bands) {
        // A fresh state for each band, due at 1040, so that no lateness carries over from the band
        // before.
        ShowState t;
        t.lastShowMs = 1000;
        t.lastDurationMs = 40;
        EXPECT_EQ(showPicture(t, 40, 0, false, 1040 + static_cast<uint64_t>(b.late)), b.shownFor) << b.late;
        // The shortened duration is what gets stored, together with the actual show time, so the
        // next picture's due time already includes the catch-up.
        EXPECT_EQ(t.lastDurationMs, b.shownFor);
        EXPECT_EQ(t.lastShowMs, 1040 + static_cast<uint64_t>(b.late));
    }
}

TEST(Pacing, AudioStepsAndStarvation)
{
    // After a step that found something the next is due at once, even with no time passed;
    // otherwise it waits 40 ms, or 32 with steps32.
    const struct {
        bool found;
        uint64_t last;
        bool steps32;
        uint64_t now;
        bool due;
    } cases[] = {
        {true, 1000, false, 1000, true},  {false, 1000, false, 1039, false}, {false, 1000, false, 1040, true},
        {false, 1000, true, 1031, false}, {false, 1000, true, 1032, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioStepDue(c.found, c.last, c.steps32, c.now), c.due) << c.now;
    // The counter lives with the caller and carries the run of empty steps from call to call: 25
    // are tolerated, and from the 26th on every one reports starvation.
    int counter = 0;
    for (int step = 1; step <= 30; ++step)
        EXPECT_EQ(starvedStep(counter), step >= 26) << "empty step " << step;
}

TEST(Pacing, TheAudioPortHoldsBackWhileTheOutputHoldsThreeSeconds)
{
    // Only the excess over 3000 ms is waited out, 3040 giving 40. Below that the result must stop
    // at 0, since an unsigned 240 - 3000 would wrap into a very long hold.
    const struct {
        uint32_t aheadMs;
        uint32_t holdMs;
    } cases[] = {{0, 0}, {240, 0}, {3000, 0}, {3001, 1}, {3040, 40}, {4000, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(soundHoldMs(c.aheadMs), c.holdMs) << c.aheadMs;
}

}  // namespace
