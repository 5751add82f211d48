#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "netclient/Reorder.h"

namespace {

using devlink::CReorder;
using devlink::ReorderLimits;

constexpr uint8_t K = devlink::kFrameTypeKey;
constexpr uint8_t V = devlink::kFrameTypeVideo;
constexpr uint8_t A = devlink::kFrameTypeAudio;

std::vector<uint8_t> Packet(uint32_t frame, uint32_t index, uint32_t count, uint8_t type,
                            const std::string& payload)
{
    std::vector<uint8_t> p(devlink::kMediaHeadSize + payload.size());
    uint32_t head[8] = {devlink::kMediaMagic, frame, index, count,
                        uint32_t(type) << 24, 0,     0,     uint32_t(payload.size())};
    std::memcpy(p.data(), head, sizeof head);
    std::memcpy(p.data() + devlink::kMediaHeadSize, payload.data(), payload.size());
    return p;
}

// Records what the engine hands out, as short texts.
struct Recorder : devlink::IReorderSink {
    std::vector<std::string> events;
    uint32_t now = 0;  // the time of the step running
    void OnVideoFrame(const uint8_t* data, size_t length) override
    {
        events.push_back("frame " + std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnAudio(const uint8_t* data, size_t length) override
    {
        events.push_back("audio " + std::string(reinterpret_cast<const char*>(data), length));
    }
    void SendResend(const uint8_t* request, size_t length) override
    {
        uint32_t w[7];
        EXPECT_EQ(length, sizeof w);
        std::memcpy(w, request, sizeof w);
        EXPECT_EQ(w[0], devlink::kMediaMagic);
        EXPECT_EQ(w[1], devlink::kResendCommand);
        events.push_back("resend " + std::to_string(w[2]) + "/" + std::to_string(w[3]) + " #" +
                         std::to_string(w[4]) + " @" + std::to_string(now));
    }
};

// One step of a schedule: a packet arriving at `at`, or (type 0) a pacing step.
struct Step {
    uint32_t at = 0;
    uint32_t frame = 0, index = 0, count = 0;
    uint8_t type = 0;
    std::string payload;
};

Step PaceAt(uint32_t at)
{
    Step step;
    step.at = at;
    return step;
}

struct Engine {
    Recorder sink;
    std::atomic<uint32_t> counter{0};
    CReorder reorder;
    explicit Engine(ReorderLimits limits) : reorder(sink, &counter, limits) {}
    std::vector<std::string> Run(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            sink.now = s.at;
            if (s.type == 0) {
                reorder.Pace(s.at);
                continue;
            }
            auto p = Packet(s.frame, s.index, s.count, s.type, s.payload);
            EXPECT_TRUE(reorder.OnPacket(p.data(), p.size(), s.at));
        }
        return sink.events;
    }
};

ReorderLimits NoPreBuffer()
{
    ReorderLimits limits;
    limits.preBufferPackets = 1;
    return limits;
}

struct ScheduleCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

void RunSchedules(const std::vector<ScheduleCase>& cases, ReorderLimits limits = NoPreBuffer())
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(limits);
        EXPECT_EQ(engine.Run(c.steps), c.expected);
    }
}

TEST(Reorder, FramesLeaveInIndexAndFrameOrder)
{
    RunSchedules({
        {"1, 0, 2 of three packets give one frame in index order",
         {{0, 7, 1, 3, K, "b"}, {0, 7, 0, 3, K, "a"}, {0, 7, 2, 3, K, "c"}, PaceAt(0)},
         {"frame abc"}},
        {"a second copy of a packet with the same bytes is dropped",
         {{0, 7, 0, 2, K, "a"}, {0, 7, 0, 2, K, "a"}, {0, 7, 1, 2, K, "b"}, PaceAt(0)},
         {"frame ab"}},
        {"video before the first key frame is ignored",
         {{0, 6, 0, 1, V, "v"}, {0, 7, 0, 1, K, "k"}, PaceAt(0)},
         {"frame k"}},
        {"a later frame waits for the one before it",
         {{0, 7, 0, 1, K, "k"},
          {0, 9, 0, 1, V, "9"},
          {0, 8, 0, 1, V, "8"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80)},
         {"frame k", "frame 8", "frame 9"}},
        {"a piece that announces another count than its frame's pieces before it is of another frame "
         "of its number (the numbering started again on it): the frame's own pieces on their way complete it",
         {{0, 7, 0, 3, K, "a"}, {0, 7, 1, 2, K, "x"}, {0, 7, 1, 3, K, "b"}, {0, 7, 2, 3, K, "c"}, PaceAt(0)},
         {"frame abc"}},
        {"and so they do where the piece comes between pieces after it",
         {{0, 7, 0, 3, K, "a"}, {0, 7, 2, 3, K, "c"}, {0, 7, 1, 4, K, "x"}, {0, 7, 1, 3, K, "b"}, PaceAt(0)},
         {"frame abc"}},
        {"but not after a frame interval: the frame goes",
         {{0, 7, 0, 3, K, "a"},
          {0, 7, 1, 2, K, "x"},
          {41, 7, 1, 3, K, "b"},
          {41, 7, 2, 3, K, "c"},
          PaceAt(41)},
         {}},
        {"frames go on across the wrap of their numbers",
         {{0, 0xFFFFFFFEu, 0, 1, K, "a"},
          {0, 0, 0, 1, V, "c"},
          {0, 0xFFFFFFFFu, 0, 1, V, "b"},
          {0, 1, 0, 1, V, "d"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80),
          PaceAt(120)},
         {"frame a", "frame b", "frame c", "frame d"}},
        {"a frame older than the current one is ignored",
         {{0, 7, 0, 1, K, "k"},
          {0, 6, 0, 1, V, "old"},
          {0, 8, 0, 1, V, "8"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80)},
         {"frame k", "frame 8"}},
    });
}

TEST(Reorder, ResendRequestsFollowTheirSchedule)
{
    // Frame 7 is a complete key frame; the cases then lose packets of later frames.
    const Step k7{0, 7, 0, 1, K, "k"};
    // Frame 8 comes without its packet 1, then next, then pacing steps at the times.
    auto frame8Lost = [&](Step next, const std::vector<uint32_t>& paces) {
        std::vector<Step> steps{k7, PaceAt(0), {0, 8, 0, 3, V, "a"}, {0, 8, 2, 3, V, "c"}, std::move(next)};
        for (uint32_t at : paces)
            steps.push_back(PaceAt(at));
        return steps;
    };
    RunSchedules({
        {"a missing packet of a non-key current frame: at once, after more than 450 ms, then never",
         frame8Lost({0, 9, 0, 1, V, "n"}, {0, 450, 500, 1000, 1400}),
         {"frame k", "resend 8/1 #1 @0", "resend 8/1 #2 @500"}},
        {"a later frame's packet waits more than 500 ms",
         frame8Lost({0, 9, 1, 2, V, "y"}, {0, 451, 500, 501}),
         {"frame k", "resend 8/1 #1 @0", "resend 9/0 #2 @0", "resend 8/1 #3 @451", "resend 9/0 #4 @501"}},
        {"the scan runs at most every 50 ms without new video",
         frame8Lost({0, 9, 0, 1, V, "n"}, {0, 430, 455, 479, 480}),
         {"frame k", "resend 8/1 #1 @0", "resend 8/1 #2 @480"}},
        {"a whole missing frame is asked for by its packet 0",
         {k7, PaceAt(0), {0, 9, 0, 1, V, "n"}, {0, 10, 0, 1, V, "m"}, PaceAt(0)},
         {"frame k", "resend 8/0 #1 @0"}},
        {"key frames are asked again after 500 ms when current, 600 ms when later",
         {{0, 7, 0, 3, K, "a"},
          {0, 7, 2, 3, K, "c"},
          {0, 8, 0, 3, K, "d"},
          {0, 8, 2, 3, K, "f"},
          {0, 9, 0, 1, V, "n"},
          PaceAt(0),
          PaceAt(451),
          PaceAt(501),
          PaceAt(951),
          PaceAt(1001),
          PaceAt(1060),
          PaceAt(1110)},
         {"resend 7/1 #1 @0", "resend 8/1 #2 @0", "resend 7/1 #3 @451", "resend 8/1 #4 @501",
          "resend 7/1 #5 @1001", "resend 8/1 #6 @1110"}},
        {"the newest frame is not completed by requests",
         {k7, PaceAt(0), {0, 8, 0, 3, V, "a"}, PaceAt(0), PaceAt(1000)},
         {"frame k"}},
    });
}

