// File playback's cases on a stepping clock: audio that sets the pace,
// frame number gaps, seeks, loops, file lists and reading failures.
#include <gtest/gtest.h>

#include "player/FilePlayback.h"
#include "tests/player/record/FilePlaybackSupport.h"

using namespace fileplaytest;
using vidplay::FilePlayback;
using Words = std::vector<std::string>;

namespace {

constexpr uint64_t kOpenAt = 5000;

struct Controller : PlaybackRig {
    Controller() : PlaybackRig(kOpenAt, 3) {}

    int Open(std::vector<std::vector<uint8_t>> recordings)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < recordings.size(); ++i) {
            paths.push_back("/rec/part" + std::to_string(i) + ".mp6");
            files.put(paths.back(), std::move(recordings[i]));
        }
        return playback.OpenFiles(paths, nullptr);
    }
    std::vector<int32_t> StatusValues()
    {
        std::vector<int32_t> out;
        for (const Status& s : log.Statuses())
            out.push_back(s.value);
        return out;
    }
};

// Video frames with media headers, each followed by an audio frame of
// `audioType`.
std::vector<mkrec::Frame> withAudio(uint32_t count, uint16_t audioType)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = 0; n < count; ++n) {
        mkrec::Frame v;
        v.type = n % 10 == 0 ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::videoPayload(1, 352, 288, n * 40, mkrec::h264Bytes(v.type == 0x0E, 600, 1));
        out.push_back(v);
        out.push_back(recordtest::audioFrame(audioType));
    }
    return out;
}

