/*
 * Feeds hand-written packet sequences to FrameNumbering and checks the step it answers for each
 * packet. A case builds a numbering of its own, plays its arrivals in order and joins the steps
 * into one line of words, so a mismatch shows the whole sequence. Order matters within a case,
 * because the answer depends on what the numbering held or learnt from the packets before. The
 * first table keeps the stream at one frame, the second moves it from arrival to arrival under
 * NearAhead::wait, and the last test reads the held packet back and clears it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/FrameNumbering.h"

namespace {

using devlink::FrameNumbering;
using devlink::KeyNeed;
using devlink::NearAhead;
using devlink::NumberingStep;
using devlink::VideoPacketId;

// Short names keep a table entry down to a packet and its step.
constexpr NumberingStep kStream = NumberingStep::stream, kLate = NumberingStep::late,
                        kIgnored = NumberingStep::ignored, kHeld = NumberingStep::held,
                        kConfirmed = NumberingStep::confirmed;

// Gives a step as a word for the compared strings. The switch has no default, so a compiler that
// warns about unhandled enumerators points here when a step is added.
const char* Name(NumberingStep step)
{
    switch (step) {
    case NumberingStep::stream: return "stream";
    case NumberingStep::late: return "late";
    case NumberingStep::ignored: return "ignored";
    case NumberingStep::held: return "held";
    case NumberingStep::confirmed: return "confirmed";
    }
    // Reached for a value without a case of its own. Two such values would both read "?" and
    // compare equal, so a new step needs its word above.
    return "?";
}

// The defaults make the first of three pieces. Indexes count from 0: Key(5000, 2) is the last
// piece of frame 5000.
VideoPacketId Key(uint32_t frame, uint32_t index = 0, uint32_t count = 3)
{
    return {frame, index, count, true};
}

// Differs from Key in the flag alone, so a pair such as P(900) and Key(900) in one case shows what
// the flag decides.
VideoPacketId P(uint32_t frame, uint32_t index = 0, uint32_t count = 3)
{
    return {frame, index, count, false};
}

struct Arrival {
    VideoPacketId packet;
    NumberingStep step;
};

}  // namespace

// Packets one after another while the stream stays at frame `at`: the step
// each one gets.
TEST(FrameNumbering, EachPacketsStepFollowsItsDistanceAndThePacketBefore)
{
    struct Case {
        const char* name;
        // Frames past `at` that still belong to the stream: with 20 at frame 1000, 1020 is the
        // stream's and 1021 jumps. With 0 even 1001 jumps.
        uint32_t ahead;
        // Which packets may be held after a jump: `always` takes key frames' pieces alone, `never`
        // takes others too, and `behind` asks for a key frame only when the jump goes backwards.
        KeyNeed keyNeed;
        // Handed to Step unchanged for the whole case, even after a confirmed jump. That is why
        // Key(5000, 2) at 1000 is held again right after 5000 was confirmed.
        uint32_t at;
        std::vector<Arrival> arrivals;
    };
    // Distances are taken modulo 2^32. From 0xFFFFFFFF, frame 3 is 4 ahead and inside a window of
    // 20, while frame 20 is 21 ahead and outside it. From 5, frame 0xFFFFFFFE is 7 behind, within
    // the 8 that count as late.
    const Case cases[] = {
        {"the stream's frame", 0, KeyNeed::always, 1000, {{P(1000, 2), kStream}}},
        {"the window ahead and one past it",
         20,
         KeyNeed::never,
         1000,
         {{P(1020), kStream}, {P(1021), kHeld}}},
        {"no window: the next frame already jumps", 0, KeyNeed::never, 1000, {{P(1001), kHeld}}},
        {"1 and 8 frames behind are late, 9 jump",
         128,
         KeyNeed::always,
         1000,
         {{Key(999), kLate}, {Key(992), kLate}, {Key(991), kHeld}}},
        {"a lone key frame 100 ahead is held, and the stream's next packet drops it",
         1,
         KeyNeed::always,
         1000,
         {{Key(1100, 0, 1), kHeld}, {P(1000, 1), kStream}, {P(1101), kIgnored}}},
        {"a numbering that starts again 127 lower moves with its next piece",
         1,
         KeyNeed::always,
         1000,
         {{Key(873), kHeld}, {P(873, 1), kConfirmed}}},
        {"only a key frame's piece may be held",
         0,
         KeyNeed::always,
         1000,
         {{P(5000), kIgnored}, {Key(5000, 1), kHeld}}},
        {"the next piece of the held frame confirms it",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {P(5000, 1), kConfirmed}}},
        {"a piece further on does not",
         0,
         KeyNeed::never,
         1000,
         {{Key(5000), kHeld}, {P(5000, 2), kHeld}, {P(5000, 0), kHeld}}},
        {"the first piece of the frame after its last confirms it",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000, 2), kHeld}, {P(5001, 0, 7), kConfirmed}}},
        {"the frame after does not before the held frame's last piece, nor its later piece",
         0,
         KeyNeed::never,
         1000,
         {{Key(5000, 1), kHeld}, {P(5001, 0), kHeld}, {Key(5000, 2), kHeld}, {P(5001, 1), kHeld}}},
        {"a copy of the held piece holds it again",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {Key(5000), kHeld}}},
        {"a piece of the held frame with another count neither confirms nor drops it",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {P(5000, 1, 4), kIgnored}, {Key(5000, 1), kConfirmed}}},
        {"behind, only a key frame's piece may be held; ahead, any",
         0,
         KeyNeed::behind,
         1000,
         {{P(5000), kHeld}, {P(900), kIgnored}, {Key(900), kHeld}, {Key(900, 1), kConfirmed}}},
        {"the frame before the held one does not confirm",
         0,
         KeyNeed::never,
         1000,
         {{Key(5000), kHeld}, {P(4999), kHeld}}},
        {"a packet of the stream in between drops what was held",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {P(1000, 1), kStream}, {P(5000, 1), kIgnored}}},
        {"a late one keeps it",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {P(995), kLate}, {P(5000, 1), kConfirmed}}},
        {"a confirmed jump leaves nothing held",
         0,
         KeyNeed::always,
         1000,
         {{Key(5000), kHeld}, {Key(5000, 1), kConfirmed}, {Key(5000, 2), kHeld}}},
        {"frame numbers wrap ahead", 20, KeyNeed::always, 0xFFFFFFFFu, {{P(3), kStream}, {P(20), kIgnored}}},
        {"and behind", 128, KeyNeed::always, 5, {{P(0xFFFFFFFEu), kLate}}},
        {"and from the held frame to the next",
         0,
         KeyNeed::always,
         1000,
         {{Key(0xFFFFFFFFu, 2), kHeld}, {P(0), kConfirmed}}},
    };
    for (const Case& c : cases) {
        // Built anew for each case: a packet still held from the case before could otherwise
        // confirm or be dropped by this one's first arrival.
        FrameNumbering numbering(c.ahead, c.keyNeed);
        std::string got, want;
        for (const Arrival& arrival : c.arrivals) {
            got += std::string(Name(numbering.Step(c.at, arrival.packet))) + " ";
            want += std::string(Name(arrival.step)) + " ";
        }
        // EXPECT rather than ASSERT, so one failing case does not hide those after it; the case's
        // name tells them apart.
        EXPECT_EQ(got, want) << c.name;
    }
}

// With NearAhead::wait (frames built as datagrams come), packets one after
// another while the stream moves: each arrival names the stream's frame at
// that moment. A held packet that came a few frames ahead outlives the
// stream's packets until the stream passes it or a packet of its frame
// shows that the numbering started again on its number; key frames
// numbered by a steady step go on by it once a held one was followed at
// that step with no video packet between.
TEST(FrameNumbering, AHeldPacketNearAheadWaitsForTheStreamAndKeyFramesLearnTheirStep)
{
    struct Moving {
        // The frame the stream takes next, written by hand in each row. Once Key(30) confirms the
        // held frame 20, the following row has the stream at 21, the frame after the held one, not
        // after the confirming one.
        uint32_t at;
        VideoPacketId packet;
        NumberingStep step;
        // Set where the stream's position trails what has already come: with `at` 5 and 20 here,
        // frame 21 is the very next one, though it lies 16 ahead of the stream.
        uint32_t last = 0;  // the newest frame of the stream's that came, 0: at - 1
    };
    struct Case {
        const char* name;
        std::vector<Moving> arrivals;
    };
    // Steps are traced from the newest frame. At 1001 the newest is 1000: 1018 lies 18 on and 1036
    // another 18, so 18 is learnt. Then 1045 is 9 past 1036 and 1054 another 9, which brings the
    // step to 9 and makes 1063 the stream's. With a step of 10 the late range is 8 steps: from
    // 1031, frame 951 is 80 behind and late, while 950 is 81 behind and held.
    const Case cases[] = {
        {"a key frame 2 ahead waits while the stream reaches it, and the frame after confirms it",
         {{10, Key(12, 0, 1), kHeld},
          {10, P(10, 0, 1), kStream},
          {11, P(11, 0, 1), kStream},
          {12, P(13, 0, 1), kConfirmed}}},
        {"its next piece confirms it once the stream is at its frame",
         {{10, Key(12, 0, 2), kHeld}, {11, P(11, 0, 1), kStream}, {12, Key(12, 1, 2), kConfirmed}}},
        {"the stream passing its frame drops it",
         {{10, Key(12, 0, 1), kHeld},
          {12, P(12, 0, 1), kStream},
          {13, P(13, 0, 1), kStream},
          {13, Key(13, 0, 1), kStream}}},
        {"9 past the stream waits, 10 is a jump that the stream's next packet drops",
         {{10, Key(19, 0, 1), kHeld},
          {10, P(10, 0, 1), kStream},
          {11, P(20, 0, 1), kConfirmed},
          {10, Key(20, 0, 1), kHeld},
          {10, P(10, 0, 1), kStream},
          {11, P(21, 0, 1), kIgnored}}},
        {"key frames 10 apart: the third confirms the second, the fourth is the stream's",
         {{11, Key(20, 0, 1), kHeld},
          {11, Key(30, 0, 1), kConfirmed},
          {21, Key(30, 0, 1), kStream},
          {31, Key(40, 0, 1), kStream},
          {41, P(50, 0, 1), kIgnored},
          {41, Key(60, 0, 1), kHeld},
          {41, Key(70, 0, 1), kConfirmed}}},
        {"the next key frame right after the held one confirms it, whatever came between",
         {{11, Key(20, 0, 1), kHeld}, {11, P(30, 0, 1), kIgnored}, {11, Key(21, 0, 1), kConfirmed}}},
        {"the frame after it confirms it with the stream's frames between, the next key frame once "
         "the stream reached it",
         {{10, Key(12, 0, 1), kHeld},
          {10, P(10, 0, 1), kStream},
          {11, P(13, 0, 1), kConfirmed},
          {11, Key(15, 0, 1), kHeld},
          {11, P(11, 0, 1), kStream},
          {12, P(12, 0, 1), kStream},
          {13, P(13, 0, 1), kStream},
          {14, P(14, 0, 1), kStream},
          {15, Key(16, 0, 1), kConfirmed}}},
        {"key frames 10 apart: up to 8 steps behind the stream are late, and the next piece confirms nothing",
         {{1001, Key(1010, 0, 1), kHeld},
          {1001, Key(1020, 0, 1), kConfirmed},
          {1021, Key(1030, 0, 1), kStream},
          {1031, Key(1020, 0, 2), kLate},
          {1031, Key(1020, 1, 2), kLate},
          {1031, Key(951, 0, 2), kLate},
          {1031, Key(950, 0, 2), kHeld},
          {1031, Key(950, 1, 2), kConfirmed}}},
        {"key frames 9 apart learnt as 18 (two lost in turn): one 9 behind is late, and the step goes back "
         "to 9",
         {{1001, Key(1018, 0, 1), kHeld},
          {1001, Key(1036, 0, 1), kConfirmed},
          {1037, Key(1027, 0, 1), kLate},
          {1037, Key(1045, 0, 1), kHeld},
          {1037, Key(1054, 0, 1), kConfirmed},
          {1055, Key(1063, 0, 1), kStream}}},
        {"key frames 20 apart learnt as 40: one a step ahead waits, and the next by 40 confirms it",
         {{1001, Key(1040, 0, 1), kHeld},
          {1001, Key(1080, 0, 1), kConfirmed},
          {1081, Key(1100, 0, 1), kHeld},
          {1081, Key(1120, 0, 1), kConfirmed},
          {1121, Key(1140, 0, 1), kStream}}},
        {"a numbering by a step that starts again lower goes on at its next key frame",
         {{1001, Key(1010, 0, 1), kHeld},
          {1001, Key(1020, 0, 1), kConfirmed},
          {1021, Key(500, 0, 1), kHeld},
          {1021, Key(510, 0, 1), kConfirmed},
          {511, Key(520, 0, 1), kStream}}},
        {"a key frame back on the old numbering confirms nothing",
         {{11, Key(20, 0, 1), kHeld}, {11, Key(15, 0, 1), kHeld}}},
        {"key frames 7 apart with the stream's frames between teach no step",
         {{11, Key(17, 0, 1), kHeld}, {12, P(12, 0, 1), kStream}, {18, Key(24, 0, 1), kHeld}}},
        {"nor with a late packet between",
         {{11, Key(20, 0, 1), kHeld}, {11, P(5, 0, 1), kLate}, {11, Key(30, 0, 1), kHeld}}},
        {"the step is measured from where the stream is when the second comes",
         {{11, Key(20, 0, 1), kHeld}, {14, Key(30, 0, 1), kHeld}}},
        {"a packet of the held frame that is no key frame's leaves it waiting (the numbering started again "
         "on "
         "its number: the held one may be the new numbering's), and the frame after it confirms it",
         {{10, Key(14, 0, 1), kHeld}, {10, P(14, 0, 1), kIgnored}, {10, P(15, 0, 1), kConfirmed}}},
        {"a key frame's piece of another count is held in its place",
         {{10, Key(14, 0, 1), kHeld}, {10, Key(14, 1, 3), kHeld}, {10, Key(14, 2, 3), kConfirmed}}},
        {"a held key frame far ahead does not wait for the stream",
         {{10, Key(30, 0, 1), kHeld}, {10, P(10, 0, 1), kStream}, {31, P(31, 0, 1), kStream}}},
        {"the frame after the newest the stream dropped takes its pieces in any order",
         {{5, Key(21, 1, 3), kHeld, 20}, {5, Key(21, 0, 3), kConfirmed, 20}}},
        {"and only that frame", {{5, Key(22, 1, 3), kHeld, 20}, {5, Key(22, 0, 3), kHeld, 20}}},
    };
    for (const Case& c : cases) {
        // A window of 1 leaves frames `at` and `at` + 1 to the stream, so a frame 2 ahead is the
        // nearest that can be held before a step is learnt.
        FrameNumbering numbering(1, KeyNeed::always, NearAhead::wait);
        std::string got, want;
        for (const Moving& arrival : c.arrivals) {
            // The learnt step depends on this value. With the stream moved from 11 to 14, the
            // newest is 13 when Key(30) comes: 20 is 7 past it but 30 is 10 past 20, so the steps
            // differ and nothing is confirmed.
            const uint32_t last = arrival.last != 0 ? arrival.last : arrival.at - 1;
            got += std::string(Name(numbering.Step(arrival.at, arrival.packet, last))) + " ";
            want += std::string(Name(arrival.step)) + " ";
        }
        EXPECT_EQ(got, want) << c.name;
    }
}

// Held() must go on naming the packet that was held, not the one that confirmed it: index 1 after
// the piece with index 2 arrived.
TEST(FrameNumbering, AConfirmedStepNamesTheHeldPacketAndForgetStartsAfresh)
{
    FrameNumbering numbering(0, KeyNeed::always);
    ASSERT_EQ(numbering.Step(10, Key(777, 1, 5)), kHeld);
    ASSERT_EQ(numbering.Step(10, Key(777, 2, 5)), kConfirmed);
    EXPECT_EQ(numbering.Held().frame, 777u);
    EXPECT_EQ(numbering.Held().index, 1u);
    EXPECT_EQ(numbering.Held().count, 5u);

    // The stream is still given as 10, so 900 is a fresh jump and takes the place of the confirmed
    // one.
    ASSERT_EQ(numbering.Step(10, Key(900)), kHeld);
    numbering.Forget();
    // Without Forget this next piece of frame 900 would confirm the held one, as Key(5000, 1) does
    // after Key(5000) in the first table. Held again, it shows that nothing was left to confirm.
    EXPECT_EQ(numbering.Step(10, Key(900, 1)), kHeld);
}