TEST(Reorder, KeyFramePacketsAreRequestedAtMost21Times)
{
    Engine engine(NoPreBuffer());
    engine.Run({{0, 7, 0, 3, K, "a"}, {0, 7, 2, 3, K, "c"}, {0, 8, 0, 1, V, "n"}});
    // Every 501 ms passes the current frame's 500 ms wait; 40 scans are plenty.
    for (uint32_t step = 0; step < 40; ++step)
        engine.Run({PaceAt(step * 501)});
    EXPECT_EQ(engine.sink.events.size(), 21u);
    EXPECT_EQ(engine.sink.events.back(), "resend 7/1 #21 @10020");
}

// A packet more than 20 frames ahead of the current one, or a key frame's
// more than 8 behind it, moves the stream only when the next video packet
// that is not late is the next piece of its frame or the first of the
// frame after it: ahead, the waiting frames are skipped to the next key
// frame; behind (a numbering that started again), the stream starts again
// at a key frame.
TEST(Reorder, APacketFarFromTheCurrentFrameMovesTheStreamOnlyWithTheNextOne)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t current;
        size_t waiting;
    } cases[] = {
        {"20 frames ahead waits", {{0, 7, 0, 2, K, "a"}, {0, 27, 0, 2, V, "x"}}, 7, 2},
        {"21 frames ahead and its next piece skip to the key frame",
         {{0, 7, 0, 2, K, "a"},
          {0, 9, 0, 2, V, "v"},
          {0, 12, 0, 2, K, "k"},
          {0, 28, 0, 2, V, "x"},
          {0, 28, 1, 2, V, "y"}},
         12,
         3},
        {"without a key frame the stream waits for one",
         {{0, 7, 0, 2, K, "a"}, {0, 9, 0, 2, V, "v"}, {0, 28, 0, 2, V, "x"}, {0, 28, 1, 2, V, "y"}},
         0,
         0},
        {"a far key frame and its next piece restart the stream",
         {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 3, K, "x"}, {0, 28, 1, 3, K, "y"}},
         28,
         2},
        {"a far key frame and the next frame's piece restart the stream",
         {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 1, K, "x"}, {0, 29, 0, 2, V, "y"}},
         29,
         1},
        {"a far key frame alone moves nothing", {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 3, K, "x"}}, 7, 1},
        {"nor does a copy of it", {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 3, K, "x"}, {0, 28, 0, 3, K, "x"}}, 7, 1},
        {"nor a piece of its frame that announces another count",
         {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 3, K, "x"}, {0, 28, 1, 4, K, "y"}},
         7,
         1},
        {"nor one of an unrelated frame",
         {{0, 7, 0, 2, K, "a"}, {0, 28, 0, 3, K, "x"}, {0, 40, 1, 3, K, "y"}},
         7,
         1},
        {"nor its next piece after a packet of the stream's",
         {{0, 7, 0, 2, K, "a"}, {0, 40, 0, 3, K, "x"}, {0, 7, 1, 2, K, "b"}, {0, 40, 1, 3, K, "y"}},
         8,
         0},
        {"8 frames behind is late",
         {{0, 1000, 0, 1, K, "a"}, {0, 993, 0, 3, K, "x"}, {0, 993, 1, 3, K, "y"}},
         1001,
         0},
        {"127 frames behind and its next piece start the stream again",
         {{0, 1000, 0, 1, K, "a"}, {0, 874, 0, 3, K, "x"}, {0, 874, 1, 3, K, "y"}},
         874,
         2},
        {"nor do two pieces of a frame 127 behind that is no key frame's",
         {{0, 1000, 0, 1, K, "a"}, {0, 874, 0, 3, V, "x"}, {0, 874, 1, 3, V, "y"}},
         1001,
         0},
        {"a lone key frame 127 frames behind moves nothing",
         {{0, 1000, 0, 1, K, "a"}, {0, 874, 0, 3, K, "x"}, {0, 1001, 0, 2, V, "b"}},
         1001,
         1},
        {"a numbering that starts again at 1 starts at its key frame",
         {{0, 100000, 0, 1, K, "a"},
          {0, 1, 0, 2, V, "p"},
          {0, 2, 0, 2, V, "q"},
          {0, 3, 0, 3, K, "x"},
          {0, 3, 1, 3, K, "y"}},
         3,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(NoPreBuffer());
        engine.Run(c.steps);
        EXPECT_EQ(engine.reorder.CurrentFrame(), c.current);
        EXPECT_EQ(engine.reorder.Waiting(), c.waiting);
    }
}

