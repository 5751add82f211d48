// File playback of recordings made by mkrec, on a stepping clock: which
// frames are handed to the player at which tick, for both reader kinds.
#include "player/FilePlayback.h"

#include <gtest/gtest.h>

#include "tests/player/record/FilePlaybackSupport.h"

using namespace fileplaytest;
using vidplay::FilePlayback;

namespace {

// Not zero, so a logged delivery time can be told from the 0 that Delivered holds by default.
constexpr uint64_t kStart = 1000;

// A rig for port 7 with one recording path. Each test builds its own, so its clock starts at
// kStart and its log is empty.
struct Playback : PlaybackRig {
    Playback() : PlaybackRig(kStart, 7) {}

    // Stores the bytes under a fixed path and opens that path, answering whatever OpenFiles
    // answers. Playback stays paused afterwards until a call such as StartPlay.
    int Open(const std::vector<uint8_t>& bytes, int* seconds = nullptr)
    {
        files.put("/rec/a.mp6", bytes);
        return playback.OpenFiles({"/rec/a.mp6"}, seconds);
    }
};

// Runs each TEST_P once per reader kind on the same frames; where the two readers differ by
// design, the test picks its expectation by GetParam().
class BothKinds : public testing::TestWithParam<Kind> {};
INSTANTIATE_TEST_SUITE_P(Readers, BothKinds, testing::Values(Kind::Indexed, Kind::Stream),
                         [](const testing::TestParamInfo<Kind>& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so kindName() with its spaces would not do.
                             return std::string(info.param == Kind::Indexed ? "Indexed" : "Stream");
                         });

TEST_P(BothKinds, NothingPlaysUntilStartThenOneFramePerFortyMsTick)
{
    Playback p;
    int seconds = -1;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10)), &seconds), 0);
    // 60 frames of 40 ms last 2.4 s, so at least two whole seconds must be reported.
    EXPECT_GE(seconds, 2);
    EXPECT_TRUE(p.playback.Running());
    EXPECT_EQ(p.playback.Period(), 40.0f);
    // 1000 ms is exactly 25 periods, so StartPlay falls on the 40 ms grid and the first frame,
    // sent at once, is also 40 ms ahead of the second.
    ASSERT_TRUE(p.RunFor(1000));
    EXPECT_TRUE(p.log.Packets().empty()) << "paused until StartPlay";

    // Ticks came while paused: the first frame goes at once, the next ones
    // on the timer's 40 ms grid.
    const uint64_t started = p.clock.nowMs();
    ASSERT_EQ(p.playback.StartPlay(), 0);
    ASSERT_TRUE(p.RunFor(400));
    auto packets = p.log.Packets();
    // One frame at the start and ten more at 40 to 400 ms make eleven, numbers 0 to 10.
    ASSERT_EQ(videoNumbers(packets), numbers(0, 11));
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].at, started + 40 * i) << "frame " << i;
        EXPECT_EQ(packets[i].resolution, 2);
    }
    EXPECT_EQ(packets[0].type, 0x0E);
    EXPECT_EQ(packets[1].type, 0x0B);
    int position = -1;
    EXPECT_EQ(p.playback.GetPlayPosition(&position), 0);
    // The position is the time of the last frame delivered, number 10, not the end of that frame.
    EXPECT_EQ(position, 10 * 40);
    EXPECT_EQ(p.log.soundResumes, 1);
    EXPECT_EQ(p.log.speeds, std::vector<int>{0});
}

// Frames 0 to 4 play before the pause. After it, one goes at once and three follow at 40, 80 and
// 120 ms, which gives 5 to 8 with none skipped or repeated.
TEST_P(BothKinds, PauseHoldsAndResumeGoesOnFromTheSameFrame)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(200));
    ASSERT_EQ(videoNumbers(p.log.Packets()).size(), 5u) << "ticks 40 to 200 ms after the open";
    p.playback.PausePlay();
    ASSERT_TRUE(p.RunFor(5000));
    EXPECT_EQ(videoNumbers(p.log.Packets()).size(), 5u);
    EXPECT_EQ(p.playback.NextDeadline(), vidplay::kNoDeadline) << "a paused worker waits without a deadline";
    p.playback.ResumePlay();
    ASSERT_TRUE(p.RunFor(120));
    // The tick that passed while paused runs at once, then the grid goes on.
    EXPECT_EQ(videoNumbers(p.log.Packets()), numbers(0, 9));
}

TEST_P(BothKinds, FrameStepsDeliverExactlyOneFrameEachAndStayPaused)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.playback.FramePlayGo(), 0);
    // Read without moving the clock: each step must have delivered its frame by the time
    // FramePlayGo returns.
    EXPECT_EQ(videoNumbers(p.log.Packets()), numbers(0, 3));
    ASSERT_TRUE(p.RunFor(2000));
    EXPECT_EQ(videoNumbers(p.log.Packets()), numbers(0, 3));
    EXPECT_TRUE(p.playback.Paused());
    EXPECT_EQ(p.playback.Mode(), vidplay::record::PlayMode::kFrameForward);
}

