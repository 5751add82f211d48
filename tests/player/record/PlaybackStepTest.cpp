/*
 * Drives playback one tick at a time and checks what comes out. A recording is built in memory and
 * opened by a RecordSource; playbackStep then moves its frames into a WordSink, whose word list is
 * compared with a literal one. The source keeps its place between steps and the caller keeps the
 * status variable, so a case reuses both for its whole run. The fast-play rules depend on a value
 * alone and are checked by a table, without a recording.
 */
#include "player/record/PlaybackStep.h"

#include <gtest/gtest.h>

#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;

namespace {

// Keeps what a step hands on as short words: "k3"/"f4" video frames by
// number, "a" audio, "s2" a status second, "s-1" the end.
class WordSink : public PlaybackSink {
public:
    explicit WordSink(bool audio) : audio_(audio) {}
    void acceptPacket(const uint8_t* packet, uint32_t, uint8_t type, int) override
    {
        // Audio is sorted out first because its word carries no number; the other packets take
        // theirs from stampOf.
        if (type == kPacketAudioFrame)
            words.push_back("a");
        else
            words.push_back((type == kPacketKeyFrame ? "k" : "f") +
                            std::to_string(recordtest::stampOf(packet)));
    }
    void postStatus(int32_t value) override { words.push_back("s" + std::to_string(value)); }
    bool playsAudio() override { return audio_; }

    // Packets and statuses share one list, so their order is tested too: "k0", "s0" means the
    // status came after the frame.
    std::vector<std::string> words;

private:
    bool audio_;
};

using Words = std::vector<std::string>;

TEST(PlaybackRules, FastPlaySettingsFollowTheValue)
{
    // The forward rows up to 999 use key frames, with the value itself as the interval. From 1010
    // on they use all frames and 1000 is taken off: 1010 gives 10 ms, 2000 gives 1000 ms. The
    // backward rows accept 40 and 1000, with key frames, and refuse 0 and 1001.
    struct Case {
        bool back;
        int value;
        bool valid;
        bool keyOnly;
        int interval;
    } cases[] = {
        {false, 500, true, true, 500},  {false, 1010, true, false, 10}, {false, 2000, true, false, 1000},
        {false, 2001, false, false, 0}, {false, 999, true, true, 999},  {true, 0, false, false, 0},
        {true, 1001, false, false, 0},  {true, 1000, true, true, 1000}, {true, 40, true, true, 40},
    };
    for (const Case& c : cases) {
        FastPlaySetting s = c.back ? fastPlayBack(c.value) : fastPlayGo(c.value);
        EXPECT_EQ(c.valid, s.valid) << c.back << " " << c.value;
        // For a refused value the other fields are left open; the table's false and 0 there are
        // fillers.
        if (!c.valid)
            continue;
        EXPECT_EQ(c.keyOnly, s.keyFramesOnly) << c.value;
        EXPECT_EQ(c.interval, s.intervalMs) << c.value;
        EXPECT_EQ(!c.back, s.forward) << c.value;
    }
    EXPECT_EQ(32, normalTickMs(true));
    EXPECT_EQ(40, normalTickMs(false));
}

// A stream file: frames 0..9 (key frames 0 and 5, media headers) with an
// audio frame after every second video frame. The reader marks audio as
// present from the frame after the first audio frame on, so the third tick
// is the first that audio paces.
std::vector<uint8_t> streamWithAudio()
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = 0; n < 10; ++n) {
        mkrec::Frame f;
        f.type = n % 5 == 0 ? 0x0E : 0x0B;
        f.number = n;
        f.payload = mkrec::videoPayload(1, 352, 288, n * 40, mkrec::h264Bytes(true, 600, 1));
        out.push_back(f);
        if (n % 2 == 1)
            out.push_back(recordtest::audioFrame(8));
    }
    return mkrec::buildKwrb(out, {});
}