TEST(Reorder, StallOfMoreThan1500MsResynchronisesAtACompleteKeyFrame)
{
    const std::vector<Step> lost = {
        {0, 7, 0, 1, K, "k"}, PaceAt(0), {0, 8, 1, 2, V, "b"}, {10, 9, 0, 1, K, "K"}};
    struct Case {
        const char* name;
        uint32_t arrival;
        std::vector<std::string> expected;
    } cases[] = {
        {"1500 ms of waiting is not a stall", 1500, {"frame k", "resend 8/0 #1 @0", "resend 8/0 #2 @1500"}},
        {"1501 ms skips to the key frame", 1501, {"frame k", "resend 8/0 #1 @0", "frame K", "frame n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = lost;
        steps.push_back(PaceAt(0));
        steps.push_back({c.arrival, 10, 0, 1, V, "n"});
        steps.push_back(PaceAt(c.arrival));
        steps.push_back(PaceAt(c.arrival + 40));
        Engine engine(NoPreBuffer());
        // The requests at 0 stamp the head; no scan runs in between.
        EXPECT_EQ(engine.Run(steps), c.expected);
    }
}

TEST(Reorder, DeliveryWaitsForThePreBufferThenFollowsTheFrameRate)
{
    Engine engine{ReorderLimits()};
    std::string rate10(29, 'x');
    rate10[28] = 10;  // 10 frames per second
    std::vector<Step> steps;
    for (uint32_t f = 1; f <= 49; ++f)
        steps.push_back({0, f, 0, 1, f == 1 ? K : V, f == 1 ? rate10 : "p"});
    steps.push_back(PaceAt(0));
    EXPECT_TRUE(engine.Run(steps).empty());
    steps = {{1, 50, 0, 1, V, "p"}, PaceAt(1), PaceAt(100), PaceAt(101), PaceAt(140), PaceAt(141)};
    EXPECT_EQ(engine.Run(steps), (std::vector<std::string>{"frame " + rate10, "frame p", "frame p"}));
    EXPECT_EQ(engine.reorder.FrameIntervalMs(), 40u);  // byte 28 of "p..." is absent: 25 per second
}

TEST(Reorder, AudioLeavesInFrameOrderAtOnce)
{
    RunSchedules({
        {"a single-packet audio frame leaves on arrival", {{0, 3, 0, 1, A, "a"}}, {"audio a"}},
        {"a later audio frame waits for the one before",
         {{0, 3, 0, 1, A, "a"}, {0, 5, 0, 1, A, "c"}, {0, 4, 0, 1, A, "b"}},
         {"audio a", "audio b", "audio c"}},
        {"an older audio frame is ignored", {{0, 3, 0, 1, A, "a"}, {0, 2, 0, 1, A, "x"}}, {"audio a"}},
        {"a numbering that starts again lower goes on once its next packet follows",
         {{0, 500, 0, 1, A, "a"},
          {0, 501, 0, 1, A, "b"},
          {0, 380, 0, 1, A, "c"},
          {0, 381, 0, 1, A, "d"},
          {0, 382, 0, 1, A, "e"}},
         {"audio a", "audio b", "audio c", "audio d", "audio e"}},
        {"so does one that jumps far ahead",
         {{0, 3, 0, 1, A, "a"}, {0, 90000, 0, 1, A, "b"}, {0, 90001, 0, 1, A, "c"}},
         {"audio a", "audio b", "audio c"}},
        {"sound across the wrap of its numbers",
         {{0, 0xFFFFFFFFu, 0, 1, A, "a"}, {0, 1, 0, 1, A, "c"}, {0, 0, 0, 1, A, "b"}},
         {"audio a", "audio b", "audio c"}},
    });
}

// A sender that forges the device's address and port sends sound of a
// numbering of its own between the device's packets, one at a time: none
// of it goes on, and all of the device's does.
TEST(Reorder, ForgedSoundOneAtATimeBetweenTheDevicesPacketsIsDropped)
{
    std::vector<Step> steps;
    std::vector<std::string> expected;
    for (uint32_t n = 0; n < 150; ++n) {
        steps.push_back({0, 1 + n, 0, 1, A, "g"});
        steps.push_back({0, 70000 + n, 0, 1, A, "f"});
        expected.push_back("audio g");
    }
    Engine engine(NoPreBuffer());
    EXPECT_EQ(engine.Run(steps), expected);
}

// A frame that starts with an item head of the player's stream format goes
// on only when it holds the payload the head announces.
TEST(Reorder, AFrameWhoseItemHeadAnnouncesMoreThanItHoldsIsDropped)
{
    auto item = [](uint32_t announced, const std::string& payload) {
        std::string head("\0\0\1\x0e", 4);
        for (int shift = 0; shift < 32; shift += 8)
            head += char(announced >> shift);
        return head + std::string(4, '\0') + payload;
    };
    struct Case {
        const char* name;
        std::string frame;
        bool delivered;
    } cases[] = {
        {"as many as it holds", item(3, "abc"), true},
        {"fewer", item(2, "abc"), true},
        {"one more", item(4, "abc"), false},
        {"a head cut short", item(4, "").substr(0, 11), false},
        {"no head", "abc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(NoPreBuffer());
        const auto events =
            engine.Run({{0, 7, 0, 1, K, c.frame}, {0, 8, 0, 1, V, "n"}, PaceAt(0), PaceAt(40)});
        std::vector<std::string> expected{"frame n"};
        if (c.delivered)
            expected.insert(expected.begin(), "frame " + c.frame);
        EXPECT_EQ(events, expected);
    }
}

TEST(Reorder, MalformedPacketsAreRefused)
{
    auto good = Packet(7, 0, 1, K, "abc");
    struct Case {
        const char* name;
        size_t offset;  // a word to overwrite, or the length to cut to
        uint32_t value;
        bool cut;
    } cases[] = {
        {"31 bytes", 31, 0, true},
        {"an empty payload", 28, 0, false},
        {"bad magic", 0, 0x4568, false},
        {"payload beyond the datagram", 28, 4, false},
        {"index beyond the count", 8, 1, false},
        {"count 0", 12, 0, false},
        {"huge count", 12, 0x10000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = good;
        if (c.cut)
            p.resize(c.offset);
        else
            std::memcpy(p.data() + c.offset, &c.value, 4);
        Recorder sink;
        CReorder reorder(sink);
        EXPECT_FALSE(reorder.OnPacket(p.data(), p.size(), 0));
        EXPECT_EQ(reorder.Waiting() + reorder.Ready(), 0u);
    }
    Recorder sink;
    CReorder reorder(sink);
    EXPECT_TRUE(reorder.OnPacket(good.data(), good.size(), 0));
}

TEST(Reorder, WaitingListAndResendMapStayBounded)
{
    ReorderLimits limits = NoPreBuffer();
    limits.maxWaiting = 8;
    limits.maxResendEntries = 5;
    Engine engine(limits);
    engine.Run({{0, 7, 0, 1, K, "k"}, PaceAt(0)});
    // Frames 8 to 27, each missing packet 0 of 4 and arriving with 1 to 3.
    for (uint32_t f = 8; f <= 27; ++f) {
        for (uint32_t i = 1; i < 4; ++i)
            engine.Run({{0, f, i, 4, V, "p"}, PaceAt(0)});
        EXPECT_LE(engine.reorder.Waiting(), 8u);
        EXPECT_LE(engine.reorder.ResendEntries(), 5u);
    }
    limits.maxWaiting = 4096;
    Engine wide(limits);
    wide.Run({{0, 7, 0, 1, K, "k"}, PaceAt(0)});
    for (uint32_t f = 8; f <= 27; ++f)
        wide.Run({{0, f, 1, 2, V, "p"}, PaceAt(0)});
    EXPECT_EQ(wide.reorder.Waiting(), 20u);
    EXPECT_EQ(wide.reorder.ResendEntries(), 5u);
}

// A piece with other bytes (or another count) than one of its frame's
// pieces waiting is of another frame of its number: the device's numbering
// started again. A frame that is not whole then goes, and with it the
// frames up to the next key frame, which need it; a frame that came whole
// goes on, and what comes again of its number is late.
TEST(Reorder, APieceWithOtherBytesShowsTheNumberingStartedAgain)
{
    RunSchedules({
        {"the first frame: it and the frames after it up to the next key frame go",
         {{0, 7, 0, 2, K, "x"},
          {0, 7, 0, 2, K, "a"},
          {0, 7, 1, 2, K, "b"},
          {0, 8, 0, 1, V, "8"},
          {0, 9, 0, 1, K, "9"},
          {0, 10, 0, 1, V, "t"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80)},
         {"frame 9", "frame t"}},
        {"a later frame: the frames before it go on, and its pieces that come again are not taken",
         {{0, 7, 0, 1, K, "k"},
          {0, 8, 0, 2, V, "a"},
          {0, 9, 0, 2, V, "x"},
          {0, 9, 0, 2, V, "c"},
          {0, 9, 0, 2, V, "c"},
          {0, 9, 1, 2, V, "d"},
          {0, 8, 1, 2, V, "b"},
          {0, 10, 0, 1, V, "t"},
          {0, 11, 0, 1, K, "K"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80),
          PaceAt(120)},
         {"frame k", "frame ab", "frame K"}},
        {"a whole key frame's: it goes on",
         {{0, 7, 0, 1, K, "k"},
          {0, 8, 0, 2, K, "a"},
          {0, 8, 1, 2, K, "b"},
          {0, 8, 1, 2, K, "y"},
          {0, 9, 0, 1, V, "9"},
          {0, 10, 0, 1, K, "K"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80),
          PaceAt(120)},
         {"frame k", "frame ab", "frame 9", "frame K"}},
        {"a piece that announces another count: the frame's own pieces on their way complete it",
         {{0, 7, 0, 2, K, "a"}, {0, 7, 0, 3, K, "x"}, {0, 7, 1, 2, K, "b"}, PaceAt(0)},
         {"frame ab"}},
        {"a forged key frame ahead goes on in place of the device's frame of its number; the device's "
         "frames go on around it",
         {{0, 0, 0, 1, K, "0"},
          {0, 1, 0, 1, V, "1"},
          {0, 2, 0, 1, V, "2"},
          {0, 4, 0, 1, K, "x4"},
          {0, 3, 0, 1, V, "3"},
          {0, 4, 0, 1, V, "4"},
          {0, 5, 0, 1, V, "5"},
          {0, 9, 0, 1, K, "x9"},
          {0, 6, 0, 1, V, "6"},
          {0, 7, 0, 1, K, "7"},
          {0, 8, 0, 1, V, "8"},
          {0, 9, 0, 1, V, "9"},
          {0, 10, 0, 1, V, "10"},
          PaceAt(0),
          PaceAt(40),
          PaceAt(80),
          PaceAt(120),
          PaceAt(160),
          PaceAt(200),
          PaceAt(240)},
         {"frame 0", "frame 1", "frame 2", "frame 3", "frame x4", "frame 5", "frame 6"}},
    });
}

// A frame that is whole but still waits to be handed on (the pre-buffer
// holds it) is compared too: it came first, and goes on.
TEST(Reorder, APieceWithOtherBytesOfAFrameWaitingToBeHandedOnIsLate)
{
    ReorderLimits limits;
    limits.preBufferMs = 1000;
    Engine engine(limits);
    EXPECT_EQ(engine.Run({{0, 7, 0, 1, K, "k"},
                          {0, 8, 0, 1, V, "x"},
                          {0, 8, 0, 1, V, "8"},
                          {0, 9, 0, 1, V, "9"},
                          {0, 10, 0, 1, K, "K"},
                          {0, 11, 0, 1, V, "e"},
                          PaceAt(1000),
                          PaceAt(1040),
                          PaceAt(1080),
                          PaceAt(1120)}),
              (std::vector<std::string>{"frame k", "frame x", "frame 9", "frame K"}));
}

// A numbering that starts again a few frames lower sends again, piece
// after piece with other bytes or other counts, frames that came whole
// before it and wait to be handed on: the frames waiting go on and its own
// up to the old number are late, whatever its frames' piece counts.
// Further than kLateFrames behind, a key frame and its next piece are a
// jump: the frames waiting go on, and the new numbering after them.
TEST(Reorder, ANumberingThatStartsAgainAFewFramesLowerCostsOnlyItsFramesUpToTheOldNumber)
{
    ReorderLimits limits;
    limits.preBufferMs = 1000;
    // One-piece frames from..to of the old numbering, key frame first.
    auto frames = [](uint32_t from, uint32_t to) {
        std::vector<Step> steps;
        for (uint32_t f = from; f <= to; ++f)
            steps.push_back({0, f, 0, 1, f == from ? K : V, std::to_string(f)});
        return steps;
    };
    auto join = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto paced = [](std::vector<Step> steps, uint32_t count) {
        for (uint32_t n = 0; n < count; ++n)
            steps.push_back(PaceAt(1000 + 40 * n));
        return steps;
    };
    auto handed = [](std::vector<std::string> names) {
        for (std::string& name : names)
            name = "frame " + name;
        return names;
    };
    RunSchedules(
        {
            {"2 lower in one-piece frames",
             paced(join(frames(7, 10), {{0, 9, 0, 1, K, "x"}, {0, 10, 0, 1, V, "y"}, {0, 11, 0, 1, V, "z"}}),
                   6),
             handed({"7", "8", "9", "10", "z"})},
            {"3 lower in two-piece frames",
             paced({{0, 7, 0, 2, K, "k"},
                    {0, 7, 1, 2, K, "k"},
                    {0, 8, 0, 2, V, "a"},
                    {0, 8, 1, 2, V, "a"},
                    {0, 9, 0, 2, V, "b"},
                    {0, 9, 1, 2, V, "b"},
                    {0, 10, 0, 2, V, "c"},
                    {0, 10, 1, 2, V, "c"},
                    {0, 8, 0, 2, K, "X"},
                    {0, 8, 1, 2, K, "X"},
                    {0, 9, 0, 2, V, "Y"},
                    {0, 9, 1, 2, V, "Y"},
                    {0, 10, 0, 2, V, "W"},
                    {0, 10, 1, 2, V, "W"},
                    {0, 11, 0, 2, V, "Z"},
                    {0, 11, 1, 2, V, "Z"}},
                   6),
             handed({"kk", "aa", "bb", "cc", "ZZ"})},
            {"3 lower in two-piece frames, reordered, with a copy of an old piece and a piece lost",
             paced({{0, 7, 0, 2, K, "k"},
                    {0, 7, 1, 2, K, "k"},
                    {0, 8, 0, 2, V, "a"},
                    {0, 8, 1, 2, V, "a"},
                    {0, 9, 0, 2, V, "b"},
                    {0, 9, 1, 2, V, "b"},
                    {0, 10, 0, 2, V, "c"},
                    {0, 10, 1, 2, V, "c"},
                    {0, 8, 1, 2, K, "X"},
                    {0, 9, 0, 2, V, "Y"},
                    {0, 9, 1, 2, V, "b"},
                    {0, 8, 0, 2, K, "X"},
                    {0, 10, 1, 2, V, "W"},
                    {0, 10, 0, 2, V, "W"},
                    {0, 11, 0, 2, V, "Z"},
                    {0, 11, 1, 2, V, "Z"}},
                   6),
             handed({"kk", "aa", "bb", "cc", "ZZ"})},
            {"2 lower onto frames that wait behind a missing one",
             paced({{0, 7, 0, 1, K, "7"},
                    {0, 9, 0, 1, V, "9"},
                    {0, 10, 0, 1, V, "10"},
                    {0, 9, 0, 1, K, "x"},
                    {0, 10, 0, 1, V, "y"},
                    {0, 11, 0, 1, V, "z"},
                    {0, 8, 0, 1, V, "8"}},
                   6),
             handed({"7", "8", "9", "10", "z"})},
            {"2 lower with a packet of the old numbering still on its way",
             paced(join(frames(7, 10), {{0, 9, 0, 1, K, "x"},
                                        {0, 11, 0, 1, V, "11"},
                                        {0, 10, 0, 1, V, "y"},
                                        {0, 11, 0, 1, V, "z"},
                                        {0, 12, 0, 1, V, "w"}}),
                   7),
             handed({"7", "8", "9", "10", "11", "w"})},
            {"4 lower, first meeting a frame that waits",
             paced(join(join(frames(1, 6), {{0, 4, 0, 1, V, "q"}, PaceAt(100)}), {{100, 5, 0, 1, K, "5'"},
                                                                                  {100, 6, 0, 1, V, "6'"},
                                                                                  {100, 7, 0, 1, V, "7'"},
                                                                                  {100, 8, 0, 1, V, "8'"}}),
                   8),
             handed({"1", "2", "3", "4", "5", "6", "7'", "8'"})},
            {"1 lower: its frame of the old number goes",
             paced(join(frames(7, 9), {{0, 9, 0, 1, K, "x"}, {0, 10, 0, 1, V, "y"}, {0, 11, 0, 1, K, "z"}}),
                   6),
             handed({"7", "8", "9", "y", "z"})},
            {"2 lower in frames of other piece counts",
             paced({{0, 7, 0, 1, K, "7"},
                    {0, 8, 0, 2, V, "8"},
                    {0, 8, 1, 2, V, "8"},
                    {0, 9, 0, 1, V, "9"},
                    {0, 10, 0, 3, V, "a"},
                    {0, 10, 1, 3, V, "b"},
                    {0, 10, 2, 3, V, "c"},
                    {0, 9, 0, 2, K, "x"},
                    {0, 9, 1, 2, K, "x"},
                    {0, 10, 0, 1, V, "y"},
                    {0, 11, 0, 2, V, "z"},
                    {0, 11, 1, 2, V, "z"}},
                   6),
             handed({"7", "88", "9", "abc", "zz"})},
            {"a forged first piece that completes a frame goes on with the device's other piece; the "
             "device's own of its number is late",
             paced({{0, 7, 0, 1, K, "k"},
                    {0, 8, 0, 2, V, "x"},
                    {0, 8, 1, 2, V, "b"},
                    {0, 9, 0, 1, V, "9"},
                    {0, 8, 0, 2, V, "a"},
                    {0, 10, 0, 1, V, "t"},
                    {0, 11, 0, 1, K, "K"}},
                   5),
             handed({"k", "xb", "9", "t", "K"})},
            {"10 lower, a key frame and the frame after it: a jump",
             paced(join(frames(1, 12), {{0, 3, 0, 1, K, "x"}, {0, 4, 0, 1, V, "y"}}), 15),
             handed({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "x", "y"})},
        },
        limits);
}

// Sound that waited behind a gap goes on once the gap is given up, by the
// skip ahead or a confirmed jump: only what never came is lost. A numbering
// that goes by a steady step goes on payload by payload.
TEST(Reorder, SoundLosesOnlyWhatNeverCame)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> frames;  // sent in this order, each once
        bool steady;                   // each payload goes on by the time the next one comes
    };
    // count frames from `from`, step apart (wrapping at 32 bits).
    auto run = [](uint32_t from, uint32_t count, uint32_t step = 1) {
        std::vector<uint32_t> frames;
        for (uint32_t n = 0; n < count; ++n)
            frames.push_back(from + n * step);
        return frames;
    };
    auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"15 lost", join(run(1, 49), run(65, 151)), false},
        {"20 lost", join(run(1, 49), run(70, 151)), false},
        {"30 lost", join(run(1, 49), run(80, 151)), false},
        {"40 lost", join(run(1, 49), run(90, 151)), false},
        {"100 lost", join(run(1, 49), run(150, 151)), false},
        {"a numbering that jumps 30 ahead", join(run(1, 100), run(131, 100)), false},
        {"numbered 2 apart", run(2, 200, 2), true},
        {"numbered 3 apart from 7", run(7, 200, 3), true},
        {"numbered 2 apart, jumping far ahead", join(run(2, 100, 2), run(90000, 100, 2)), true},
        {"numbered 2 apart, starting again lower", join(run(1000, 100, 2), run(10, 100, 2)), true},
        {"numbered 2 apart, 15 lost", join(run(2, 50, 2), run(132, 150, 2)), false},
        {"one by one across the wrap", run(0xFFFFFF9Cu, 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(NoPreBuffer());
        std::vector<std::string> expected;
        size_t waited = 0;  // payloads still waiting when the one after the next came
        for (uint32_t frame : c.frames) {
            const std::string payload = std::to_string(frame);
            engine.Run({{0, frame, 0, 1, A, payload}});
            expected.push_back("audio " + payload);
            // The second payload waits for the third, which tells the step;
            // a jump waits for the payload that confirms it.
            waited += engine.sink.events.size() + 1 < expected.size() ? 1 : 0;
        }
        if (c.steady) {
            EXPECT_EQ(waited, 0u);
        }
        // The last payloads may still wait behind the gap: a jump far away
        // and the payload one step after it give it up.
        const uint32_t step = c.frames.back() - c.frames[c.frames.size() - 2];
        const uint32_t jump = c.frames.back() + 100000 * step;
        engine.Run({{0, jump, 0, 1, A, "j"}, {0, jump + step, 0, 1, A, "k"}});
        expected.push_back("audio j");
        expected.push_back("audio k");
        EXPECT_EQ(engine.sink.events, expected);
    }
}

// Sound behind a gap waits at most 1500 ms after the oldest payload behind
// it came, on time alone: at a pause or a stream's end nothing else gives
// the gap up.
TEST(Reorder, SoundBehindAGapGoesOnOnTimeAlone)
{
    auto sound = [](uint32_t at, uint32_t frame) { return Step{at, frame, 0, 1, A, std::to_string(frame)}; };
    RunSchedules({
        {"a payload lost",
         {sound(0, 1), sound(0, 3), sound(100, 4), PaceAt(1500), PaceAt(1501)},
         {"audio 1", "audio 3", "audio 4"}},
        {"the time not reached", {sound(0, 1), sound(0, 3), sound(100, 4), PaceAt(1500)}, {"audio 1"}},
        {"two gaps, the second behind a payload that came later",
         {sound(0, 1), sound(0, 3), sound(1000, 5), PaceAt(1501), PaceAt(2500), PaceAt(2501)},
         {"audio 1", "audio 3", "audio 5"}},
        {"the oldest behind the gap is not the lowest-numbered",
         {sound(0, 1), sound(0, 4), sound(1000, 3), PaceAt(1501)},
         {"audio 1", "audio 3", "audio 4"}},
        {"a head that lacks a piece goes, the payload behind it goes on",
         {sound(0, 1), {0, 3, 0, 2, A, "3a"}, sound(0, 4), PaceAt(1501)},
         {"audio 1", "audio 4"}},
    });
}

TEST(Reorder, SoundNumberedByAStepSkipsNoCopyAndNoLatePayloadTwice)
{
    RunSchedules({
        {"a copy of the last payload is dropped",
         {{0, 2, 0, 1, A, "a"},
          {0, 4, 0, 1, A, "b"},
          {0, 6, 0, 1, A, "c"},
          {0, 6, 0, 1, A, "c"},
          {0, 8, 0, 1, A, "d"}},
         {"audio a", "audio b", "audio c", "audio d"}},
        {"a payload that overtook the one before it waits for it",
         {{0, 2, 0, 1, A, "a"},
          {0, 4, 0, 1, A, "b"},
          {0, 6, 0, 1, A, "c"},
          {0, 10, 0, 1, A, "e"},
          {0, 8, 0, 1, A, "d"}},
         {"audio a", "audio b", "audio c", "audio d", "audio e"}},
        {"a device that goes back to steps of one is followed",
         {{0, 2, 0, 1, A, "a"},
          {0, 4, 0, 1, A, "b"},
          {0, 6, 0, 1, A, "c"},
          {0, 7, 0, 1, A, "d"},
          {0, 8, 0, 1, A, "e"}},
         {"audio a", "audio b", "audio c", "audio d", "audio e"}},
        {"a lone stray far away moves nothing",
         {{0, 2, 0, 1, A, "a"},
          {0, 4, 0, 1, A, "b"},
          {0, 6, 0, 1, A, "c"},
          {0, 7000, 0, 1, A, "x"},
          {0, 8, 0, 1, A, "d"},
          {0, 7002, 0, 1, A, "y"},
          {0, 10, 0, 1, A, "e"}},
         {"audio a", "audio b", "audio c", "audio d", "audio e"}},
    });
}

// The receive thread's view of the engine: packets arrive at their times,
// and between them the thread sleeps until PaceWaitMs says (plus `late` ms
// of a slow wake-up). What the sink got, each event with its time.
struct Arrival {
    uint32_t at;
    std::vector<uint8_t> packet;
};

std::vector<std::string> RunAsThread(CReorder& reorder, Recorder& sink, const std::vector<Arrival>& arrivals,
                                     uint32_t until, uint32_t late = 0)
{
    std::vector<std::string> timed;
    size_t seen = 0;
    auto note = [&](uint32_t now) {
        for (; seen < sink.events.size(); ++seen)
            timed.push_back(sink.events[seen] + " @" + std::to_string(now));
    };
    uint32_t now = 0;
    size_t next = 0;
    // Each turn handles a packet or a deadline; a step whose deadline does
    // not move would turn here forever.
    for (int turn = 0; turn < 100000; ++turn) {
        const int wait = reorder.PaceWaitMs(now);
        const bool arriving = next < arrivals.size();
        if (wait < 0 && !arriving)
            return timed;
        uint32_t wake = wait < 0 ? arrivals[next].at : now + uint32_t(wait) + late;
        if (arriving && arrivals[next].at <= wake)
            wake = arrivals[next].at;
        if (wake > until)
            return timed;
        now = wake;
        sink.now = now;
        while (next < arrivals.size() && arrivals[next].at == now) {
            reorder.OnPacket(arrivals[next].packet.data(), arrivals[next].packet.size(), now);
            ++next;
        }
        reorder.Pace(now);
        note(now);
    }
    ADD_FAILURE() << "the engine's deadline did not move";
    return timed;
}

// Frames of rate frames a second (byte 28 of the payload), pieces each, the
// first frame a key frame, sent from `from` one interval apart.
std::vector<Arrival> Live(uint32_t frames, uint8_t rate, uint32_t pieces, uint32_t from = 0)
{
    std::vector<Arrival> out;
    for (uint32_t f = 1; f <= frames; ++f) {
        for (uint32_t i = 0; i < pieces; ++i) {
            std::string payload(i == 0 ? 29 : 1, char('a' + i));
            if (i == 0) {
                payload[0] = char('0' + f % 10);
                payload[28] = char(rate);
            }
            out.push_back({from + (f - 1) * (1000u / rate), Packet(f, i, pieces, f == 1 ? K : V, payload)});
        }
    }
    return out;
}

// The same frames, all arriving at once (a backlog).
std::vector<Arrival> AllAt(std::vector<Arrival> arrivals, uint32_t at)
{
    for (Arrival& arrival : arrivals)
        arrival.at = at;
    return arrivals;
}

std::vector<uint32_t> DeliveryTimes(const std::vector<std::string>& timed)
{
    std::vector<uint32_t> out;
    for (const std::string& event : timed) {
        if (event.compare(0, 6, "frame ") == 0)
            out.push_back(uint32_t(std::stoul(event.substr(event.rfind('@') + 1))));
    }
    return out;
}

// Delivery starts once 50 packets of whole frames are ready, or 2 s after
// the first whole frame, and then each frame is due one interval after the
// one before it on the stream's clock: a late wake-up catches up, and what
// waits at a stream's end is handed on without another packet.
TEST(Reorder, FramesAreDueOnTheStreamsClockAfterABoundedPreBuffer)
{
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        uint32_t late;
        std::vector<uint32_t> times;  // of the deliveries, in frame order
    };
    auto every = [](uint32_t first, uint32_t step, uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(first + i * step);
        return out;
    };
    auto Join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"2 frames a second: 2 s after the first frame, then 500 ms apart", Live(6, 2, 1), 0,
         every(2000, 500, 6)},
        {"1 a second: the same", Live(3, 1, 1), 0, every(2000, 1000, 3)},
        {"25 a second in 3 pieces: at the 50th packet (frame 17), then 40 ms apart", Live(40, 25, 3), 0,
         every(640, 40, 40)},
        {"a stream of 10 frames ends: 2 s after its first frame", Live(10, 25, 1), 0, every(2000, 40, 10)},
        {"wake-ups 30 ms late: each frame 30 ms after its due time, not 30 ms more each",
         AllAt(Live(20, 25, 3), 0), 30, Join({0}, every(70, 40, 19))},
        {"wake-ups 130 ms late: the frames due meanwhile go at once",
         AllAt(Live(20, 25, 3), 0),
         130,
         {0, 170, 170, 170, 170, 330, 330, 330, 330, 490, 490, 490, 490, 650, 650, 650, 650, 810, 810, 810}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder sink;
        std::atomic<uint32_t> counter{0};
        CReorder reorder(sink, &counter);
        EXPECT_EQ(DeliveryTimes(RunAsThread(reorder, sink, c.arrivals, 60000, c.late)), c.times);
    }
}