TEST(FilePlaybackCases, AudioOfTypeEightSetsThirtyTwoMsTicksAndThePace)
{
    struct Case {
        const char* name;
        uint16_t audioType;
        bool playsAudio;
        float period;
        Words firstTicks;
    };
    // The first video frame comes before any audio was seen, so it ends its
    // tick; so does nothing at the first audio frame, read before audio was
    // known. From then on a tick hands on the video frames up to and
    // including the next audio frame. Audio of another port is dropped.
    const Case cases[] = {
        {"type 8, audio port", 8, true, 32.0f, {"1:k0", "2:a", "2:f1", "2:a", "3:f2", "3:a", "4:f3", "4:a"}},
        {"type 8, other port", 8, false, 32.0f, {"1:k0", "2:f1", "3:f2", "4:f3", "5:f4", "6:f5"}},
        {"type 1, audio port", 1, true, 40.0f, {"1:k0", "2:a", "2:f1", "2:a", "3:f2", "3:a", "4:f3", "4:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller t;
        t.log.playsAudio = c.playsAudio;
        ASSERT_EQ(t.Open({recording(Kind::Stream, withAudio(30, c.audioType))}), 0);
        ASSERT_EQ(t.playback.StartPlay(), 0);
        EXPECT_EQ(t.playback.Period(), c.period);
        ASSERT_TRUE(t.RunFor(static_cast<uint64_t>(c.period) * 7));
        Words got = timeline(t.log.Packets(), kOpenAt, static_cast<uint64_t>(c.period));
        got.resize(std::min(got.size(), c.firstTicks.size()));
        EXPECT_EQ(got, c.firstTicks);
    }
}

TEST(FilePlaybackCases, IndexedRecordingsTickAtFortyMsWhateverTheirAudio)
{
    Controller t;
    t.log.playsAudio = true;
    ASSERT_EQ(t.Open({recording(Kind::Indexed, withAudio(30, 8))}), 0);
    t.playback.StartPlay();
    EXPECT_EQ(t.playback.Period(), 40.0f);
}

TEST(FilePlaybackCases, FastAndFrameModesDropAudio)
{
    Controller t;
    t.log.playsAudio = true;
    ASSERT_EQ(t.Open({recording(Kind::Stream, withAudio(30, 8))}), 0);
    t.playback.FastPlayGo(1040);
    t.playback.ResumePlay();
    ASSERT_TRUE(t.RunFor(40 * 5));
    t.playback.FramePlayGo();
    EXPECT_EQ(timeline(t.log.Packets(), kOpenAt, 40),
              (Words{"1:k0", "2:f1", "3:f2", "4:f3", "5:f4", "5:f5"}));
}

TEST(FilePlaybackCases, AGapInTheFrameNumbersKeepsTheLaterFramesOnTheirTicks)
{
    // Frames 0, 1, then 4 onward: the indexed reader hands on empty repeat
    // packets for 2 and 3, the stream reader holds frame 4 back for two
    // ticks; either way frame 4 comes at the fifth tick.
    std::vector<uint32_t> numbersWithGap = {0, 1};
    for (uint32_t n = 4; n < 40; ++n)
        numbersWithGap.push_back(n);
    std::vector<mkrec::Frame> f;
    for (uint32_t n : numbersWithGap) {
        mkrec::Frame one = frames(n, n + 1, 10)[0];
        f.push_back(one);
    }
    struct Case {
        Kind kind;
        Words firstTicks;
    };
    const Case cases[] = {
        {Kind::Indexed, {"1:k0", "2:f1", "3:r2", "4:r3", "5:f4", "6:f5"}},
        {Kind::Stream, {"1:k0", "2:f1", "5:f4", "6:f5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        Controller t;
        ASSERT_EQ(t.Open({recording(c.kind, f)}), 0);
        t.playback.StartPlay();
        ASSERT_TRUE(t.RunFor(40 * 6));
        EXPECT_EQ(timeline(t.log.Packets(), kOpenAt, 40), c.firstTicks);
    }
}

// Byte offset of frame `n` in a stream file of frames(0, count, 10) behind
// the 512-byte header.
uint64_t streamOffsetOf(uint32_t n)
{
    uint64_t offset = 512;
    for (uint32_t i = 0; i < n; ++i)
        offset += 12 + (i % 10 == 0 ? 600 : 60);
    return offset;
}

TEST(FilePlaybackCases, SeeksGoToTheFractionOrSecondOfTheRecording)
{
    const auto f = frames(0, 200, 10);
    const auto streamBytes = recording(Kind::Stream, f);
    // The stream reader seeks by bytes of its file: the first key frame at
    // or after the byte.
    auto firstKeyAtOrAfter = [&](uint64_t byte) {
        uint32_t n = 0;
        while (streamOffsetOf(n) < byte || n % 10 != 0)
            ++n;
        return n;
    };
    ASSERT_EQ(streamOffsetOf(200), streamBytes.size());
    struct Case {
        Kind kind;
        float fraction;  // below 0: seek to the second instead
        int second;
        uint32_t next;
    };
    const Case cases[] = {
        {Kind::Indexed, 0.5f, 0, 100},
        {Kind::Indexed, 0.25f, 0, 50},
        {Kind::Indexed, -1.0f, 3, 75},
        {Kind::Stream, 0.5f, 0, firstKeyAtOrAfter(streamBytes.size() / 2)},
        {Kind::Stream, 0.25f, 0, firstKeyAtOrAfter(streamBytes.size() / 4)},
        // Length 7 s (199 frames of 40 ms, in whole seconds): 3/7 of the file.
        {Kind::Stream, -1.0f, 3, firstKeyAtOrAfter(streamBytes.size() * 3 / 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + std::to_string(c.fraction) + " " +
                     std::to_string(c.second));
        Controller t;
        ASSERT_EQ(t.Open({recording(c.kind, f)}), 0);
        t.playback.StartPlay();
        ASSERT_TRUE(t.RunFor(40 * 3));
        EXPECT_EQ(
            c.fraction >= 0 ? t.playback.SetPlayPosition(c.fraction) : t.playback.SeekToSecond(c.second), 0);
        const size_t before = t.log.Packets().size();
        ASSERT_TRUE(t.RunFor(40 * 2));
        auto after = videoNumbers(t.log.Packets());
        ASSERT_EQ(after.size(), before + 2);
        EXPECT_EQ(after[before], c.next);
        EXPECT_EQ(after[before + 1], c.next + 1);
        int position = -1;
        EXPECT_EQ(t.playback.GetPlayPosition(&position), 0);
        EXPECT_EQ(position, static_cast<int>(40 * (c.next + 1)));
    }
}

TEST(FilePlaybackCases, LoopStartsOverWithoutAnEndMessage)
{
    struct Case {
        Kind kind;
        uint64_t pauseMs;  // between the last frame and the first again
    };
    // The stream reader waits 1500 ms from the tick that met the end, and
    // starts over at the first tick after that; the indexed reader wraps at
    // once.
    const Case cases[] = {{Kind::Indexed, 40}, {Kind::Stream, 1560}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        Controller t;
        ASSERT_EQ(t.Open({recording(c.kind, frames(0, 30, 10))}), 0);
        EXPECT_EQ(t.playback.SetPlayLoop(true), 0);
        t.playback.StartPlay();
        ASSERT_TRUE(t.RunFor(40 * 30 + 2000));
        auto packets = t.log.Packets();
        ASSERT_GE(packets.size(), 32u);
        EXPECT_EQ(videoNumbers(packets)[29], 29u);
        EXPECT_EQ(videoNumbers(packets)[30], 0u);
        EXPECT_EQ(videoNumbers(packets)[31], 1u);
        EXPECT_EQ(packets[30].at - packets[29].at, c.pauseMs);
        for (int32_t value : t.StatusValues())
            EXPECT_NE(value, -1);
        EXPECT_FALSE(t.playback.Paused());
    }
}

TEST(FilePlaybackCases, AListOfThreeStreamFilesPlaysAsOneRecording)
{
    Controller t;
    ASSERT_EQ(t.Open({recording(Kind::Stream, frames(0, 20, 10)), recording(Kind::Stream, frames(20, 40, 10)),
                      recording(Kind::Stream, frames(40, 60, 10))}),
              0);
    t.playback.RegPlayStatusMsg(0x1234, 0x500);
    t.playback.StartPlay();
    ASSERT_TRUE(t.RunFor(40 * 70));
    EXPECT_EQ(videoNumbers(t.log.Packets()), numbers(0, 60));
    EXPECT_EQ(t.StatusValues(), (std::vector<int32_t>{0, 1, 2, -1}));
}

// A read that fails ends playback as the end of the recording does: one
// status message of -1 and a pause, never a silent pause that a caller
// waiting for the end would wait on forever.
TEST(FilePlaybackCases, AReadingFailureEndsPlaybackWithTheEndMessage)
{
    for (Kind kind : {Kind::Indexed, Kind::Stream}) {
        SCOPED_TRACE(kindName(kind));
        Controller t;
        t.playback.RegPlayStatusMsg(0x1234, 0x500);
        ASSERT_EQ(t.Open({recording(kind, frames(0, 60, 10))}), 0);
        t.playback.StartPlay();
        ASSERT_TRUE(t.RunFor(40 * 5));
        t.files.failReadsAfter(0);
        ASSERT_TRUE(t.RunFor(40 * 5));
        EXPECT_TRUE(t.playback.Paused());
        EXPECT_EQ(videoNumbers(t.log.Packets()), numbers(0, 5));
        EXPECT_EQ(t.StatusValues(), (std::vector<int32_t>{0, -1}));
        // Readable again: the caller resumes.
        t.files.failReadsAfter(-1);
        t.playback.ResumePlay();
        ASSERT_TRUE(t.RunFor(40 * 2));
        EXPECT_GT(videoNumbers(t.log.Packets()).size(), 5u);
    }
}

}  // namespace

namespace {

// An indexed file whose index entries were overwritten with noise plays all
// its frames to the end message: the index is built again on open.
TEST(FilePlaybackCases, ARecordingWithARandomIndexPlaysToItsEndMessage)
{
    mkrec::HhdvFile file = mkrec::buildHhdv(frames(0, 30, 10), {});
    uint32_t noise = 12345;
    for (size_t i = file.bytes.size() - file.entries.size() * 8; i < file.bytes.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        file.bytes[i] = static_cast<uint8_t>(noise >> 16);
    }
    Controller t;
    ASSERT_EQ(t.Open({file.bytes}), 0);
    t.playback.StartPlay();
    ASSERT_TRUE(t.RunFor(40 * 40));
    EXPECT_EQ(videoNumbers(t.log.Packets()), numbers(0, 30));
    EXPECT_EQ(t.StatusValues(), (std::vector<int32_t>{0, 1, -1}));
}

}  // namespace