TEST(PlaybackStepTest, EachModeHandsOnItsFramesPerTick)
{
    struct Case {
        const char* name;
        PlayMode mode;
        bool audio;
        int steps;
        // With sound, the three normal ticks give "k0 s0", then "f1", then "a f2 f3 a": the third
        // runs on to the next audio frame. Without sound the same frames pass but the audio is not
        // handed on. The other two modes pass one video frame per tick and skip the audio.
        Words words;
    } cases[] = {
        {"normal play paced by audio", PlayMode::kNormal, true, 3, {"k0", "s0", "f1", "a", "f2", "f3", "a"}},
        {"normal play, another port plays sound",
         PlayMode::kNormal,
         false,
         3,
         {"k0", "s0", "f1", "f2", "f3"}},
        {"frame steps", PlayMode::kFrameForward, true, 3, {"k0", "s0", "f1", "f2"}},
        {"fast forward", PlayMode::kFastForward, true, 3, {"k0", "s0", "f1", "f2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("/a", streamWithAudio());
        RecordSource source(files);
        const std::string path = "/a";
        ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
        WordSink sink(c.audio);
        // Carried from step to step, so that second 0 is posted after k0 and not again after f1.
        int32_t last = -1;
        for (int i = 0; i < c.steps; ++i)
            EXPECT_EQ(StepEnd::kDone, playbackStep(source, c.mode, sink, &last));
        EXPECT_EQ(c.words, sink.words);
    }
}

TEST(PlaybackStepTest, TheEndPostsOneStatusOfMinusOne)
{
    MemoryFileSystem files;
    mkrec::HhdvOptions o;
    files.put("/a.mp6", mkrec::buildHhdv(recordtest::videoFrames(recordtest::range(0, 30),
                                                                 [](uint32_t n) { return n % 10 == 0; }),
                                         o)
                            .bytes);
    RecordSource source(files);
    const std::string path = "/a.mp6";
    ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
    WordSink sink(true);
    int32_t last = -1;
    int steps = 0;
    // The 31st call finds no frame and ends the loop; the limit of 100 stops a run that would not
    // end.
    while (steps < 100 && playbackStep(source, PlayMode::kNormal, sink, &last) == StepEnd::kDone)
        ++steps;
    EXPECT_EQ(30, steps);
    EXPECT_EQ("s-1", sink.words.back());
    EXPECT_EQ(Words({"k0", "s0"}), Words(sink.words.begin(), sink.words.begin() + 2));
    // From frame 1 on, frame n sits at index n + 1, because "s0" takes index 1. Frame 25 is at 26,
    // its status at 27.
    EXPECT_EQ("s1", sink.words[1 + 25 + 1]) << "second 1 at frame 25";
    EXPECT_EQ(1, std::count(sink.words.begin(), sink.words.end(), "s-1"));
}

TEST(PlaybackStepTest, HeldFramesEndTheTickWithoutDelivery)
{
    MemoryFileSystem files;
    files.put("/a", mkrec::buildKwrb(
                        recordtest::videoFrames({10, 11, 14}, [](uint32_t n) { return n == 10; }), {}));
    // Key frames of the stream reader need 500 payload bytes.
    std::vector<mkrec::Frame> frames =
        recordtest::videoFrames({10, 11, 14, 15}, [](uint32_t n) { return n == 10; });
    // videoFrames gave frame 10 a payload of 40 + 10 % 7 = 43 bytes, too short for a key frame
    // here.
    frames[0].payload = mkrec::h264Bytes(true, 600, 1);
    files.put("/a", mkrec::buildKwrb(frames, {}));
    RecordSource source(files);
    const std::string path = "/a";
    ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
    WordSink sink(true);
    int32_t last = -1;
    // Numbers 12 and 13 are missing, so frame 14 is held for two ticks and delivered on the fifth.
    // Frame 15 is not reached.
    StepEnd ends[] = {StepEnd::kDone, StepEnd::kDone, StepEnd::kHeld, StepEnd::kHeld, StepEnd::kDone};
    for (StepEnd e : ends)
        EXPECT_EQ(e, playbackStep(source, PlayMode::kNormal, sink, &last));
    EXPECT_EQ((Words{"k10", "s0", "f11", "f14"}), sink.words);
}

}  // namespace