// Pacing steps at fixed times, as a thread that wakes on its own schedule:
// one 15 ms apart from 25 frames a second is behind its frames at once, and
// each step hands on every frame due.
TEST(Reorder, AStepThatComesLateHandsOnEveryFrameDue)
{
    ReorderLimits limits;
    limits.preBufferPackets = 1;
    Engine engine(limits);
    std::vector<Step> steps;
    for (uint32_t f = 1; f <= 100; ++f)
        steps.push_back({0, f, 0, 1, f == 1 ? K : V, "f"});
    for (uint32_t at = 0; at <= 4000; at += 15)
        steps.push_back(PaceAt(at));
    const std::vector<std::string> events = engine.Run(steps);
    EXPECT_EQ(events.size(), 100u);
    EXPECT_EQ(engine.reorder.Ready(), 0u);
}

// Frames behind one that never completes go on from the next whole key
// frame once the head waited 1500 ms, with no packet after it.
TEST(Reorder, AStallResynchronisesOnTimeAlone)
{
    Engine engine(NoPreBuffer());
    std::vector<Step> steps = {
        {0, 7, 0, 1, K, "k"},  PaceAt(0), {0, 8, 1, 2, V, "b"}, {0, 9, 0, 1, V, "9"}, {0, 10, 0, 1, K, "K"},
        {0, 11, 0, 1, V, "e"}, PaceAt(0)};
    for (uint32_t at = 100; at <= 3000; at += 100)
        steps.push_back(PaceAt(at));
    EXPECT_EQ(engine.Run(steps), (std::vector<std::string>{"frame k", "resend 8/0 #1 @0",
                                                           "resend 8/0 #2 @500", "frame K", "frame e"}));
}

