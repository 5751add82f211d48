// How center mode's video follows the device's numbering where it jumps or
// starts again: each step of a table is a packet while the stream is at a
// frame, or a numbering that started again or a move back that the engine
// saw, with what the rule says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/CenterNumbering.h"

namespace {

using devlink::CenterNumbering;
using devlink::VideoPacketId;
using Verdict = CenterNumbering::Verdict;

const char* Name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::stream: return "stream";
    case Verdict::late: return "late";
    case Verdict::held: return "held";
    case Verdict::jumped: return "jumped";
    }
    return "?";
}

VideoPacketId Key(uint32_t frame, uint32_t index = 0, uint32_t count = 2)
{
    return {frame, index, count, true};
}

VideoPacketId P(uint32_t frame, uint32_t index = 0, uint32_t count = 2)
{
    return {frame, index, count, false};
}

// One step: a packet at `current` and its verdict; or (kind) a numbering
// that started again at `frame` with `newest` the newest that came, or a
// move back from `newest`.
struct Row {
    enum Kind { packet, startedAgain, movedBack } kind = packet;
    uint32_t current = 0;
    VideoPacketId id{};
    Verdict verdict = Verdict::stream;
    uint32_t frame = 0, newest = 0;
};

Row At(uint32_t current, VideoPacketId id, Verdict verdict)
{
    return {Row::packet, current, id, verdict, 0, 0};
}

Row StartedAgain(uint32_t frame, uint32_t newest)
{
    return {Row::startedAgain, 0, {}, Verdict::stream, frame, newest};
}

Row MovedBack(uint32_t to, uint32_t newest)
{
    return {Row::movedBack, 0, {}, Verdict::stream, to, newest};
}

constexpr Verdict kStream = Verdict::stream, kLate = Verdict::late, kHeld = Verdict::held,
                  kJumped = Verdict::jumped;

}  // namespace

TEST(CenterNumbering, APacketGoesByTheStreamsWindowItsJumpsAndANumberingThatStartedAgain)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"the stream's frame and up to 20 ahead go in; up to 8 behind are late",
         {At(100, P(100), kStream), At(100, P(120), kStream), At(100, P(92), kLate), At(100, P(99), kLate)}},
        {"21 ahead is held and its next piece moves the stream",
         {At(100, P(121), kHeld), At(100, P(121, 1), kJumped)}},
        {"as does the first piece of the frame after it",
         {At(100, P(121, 1), kHeld), At(100, P(122, 0), kJumped)}},
        {"a lone packet far ahead moves nothing", {At(100, P(500), kHeld), At(100, P(101), kStream)}},
        {"behind, only a key frame's piece is held",
         {At(100, P(50), kLate), At(100, Key(50), kHeld), At(100, Key(50, 1), kJumped)}},
        {"key frames alone 10 apart: past two lost, one held beyond the window, the next a step on "
         "moves the stream",
         {At(100, Key(100, 0, 1), kStream), At(101, Key(110, 0, 1), kStream),
          At(111, Key(120, 0, 1), kStream), At(121, Key(150, 0, 1), kHeld),
          At(121, Key(160, 0, 1), kJumped)}},
        {"but not where a frame between shows frames numbered one by one",
         {At(100, Key(100, 0, 1), kStream), At(101, P(101, 0, 1), kStream), At(102, Key(150, 0, 1), kHeld),
          At(102, Key(160, 0, 1), kHeld)}},
        {"across the wrap", {At(0xFFFFFFF0u, P(4), kStream), At(4, P(0xFFFFFFFEu), kLate)}},
        {"a numbering that started again: what it sends again up to the newest that came is late",
         {StartedAgain(95, 99), At(100, P(95), kLate), At(100, P(99, 1), kLate), At(100, P(100), kStream)}},
        {"where the stream is behind it too",
         {StartedAgain(95, 110), At(90, P(94), kStream), At(90, P(95), kLate), At(91, P(110), kLate),
          At(91, P(111), kStream)}},
        {"the window grows with a second start, and ends once the stream passed it",
         {StartedAgain(95, 99), StartedAgain(93, 101), At(100, P(101), kLate), At(102, P(96), kLate),
          At(102, P(103), kStream), At(102, P(101), kLate)}},
        {"a move back: the numbering before's packets near its newest are late while the stream is below",
         {MovedBack(500, 1000), At(500, Key(992), kLate), At(500, Key(1008), kLate),
          At(500, Key(1009), kHeld), At(500, P(501), kStream)}},
        {"they are the new numbering's once the stream reached them",
         {MovedBack(500, 1000), At(992, P(995), kStream), At(993, Key(1008, 0, 1), kStream)}},
    };
    for (const Case& c : cases) {
        CenterNumbering follow(20);
        std::string got, want;
        for (const Row& row : c.rows) {
            if (row.kind == Row::startedAgain) {
                follow.StartedAgain(row.frame, row.newest);
                continue;
            }
            if (row.kind == Row::movedBack) {
                follow.MovedBack(row.frame, row.newest);
                continue;
            }
            got += std::string(Name(follow.Step(row.current, row.id))) + " ";
            want += std::string(Name(row.verdict)) + " ";
        }
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(CenterNumbering, TheFramesANumberingSendsAgainOrAMoveBackPassesNearTheNewestAreNotAskedFor)
{
    CenterNumbering follow(20);
    EXPECT_FALSE(follow.SentAgain(95));
    EXPECT_EQ(follow.StartedAgain(95, 99), 95u);
    for (uint32_t frame : {95u, 97u, 99u})
        EXPECT_TRUE(follow.SentAgain(frame)) << frame;
    for (uint32_t frame : {94u, 100u})
        EXPECT_FALSE(follow.SentAgain(frame)) << frame;
    follow.Forget();
    EXPECT_FALSE(follow.SentAgain(97));
    // A move back of 500: the 28 frames up to the newest (the window of 20
    // and the 8 late) are the numbering before's, the frames far below them
    // the new numbering's.
    follow.MovedBack(500, 1000);
    for (uint32_t frame : {973u, 990u, 1000u})
        EXPECT_FALSE(follow.AskFor(frame)) << frame;
    for (uint32_t frame : {501u, 972u, 1001u})
        EXPECT_TRUE(follow.AskFor(frame)) << frame;
    follow.Step(1001, {1001, 0, 1, false});
    EXPECT_TRUE(follow.AskFor(990));
    // A move back of 10: every frame it passes again.
    follow.MovedBack(990, 1000);
    EXPECT_FALSE(follow.AskFor(991));
    EXPECT_TRUE(follow.AskFor(990));
    // A jump ahead keeps them so until the stream passes them: one that
    // found no key frame to go on at may synchronise below them again.
    follow.JumpedAhead();
    follow.Step(995, {995, 0, 1, true});
    EXPECT_FALSE(follow.AskFor(996));
    follow.Step(1001, {1001, 0, 1, false});
    EXPECT_TRUE(follow.AskFor(996));
}