TEST_P(BothKinds, FrameStepsBackwardGiveTheKeyFramesBeforeAndStayPaused)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    p.playback.StartPlay();
    // 25 ticks deliver frames 0 to 24, so the last key frame delivered is 20.
    ASSERT_TRUE(p.RunFor(40 * 25));
    ASSERT_EQ(videoNumbers(p.log.Packets()).back(), 24u);
    // Cleared without the log's mutex: RunFor has returned with the worker parked, and only this
    // thread moves the clock.
    p.log.packets.clear();
    EXPECT_EQ(p.playback.FramePlayBack(), 0);
    EXPECT_EQ(p.playback.FramePlayBack(), 0);
    EXPECT_TRUE(p.playback.Paused());
    EXPECT_EQ(p.playback.Mode(), vidplay::record::PlayMode::kFrameBackward);
    ASSERT_TRUE(p.RunFor(1000));
    // The indexed reader steps back from the entry after the last frame
    // read, the stream reader from the last key frame it delivered.
    const std::vector<uint32_t> expected =
        GetParam() == Kind::Indexed ? std::vector<uint32_t>{20, 10} : std::vector<uint32_t>{10, 0};
    // After frame 24 the indexed reader stands at entry 25 and finds key frames 20 and 10 before
    // it. The stream reader starts from key frame 20, already delivered, and so gives 10 and 0.
    EXPECT_EQ(videoNumbers(p.log.Packets()), expected);
    // Forward again from there, one frame.
    EXPECT_EQ(p.playback.FramePlayGo(), 0);
    // Two steps back and one forward. Only the count is compared, since the readers stand at
    // different frames here.
    EXPECT_EQ(videoNumbers(p.log.Packets()).size(), 3u);
}

TEST_P(BothKinds, FastPlayGoTakesItsPeriodKeyFramesAndSpeedFromTheValue)
{
    // One value for FastPlayGo with the answer, tick period, speed level and frames it must lead
    // to.
    struct Case {
        int value;
        int answer;
        float period;
        int speed;
        std::vector<uint32_t> delivered;  // in the first 1000 ms
    };
    // 500 is itself the period and plays key frames only, so two ticks give 0 and 10. 1010 and
    // 1200 play every frame with a period of the value less 1000: at 10 ms all 60 frames fit into
    // the second, at 200 ms five do. 2001 is refused and normal play goes on, 25 frames at 40 ms.
    const Case cases[] = {
        {500, 0, 500.0f, -2, {0, 10}},
        {1010, 0, 10.0f, 2, numbers(0, 60)},
        {1200, 0, 200.0f, -1, numbers(0, 5)},
        {2001, -1, 40.0f, 0, numbers(0, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Playback p;
        ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
        p.playback.StartPlay();
        EXPECT_EQ(p.playback.FastPlayGo(c.value), c.answer);
        EXPECT_EQ(p.playback.Period(), c.period);
        ASSERT_TRUE(p.RunFor(1000));
        auto got = videoNumbers(p.log.Packets());
        // Keeps a failure message short: a list that is too long is cut to one more than expected,
        // so the comparison still fails.
        if (got.size() > c.delivered.size())
            got.resize(c.delivered.size() + 1);
        EXPECT_EQ(got, c.delivered);
        // The refused value leaves the speed at the 0 that StartPlay set, and the sound is not
        // stopped.
        EXPECT_EQ(p.log.speeds.back(), c.speed);
        EXPECT_EQ(p.log.soundStops, c.answer == 0 ? 1 : 0);
    }
}

TEST_P(BothKinds, FastPlayBackStepsKeyFramesBackward)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    // 0 and 1001 lie just outside the accepted periods, and both are refused.
    EXPECT_EQ(p.playback.FastPlayBack(0), -1);
    EXPECT_EQ(p.playback.FastPlayBack(1001), -1);
    p.playback.StartPlay();
    // 35 ticks deliver frames 0 to 34: the indexed reader then stands at entry 35, and the last
    // key frame delivered is 30.
    ASSERT_TRUE(p.RunFor(40 * 35));
    ASSERT_EQ(videoNumbers(p.log.Packets()).back(), 34u);
    p.log.packets.clear();
    EXPECT_EQ(p.playback.FastPlayBack(100), 0);
    EXPECT_EQ(p.playback.Period(), 100.0f);
    EXPECT_EQ(p.log.speeds.back(), -1);
    // Room for ten ticks of 100 ms, of which three deliver key frames; the rest would show any
    // delivery after the end.
    ASSERT_TRUE(p.RunFor(1000));
    // Key frames before the position, then the start of the recording ends
    // the backward play: one status -1, paused. The indexed reader goes back
    // from the entry after the last frame read and stops short of entry 0;
    // the stream reader from the last key frame delivered.
    const std::vector<uint32_t> expected =
        GetParam() == Kind::Indexed ? std::vector<uint32_t>{30, 20, 10} : std::vector<uint32_t>{20, 10, 0};
    EXPECT_EQ(videoNumbers(p.log.Packets()), expected);
    EXPECT_TRUE(p.playback.Paused());
    EXPECT_EQ(p.log.Statuses().back().value, -1);
}

TEST_P(BothKinds, TheEndPostsMinusOnceAndPausesUntilASeekAndStart)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    // Registered before StartPlay, so that the status for second 0 already carries this window and
    // message.
    EXPECT_EQ(p.playback.RegPlayStatusMsg(0x4400001, 0x8123), 0);
    p.playback.StartPlay();
    // 80 ticks for 60 frames, so the end is reached well within the run.
    ASSERT_TRUE(p.RunFor(40 * 80));
    EXPECT_EQ(videoNumbers(p.log.Packets()), numbers(0, 60));
    std::vector<int32_t> values;
    for (const Status& s : p.log.Statuses()) {
        EXPECT_EQ(s.window, 0x4400001u);
        EXPECT_EQ(s.message, 0x8123u);
        EXPECT_EQ(s.port, 7);
        values.push_back(s.value);
    }
    // One status when each second of the recording begins, at frames 0, 25 and 50, then -1 at the
    // end.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, -1}));
    EXPECT_TRUE(p.playback.Paused());
    ASSERT_TRUE(p.RunFor(5000));
    EXPECT_EQ(p.log.Statuses().size(), 4u) << "nothing more after the end";

    EXPECT_EQ(p.playback.SeekToSecond(0), 0);
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(40 * 80));
    values.clear();
    for (const Status& s : p.log.Statuses())
        values.push_back(s.value);
    // The log still holds the first run's four values. The second run posts 0 again, so the seek
    // also starts the second count afresh.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, -1, 0, 1, 2, -1}));
}