// A pass's pacing step takes the time read before its packets, which carry
// their own, a little later: such a step sees no time passed since them,
// neither the pre-buffer's 2 s nor a stall's 1500 ms.
TEST(Reorder, AStepWhoseTimeIsALittleBehindItsPacketsSeesNoTimePassed)
{
    RunSchedules(
        {{"the pre-buffer", {{1000, 7, 0, 1, K, "k"}, PaceAt(999), PaceAt(2999)}, {}},
         {"the pre-buffer's end", {{1000, 7, 0, 1, K, "k"}, PaceAt(999), PaceAt(3000)}, {"frame k"}}},
        ReorderLimits());
    RunSchedules({
        {"a stall (its head not asked for again, so not stamped by the step)",
         {{0, 7, 0, 1, K, "k"},
          PaceAt(0),
          {900, 8, 2, 3, V, "c"},
          PaceAt(900),
          {1000, 8, 1, 3, V, "b"},
          {1000, 9, 0, 1, K, "K"},
          PaceAt(999),
          PaceAt(1049)},
         {"frame k", "resend 8/0 #1 @900", "resend 8/1 #2 @900"}},
    });
}

// One-piece video frames from..to (a key frame every tenth from `key`),
// each with its number as its payload, sent `from` one interval of 40 ms
// after the other from `at`; `tag` marks another numbering's payloads.
std::vector<Arrival> OnePiece(uint32_t from, uint32_t to, uint32_t key, uint32_t at,
                              const std::string& tag = "")
{
    std::vector<Arrival> out;
    for (uint32_t f = from; f <= to; ++f) {
        const uint8_t type = (f - key) % 10 == 0 ? K : V;
        out.push_back({at + (f - from) * 40, Packet(f, 0, 1, type, tag + std::to_string(f))});
    }
    return out;
}

// The arrivals but those of the frames named (lost).
std::vector<Arrival> Without(std::vector<Arrival> arrivals, const std::set<uint32_t>& frames)
{
    arrivals.erase(std::remove_if(arrivals.begin(), arrivals.end(),
                                  [&frames](const Arrival& arrival) {
                                      uint32_t frame = 0;
                                      std::memcpy(&frame, arrival.packet.data() + 4, sizeof frame);
                                      return frames.count(frame) != 0;
                                  }),
                   arrivals.end());
    return arrivals;
}

std::vector<Arrival> Joined(std::vector<Arrival> a, const std::vector<Arrival>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The device's packets and another sender's, driven as the receive thread
// drives the engine; the device answers each resend request 5 ms later with
// the packet it sent under that frame and index, as the simulated device
// does, but for the frames `unanswered`. The packets of the frames `lost`
// never arrive, yet the device has them to answer with. The frames handed
// on.
std::vector<std::string> RunAnswered(const std::vector<Arrival>& device, const std::vector<Arrival>& other,
                                     uint32_t until, const std::set<uint32_t>& unanswered = {},
                                     const std::set<uint32_t>& lost = {})
{
    Recorder sink;
    std::atomic<uint32_t> counter{0};
    CReorder reorder(sink, &counter);
    std::multimap<uint32_t, std::vector<uint8_t>> due;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> sent;
    for (const Arrival& arrival : device) {
        uint32_t head[3];
        std::memcpy(head, arrival.packet.data(), sizeof head);
        if (lost.count(head[1]) == 0)
            due.emplace(arrival.at, arrival.packet);
        sent.emplace(std::make_pair(head[1], head[2]), arrival.packet);
    }
    for (const Arrival& arrival : other)
        due.emplace(arrival.at, arrival.packet);
    std::vector<std::string> frames;
    uint32_t now = 0;
    size_t seen = 0;
    for (int turn = 0; turn < 100000; ++turn) {
        const int wait = reorder.PaceWaitMs(now);
        if (wait < 0 && due.empty())
            break;
        uint32_t wake = wait < 0 ? due.begin()->first : now + uint32_t(wait);
        if (!due.empty() && due.begin()->first < wake)
            wake = due.begin()->first;
        if (wake > until)
            break;
        now = wake;
        sink.now = now;
        for (auto it = due.begin(); it != due.end() && it->first == now; it = due.erase(it))
            reorder.OnPacket(it->second.data(), it->second.size(), now);
        reorder.Pace(now);
        for (; seen < sink.events.size(); ++seen) {
            const std::string& event = sink.events[seen];
            unsigned frame = 0, index = 0;
            if (event.compare(0, 6, "frame ") == 0)
                frames.push_back(event.substr(6));
            else if (std::sscanf(event.c_str(), "resend %u/%u", &frame, &index) == 2 &&
                     sent.count({frame, index}) != 0 && unanswered.count(frame) == 0)
                due.emplace(now + 5, sent[{frame, index}]);
        }
    }
    return frames;
}

// The device's frames (numbered names) among those handed on: each once and
// in order, and how many of from..to never went on.
size_t LostOfTheDevices(const std::vector<std::string>& frames, uint32_t from, uint32_t to)
{
    std::vector<uint32_t> own;
    for (const std::string& name : frames) {
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) != 0)
            own.push_back(uint32_t(std::stoul(name)));
    }
    EXPECT_TRUE(std::adjacent_find(own.begin(), own.end(), std::greater_equal<>()) == own.end())
        << "the device's frames went on twice or out of order";
    size_t lost = 0;
    for (uint32_t f = from; f <= to; ++f)
        lost += std::count(own.begin(), own.end(), f) == 0 ? 1 : 0;
    return lost;
}