TEST_P(BothKinds, StopPlayRewindsToSecondZero)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 100, 10))), 0);
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(40 * 57));
    EXPECT_EQ(p.playback.StopPlay(), 0);
    EXPECT_TRUE(p.playback.Paused());
    ASSERT_TRUE(p.RunFor(1000));
    // Counts all packets, yet serves as an index into the video numbers below, because frames()
    // makes no audio.
    const size_t before = p.log.Packets().size();
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(40 * 3));
    auto after = videoNumbers(p.log.Packets());
    // Ticks passed while stopped, so one frame goes at once and three follow within 120 ms.
    ASSERT_EQ(after.size(), before + 4);
    EXPECT_EQ(std::vector<uint32_t>(after.begin() + static_cast<long>(before), after.end()), numbers(0, 4));
}

TEST_P(BothKinds, ASecondOpenWhilePlayingWaitsForStartPlay)
{
    Playback p;
    ASSERT_EQ(p.Open(recording(GetParam(), frames(0, 60, 10))), 0);
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(200));
    const size_t played = p.log.Packets().size();
    // Numbered from 100, so a frame left over from the first recording could not pass for one of
    // the second.
    p.files.put("/rec/b.mp6", recording(GetParam(), frames(100, 160, 10)));
    ASSERT_EQ(p.playback.OpenFiles({"/rec/b.mp6"}, nullptr), 0);
    EXPECT_TRUE(p.playback.Paused());
    ASSERT_TRUE(p.RunFor(1000));
    EXPECT_EQ(p.log.Packets().size(), played);
    p.playback.StartPlay();
    ASSERT_TRUE(p.RunFor(40));
    auto numbersNow = videoNumbers(p.log.Packets());
    ASSERT_GT(numbersNow.size(), played);
    // The first packet after the earlier ones must be the new recording's first frame.
    EXPECT_EQ(numbersNow[played], 100u);
}

TEST(FilePlaybackTest, OpenAnswersTheReadersCodeAndQuestionsNeedAnOpenRecording)
{
    Playback p;
    EXPECT_EQ(p.playback.OpenFiles({}, nullptr), -2);
    EXPECT_EQ(p.playback.OpenFiles({"/rec/missing.mp6"}, nullptr), -2);
    // Filled by a fixed formula, so every run opens the same bytes, which neither reader accepts
    // as a recording.
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 131 + 7);
    EXPECT_EQ(p.Open(noise), -2);
    EXPECT_FALSE(p.playback.Running());
    int value = 0;
    uint32_t size = 0;
    EXPECT_EQ(p.playback.GetPlayPosition(&value), -2);
    EXPECT_EQ(p.playback.GetFileInfo(&value, &size), -2);
    EXPECT_EQ(p.playback.SetPlayPosition(0.5f), -2);
    EXPECT_EQ(p.playback.SeekToSecond(1), -2);
    // Unlike the questions above, the loop setting is accepted with no recording open.
    EXPECT_EQ(p.playback.SetPlayLoop(true), 0);
    // Frame steps without a recording read nothing and fail quietly.
    EXPECT_EQ(p.playback.FramePlayGo(), 0);
    EXPECT_TRUE(p.log.Packets().empty());
    EXPECT_TRUE(p.log.Statuses().empty());
}

}  // namespace