// A numbering that starts again 5 lower while the frames of the one before
// wait to be handed on, at the stream's pace, its frames of other piece
// counts than the old ones of their numbers but for one: the old frames all
// go on, the new numbering's up to the old number are late, and its frames
// after the old number go on.
TEST(Reorder, ARestartAFewLowerWhateverItsPieceCountsCostsOnlyItsFramesUpToTheOldNumber)
{
    // Frames 1 to 24 of the old numbering (pieces: one, but two for 22),
    // then 20 to 39 of the new one (two pieces each, key frames at 20 and
    // 30), one frame every 40 ms.
    std::vector<Arrival> device;
    std::vector<std::string> expected;
    uint32_t at = 0;
    auto frame = [&](uint32_t number, uint32_t count, bool key, const std::string& name) {
        for (uint32_t i = 0; i < count; ++i)
            device.push_back({at, Packet(number, i, count, key ? K : V, name)});
        at += 40;
    };
    for (uint32_t f = 1; f <= 24; ++f) {
        frame(f, f == 22 ? 2 : 1, f == 1 || f == 11 || f == 21, std::to_string(f));
        expected.push_back(f == 22 ? "2222" : std::to_string(f));
    }
    for (uint32_t f = 20; f <= 39; ++f) {
        frame(f, 2, f == 20 || f == 30, "r" + std::to_string(f));
        if (f > 24)
            expected.push_back("r" + std::to_string(f) + "r" + std::to_string(f));
    }
    EXPECT_EQ(RunAnswered(device, {}, 60000), expected);
}

// A frame goes on once whatever moved the stream. A numbering that really
// started again lower loses nothing; the device answers each request with
// the packet it sent last under that frame and index. A sender that forges
// the device's address and port with a frame behind or ahead of the
// stream's may cost the device's frames up to the next key frame (a
// forged key frame behind is a numbering that started again, one ahead a
// jump), but none goes on twice or behind a newer one.
TEST(Reorder, AFrameGoesOnOnceWhateverMovedTheStream)
{
    auto forged = [](uint32_t frame, uint32_t at) {
        return std::vector<Arrival>{{at, Packet(frame, 0, 2, K, "s")}, {at, Packet(frame, 1, 2, K, "s")}};
    };
    auto names = [](uint32_t from, uint32_t to, const std::string& tag = "") {
        std::vector<std::string> out;
        for (uint32_t f = from; f <= to; ++f)
            out.push_back(tag + std::to_string(f));
        return out;
    };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    EXPECT_EQ(RunAnswered(Joined(OnePiece(1, 30, 1, 0), OnePiece(19, 48, 19, 1200, "r")), {}, 60000),
              join(names(1, 30), names(19, 48, "r")))
        << "a numbering that starts again 12 lower";
    EXPECT_EQ(RunAnswered(Joined(OnePiece(1, 30, 1, 0), OnePiece(11, 40, 11, 1200, "r")), {}, 60000),
              join(names(1, 30), names(11, 40, "r")))
        << "a numbering that starts again 20 lower";
    EXPECT_EQ(RunAnswered(Joined(Without(OnePiece(1, 60, 1, 0), {25}), {{1100, Packet(25, 0, 1, V, "25")}}),
                          {}, 60000, {25, 26}),
              names(1, 60))
        << "a frame that comes late while the frames after it wait";
    struct Case {
        const char* name;
        std::vector<Arrival> device;
        std::vector<Arrival> forgeries;
        size_t lost;  // at most, of the device's 60 frames: a key interval for each forgery
    } cases[] = {
        {"a forged key frame 12 behind", OnePiece(1, 60, 1, 0), forged(19, 1180), 10},
        {"20 behind", OnePiece(1, 60, 1, 0), forged(11, 1180), 10},
        {"18 behind after a forged piece with other bytes", OnePiece(1, 60, 1, 0),
         Joined({{960, Packet(25, 0, 1, V, "q")}}, forged(28, 1790)), 20},
        {"three pieces of a forged frame 28 ahead",
         OnePiece(1, 60, 1, 0),
         {{1150, Packet(58, 0, 3, V, "s")},
          {1150, Packet(58, 1, 3, V, "s")},
          {1150, Packet(58, 2, 3, V, "s")}},
         10},
        {"a forged key frame 24 ahead", OnePiece(1, 60, 1, 0), forged(54, 1150), 10},
        {"three pieces 28 ahead while a frame is missing",
         Joined(Without(OnePiece(1, 60, 1, 0), {25}), {{1100, Packet(25, 0, 1, V, "25")}}),
         {{1020, Packet(54, 0, 3, V, "s")},
          {1020, Packet(54, 1, 3, V, "s")},
          {1020, Packet(54, 2, 3, V, "s")}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(LostOfTheDevices(RunAnswered(c.device, c.forgeries, 60000), 1, 60), c.lost);
    }
}

// A device that sends key frames alone, numbered by a step, one packet
// each, 40 ms apart, and has no answer for a number it never sent: the
// engine learns the step from the first three, asks for a missing key frame
// under its number a step on, and one that never comes costs itself alone
// (the next key frame a step past one held beyond the window moves the
// stream on).
TEST(Reorder, KeyFramesAloneNumberedByAStepLoseOnlyTheFramesThatNeverCome)
{
    struct Case {
        const char* name;
        uint32_t step;
        std::set<uint32_t> lost;        // by their place n of 0 to 39 (numbered 1000 + step * n)
        std::set<uint32_t> unanswered;  // by place: requests for these go unanswered
        std::set<uint32_t> missing;     // by place: never handed on
    };
    const Case cases[] = {
        {"nothing lost", 10, {}, {}, {}},
        {"one lost, asked for and answered", 10, {12}, {}, {}},
        {"one lost with its answers", 10, {12}, {12}, {12}},
        {"two lost in a row with their answers, then another", 10, {12, 13, 25}, {12, 13, 25}, {12, 13, 25}},
        {"the second lost, before the step is known", 10, {1}, {}, {1}},
        {"8 apart: one answered, two in a row not", 8, {5, 20, 21}, {20, 21}, {20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Arrival> device;
        std::set<uint32_t> lost, unanswered;
        std::vector<std::string> expected;
        for (uint32_t n = 0; n < 40; ++n) {
            const uint32_t number = 1000 + c.step * n;
            device.push_back({40 * n, Packet(number, 0, 1, K, std::to_string(number))});
            if (c.lost.count(n) != 0)
                lost.insert(number);
            if (c.unanswered.count(n) != 0)
                unanswered.insert(number);
            if (c.missing.count(n) == 0)
                expected.push_back(std::to_string(number));
        }
        EXPECT_EQ(RunAnswered(device, {}, 60000, unanswered, lost), expected);
    }
}

// Where the device sends sound alone, a sender that forges its address and
// port may have its key frames go on (they are the channel's only
// numbering), but every payload of the device's sound goes on once and in
// order. A device that sends sound between its one-piece frames goes on
// where its numbering jumps.
TEST(Reorder, ForgedFramesOnAChannelThatCarriesSoundAloneCostItsSoundNothing)
{
    // Sound payload n at 40 ms apart, and a forged key frame (`pieces`
    // pieces, `ahead` frames ahead) every `every` payloads, with a sound
    // payload between its pieces where `between`.
    auto soundOnly = [](uint32_t every, uint32_t ahead, uint32_t pieces, bool between) {
        std::vector<Arrival> out;
        for (uint32_t n = 1; n <= 200; ++n) {
            out.push_back({n * 40, Packet(5000 + n, 0, 1, A, std::to_string(n))});
            if (n % every != 0)
                continue;
            for (uint32_t i = 0; i < pieces; ++i) {
                out.push_back({n * 40, Packet(5000 + n + ahead, i, pieces, K, "s")});
                if (between && i + 1 < pieces)
                    out.push_back({n * 40, Packet(5000 + n - 1, 0, 1, A, std::to_string(n - 1))});
            }
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"one-piece key frames 18 ahead every 9 payloads", soundOnly(9, 18, 1, false)},
        {"two-piece key frames with sound between their pieces, 18 ahead every 18 payloads",
         soundOnly(18, 18, 2, true)},
        {"the same 30 ahead", soundOnly(18, 30, 2, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder sink;
        std::atomic<uint32_t> counter{0};
        CReorder reorder(sink, &counter);
        std::vector<std::string> heard;
        for (const std::string& event : RunAsThread(reorder, sink, c.arrivals, 60000)) {
            if (event.compare(0, 6, "audio ") == 0)
                heard.push_back(event.substr(6, event.find(' ', 6) - 6));
        }
        std::vector<std::string> all;
        for (uint32_t n = 1; n <= 200; ++n)
            all.push_back(std::to_string(n));
        EXPECT_EQ(heard, all);
    }
    // One-piece frames with a sound payload after each, numbered 30 ahead
    // from the 51st on, a key frame every tenth from the first.
    std::vector<Arrival> jumping;
    for (uint32_t n = 1; n <= 100; ++n) {
        const uint32_t frame = n <= 50 ? n : n + 30;
        jumping.push_back({n * 40, Packet(frame, 0, 1, n % 10 == 1 ? K : V, "v")});
        jumping.push_back({n * 40, Packet(7000 + n, 0, 1, A, "a")});
    }
    Recorder sink;
    std::atomic<uint32_t> counter{0};
    CReorder reorder(sink, &counter);
    EXPECT_EQ(DeliveryTimes(RunAsThread(reorder, sink, jumping, 60000)).size(), 100u);
}

// What the receive thread waits for: a pure function of the engine's state
// and now.
TEST(Reorder, TheNextDeadlineIsTheSoonestThingToDo)
{
    auto k7 = [] { return Step{0, 7, 0, 1, K, "k"}; };
    struct Case {
        const char* name;
        ReorderLimits limits;
        std::vector<Step> steps;
        uint32_t now;
        int wait;
    } cases[] = {
        {"nothing waits", ReorderLimits(), {}, 0, -1},
        {"a frame in the pre-buffer: its end 2 s after it",
         ReorderLimits(),
         {{100, 7, 0, 1, K, "k"}, PaceAt(100)},
         600,
         1500},
        {"the pre-buffer's end passed", ReorderLimits(), {{100, 7, 0, 1, K, "k"}, PaceAt(100)}, 2500, 0},
        {"the next frame due 40 ms after the one handed on",
         NoPreBuffer(),
         {k7(), {0, 8, 0, 1, V, "n"}, PaceAt(0)},
         10,
         30},
        {"a missing piece of the current frame: asked again 451 ms after",
         NoPreBuffer(),
         {k7(), PaceAt(0), {0, 8, 1, 2, V, "b"}, {0, 9, 0, 1, V, "9"}, PaceAt(0)},
         100,
         351},
        {"after its second request: the stall 1500 ms after that",
         NoPreBuffer(),
         {k7(), PaceAt(0), {0, 8, 1, 2, V, "b"}, {0, 9, 0, 1, V, "9"}, PaceAt(0), PaceAt(451)},
         500,
         1452},
        {"a key frame's piece is asked again 501 ms later",
         NoPreBuffer(),
         {{0, 7, 0, 2, K, "k"}, {0, 8, 0, 1, V, "n"}, PaceAt(0), PaceAt(451)},
         451,
         501},
        {"sound behind a gap: given up 1501 ms after the oldest behind it came",
         NoPreBuffer(),
         {{0, 1, 0, 1, A, "1"}, {200, 3, 0, 1, A, "3"}, {300, 4, 0, 1, A, "4"}},
         1000,
         701},
        {"a stall with no key frame to go on at waits for a packet",
         NoPreBuffer(),
         {k7(), PaceAt(0), {0, 8, 1, 2, V, "b"}, {0, 9, 0, 1, V, "9"}, PaceAt(0), PaceAt(451), PaceAt(1952)},
         1952,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(c.limits);
        engine.Run(c.steps);
        EXPECT_EQ(engine.reorder.PaceWaitMs(c.now), c.wait);
    }
}

}  // namespace
