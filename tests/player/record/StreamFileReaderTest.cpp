/*
 * Checks how stream recordings, which have no index, are opened, read, searched and looped. Frame
 * lists are turned into file bytes, put into a memory file system and read back through
 * StreamFileReader or, where the choice of reader matters, through RecordSource. Frames carry
 * their number in the packet, so results compare as short words such as "k5". Several tests depend
 * on exact byte positions, which follow from the payload sizes set here, a 12-byte packet head and
 * a 512-byte file header. A reader has to open its list before it is read or searched.
 */
#include "player/record/StreamFileReader.h"

#include <gtest/gtest.h>

#include "player/record/RecordSource.h"
#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;

namespace {

using Words = std::vector<std::string>;

// Video frames with the given numbers; key frames (payload 600) where
// `key(n)`, P frames (payload 60) otherwise.
template <typename KeyRule>
std::vector<mkrec::Frame> frames(const std::vector<uint32_t>& numbers, KeyRule key)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n : numbers) {
        mkrec::Frame f;
        f.type = key(n) ? 0x0E : 0x0B;
        f.number = n;
        // With the 12-byte head a key frame takes 612 bytes and a P frame 72. Tests that count
        // bytes rely on these sizes, and 600 also keeps key frames above the 500 bytes the stream
        // reader asks for.
        f.payload = mkrec::h264Bytes(key(n), key(n) ? 600 : 60, static_cast<uint8_t>(n));
        out.push_back(f);
    }
    return out;
}

// Goes by the frame's number, not its place in the file: a file with frames 3, 4, 5 starts with
// two P frames.
auto everyFifth = [](uint32_t n) { return n % 5 == 0; };

std::vector<uint8_t> kwrb(const std::vector<mkrec::Frame>& f, uint8_t code = 2, bool header = true,
                          uint8_t copy = 0xFF)
{
    mkrec::KwrbOptions o;
    o.header = header;
    o.videoCode = code;
    // 0xFF stands for "same as code", so a test passes a copy just to make the two header bytes
    // disagree.
    o.videoCodeCopy = copy == 0xFF ? code : copy;
    o.audioCode = 0x0102;
    return mkrec::buildKwrb(f, o);
}

// Gives one word per read: "k" or "f" with the frame number, "a" for audio, or the result code as
// text. In the expected lists "-6" is a held read and "-10" the end.
std::string readOne(StreamFileReader& reader, int16_t playMode = 0)
{
    FrameRecord frame;
    frame.playMode = playMode;
    int result = reader.ReadFrame(&frame);
    if (result != kRecordOk)
        return std::to_string(result);
    if (frame.type == 0x0D)
        return "a";
    return (frame.type == 0x0E ? "k" : "f") + std::to_string(recordtest::stampOf(frame.packet));
}

// Does not stop at a held read or at the end, so those codes take up places in the list and count
// towards `count`.
Words readMany(StreamFileReader& reader, int count)
{
    Words out;
    for (int i = 0; i < count; ++i)
        out.push_back(readOne(reader));
    return out;
}

// Scan blocks: the real 3 MiB and a small one that splits packets.
class StreamBlocks : public testing::TestWithParam<uint32_t> {};
// With 100-byte blocks a 612-byte key frame spans at least seven blocks, and a packet head can be
// split between two.
INSTANTIATE_TEST_SUITE_P(Blocks, StreamBlocks, testing::Values(StreamFileReader::kMaxPacket, 100u));

TEST_P(StreamBlocks, HeaderCodesAndFrameRate)
{
    // The header's code counts when both of its bytes agree: 8 gives 29 frames per second and
    // standard 1. When they differ, or there is no header, the reader falls back to the values of
    // code 2.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int rate;
        int standard;
        int resolution;
    } cases[] = {
        {"header code 2", kwrb(frames(recordtest::range(0, 12), everyFifth), 2), 25, 0, 2},
        {"header code 8", kwrb(frames(recordtest::range(0, 12), everyFifth), 8), 29, 1, 8},
        {"bytes 4 and 5 differ", kwrb(frames(recordtest::range(0, 12), everyFifth), 8, true, 9), 25, 0, 2},
        {"no header", kwrb(frames(recordtest::range(0, 12), everyFifth), 8, false), 25, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("/a.264", c.bytes);
        StreamFileReader reader(files, nullptr, GetParam());
        const std::string path = "/a.264";
        int seconds = 0;
        ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, &seconds));
        EXPECT_EQ(c.rate, reader.frameRate());
        // Starts at a value no row expects, so an answer that was not written is noticed.
        int standard = -1;
        reader.GetStandard(&standard);
        EXPECT_EQ(c.standard, standard);
        FrameRecord frame;
        ASSERT_EQ(kRecordOk, reader.ReadFrame(&frame));
        EXPECT_EQ(c.resolution, frame.resolution);
    }
}

TEST_P(StreamBlocks, FrameTimesCountFromTheFirstKeyFrame)
{
    MemoryFileSystem files;
    // The last packet is small: the last block must hold its head.
    files.put("/a", kwrb(frames({5, 6, 29, 34, 40, 41}, everyFifth), 8));
    StreamFileReader reader(files, nullptr, GetParam());
    const std::string path = "/a";
    ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr));
    reader.SetKeyFramesOnly(false);
    // At 29 frames per second frame 29 stands for 1000 ms, frame 5 for 172.
    int expected[] = {0, 34, 1000 - 172, 1172 - 172, 1379 - 172};
    // Both numbers are turned into milliseconds and cut to whole ones before the subtraction.
    // Frame 40 gives 1379 - 172 = 1207, whereas converting the difference of 35 frames at once
    // would give 1206.
    for (int t : expected) {
        FrameRecord frame;
        frame.playMode = kPlayModeFrameStep;  // no hold rule
        ASSERT_EQ(kRecordOk, reader.ReadFrame(&frame));
        EXPECT_EQ(t, frame.time);
    }
}

TEST_P(StreamBlocks, FirstKeyFrameIsSearchedFromByte512)
{
    // Without a header the first key frame lies within the first 512 bytes.
    MemoryFileSystem files;
    // Frame 0 fills bytes 0 to 611, so a search from byte 512 starts inside it and misses its
    // head. Four P frames of 72 bytes follow, and the next key frame, number 5, is found at byte
    // 900.
    files.put("/a", kwrb(frames(recordtest::range(0, 20), everyFifth), 2, false));
    StreamFileReader reader(files, nullptr, GetParam());
    const std::string path = "/a";
    ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr));
    EXPECT_EQ("k5", readOne(reader));
}

TEST_P(StreamBlocks, HoldRuleHoldsFramesAfterMissingNumbersWithoutAudio)
{
    std::vector<mkrec::Frame> plain = frames({10, 11, 14, 15}, [](uint32_t n) { return n == 10; });
    std::vector<mkrec::Frame> withAudio = plain;
    withAudio.insert(withAudio.begin() + 1, recordtest::audioFrame(1));
    // Position 3 already counts the audio frame inserted above; the order becomes 10, a, 11, a,
    // 14, 15.
    withAudio.insert(withAudio.begin() + 3, recordtest::audioFrame(1));
    struct Case {
        const char* name;
        std::vector<mkrec::Frame> frames;
        // Two numbers are missing between 11 and 14, so two reads are held before frame 14 comes.
        // In the file with audio the same gap causes no hold.
        Words reads;
    } cases[] = {
        {"no audio", plain, {"k10", "f11", "-6", "-6", "f14", "f15", "-10"}},
        {"audio", withAudio, {"k10", "a", "f11", "a", "f14", "f15", "-10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("/a", kwrb(c.frames));
        StreamFileReader reader(files, nullptr, GetParam());
        const std::string path = "/a";
        ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr));
        EXPECT_EQ(c.reads, readMany(reader, static_cast<int>(c.reads.size())));
    }
}

TEST_P(StreamBlocks, ListsContinueAcrossFilesAndLoopAfterThePause)
{
    MemoryFileSystem files;
    files.put("/1", kwrb(frames({0, 1, 2}, everyFifth)));
    files.put("/2", kwrb(frames({3, 4, 5}, everyFifth)));
    // This file has no key frame, yet it is expected to play, because it follows files that have
    // one.
    files.put("/3", kwrb(frames({6, 7, 8}, everyFifth)));
    const std::string paths[] = {"/1", "/2", "/3"};
    FakeClock clock(1000);
    StreamFileReader reader(files, &clock, GetParam());
    int seconds = 0;
    ASSERT_EQ(kRecordOk, reader.OpenList(paths, 3, &seconds));
    EXPECT_EQ(1, seconds) << "8 frames of 40 ms, rounded up";
    EXPECT_EQ((Words{"k0", "f1", "f2", "f3", "f4", "k5", "f6", "f7", "f8", "-10"}), readMany(reader, 10));

    // Opening the list again takes the reader from the end back to the first frame.
    ASSERT_EQ(kRecordOk, reader.OpenList(paths, 3, &seconds));
    reader.SetLoop(true);
    // Uses up the nine frames without asking for a tenth, so the pause has not begun yet.
    readMany(reader, 9);
    EXPECT_EQ("-6", readOne(reader)) << "the pause starts";
    // The pause lasts 1500 ms from the read that met the end: at 1499 ms the reader still holds,
    // and one more millisecond starts the list again at frame 0.
    clock.advance(1499);
    EXPECT_EQ("-6", readOne(reader));
    clock.advance(1);
    EXPECT_EQ((Words{"k0", "f1"}), readMany(reader, 2));
}

TEST_P(StreamBlocks, BackwardReadingStepsThroughKeyFramesOfEarlierFiles)
{
    MemoryFileSystem files;
    files.put("/1", kwrb(frames(recordtest::range(0, 10), everyFifth)));
    files.put("/2", kwrb(frames(recordtest::range(10, 20), everyFifth)));
    const std::string paths[] = {"/1", "/2"};
    StreamFileReader reader(files, nullptr, GetParam());
    ASSERT_EQ(kRecordOk, reader.OpenList(paths, 2, nullptr));
    reader.SetKeyFramesOnly(true);
    EXPECT_EQ((Words{"k0", "k5", "k10", "k15"}), readMany(reader, 4));
    // Turning round after k15 does not repeat it: the next read gives k10, and the one after that
    // crosses into the earlier file.
    reader.SetForward(false);
    EXPECT_EQ((Words{"k10", "k5", "k0", "-10"}), readMany(reader, 4));
    reader.SetLoop(true);
    EXPECT_EQ("k15", readOne(reader)) << "round to the end of the last file";
}

TEST(StreamFileOpen, ProbeFindsAudioStepsAndTheLinkedH264Kind)
{
    auto withMedia = [](uint16_t kind, int audioType) {
        std::vector<mkrec::Frame> out;
        for (uint32_t n = 0; n < 6; ++n) {
            mkrec::Frame f;
            f.type = n % 5 == 0 ? 0x0E : 0x0B;
            f.number = n;
            f.payload =
                mkrec::videoPayload(1, 352, 288, n * 40, mkrec::h264Bytes(f.type == 0x0E, 600, 1), kind);
            out.push_back(f);
            // A negative type leaves the audio out; otherwise one audio frame follows frame 1,
            // early enough for the probe at opening to find it.
            if (audioType >= 0 && n == 1)
                out.push_back(recordtest::audioFrame(static_cast<uint16_t>(audioType)));
        }
        return out;
    };
    // The four files share header code 2, which by itself means 25 frames per second, so the 29 in
    // the last row comes from media kind 17. Type-8 audio raises the flag, while G.711 audio
    // leaves it at 0, as if there were none.
    struct Case {
        const char* name;
        std::vector<mkrec::Frame> frames;
        int audioFlag;
        int rate;
    } cases[] = {
        {"type-8 audio", withMedia(0, 8), 1, 25},
        {"G.711 audio", withMedia(0, 1), 0, 25},
        {"no audio", withMedia(0, -1), 0, 25},
        {"linked H.264 kind", withMedia(17, -1), 0, 29},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("/a", kwrb(c.frames));
        StreamFileReader reader(files);
        const std::string path = "/a";
        ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr)) << c.name;
        EXPECT_EQ(c.audioFlag, reader.GetAudioFrameFlag()) << c.name;
        EXPECT_EQ(c.rate, reader.frameRate()) << c.name;
    }
}

TEST(StreamFileSeek, FractionOfTheCurrentFileFindsTheNextKeyFrame)
{
    // 10,000,000 bytes: 1000 frames of 10,000 bytes.
    std::vector<mkrec::Frame> f;
    for (uint32_t n = 0; n < 1000; ++n) {
        mkrec::Frame frame;
        frame.type = n % 10 == 0 ? 0x0E : 0x0B;
        frame.number = n;
        // The fill byte lies between 0x80 and 0xFF, so no payload byte can pass for a frame type
        // such as 0x0B or 0x0E. The 12 bytes taken off make room for the head.
        frame.payload.assign(10000 - 12, static_cast<uint8_t>(0x80 | (n & 0x7F)));
        f.push_back(frame);
    }
    MemoryFileSystem files;
    files.put("/big", kwrb(f, 2, false));
    StreamFileReader reader(files);
    const std::string path = "/big";
    ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr));
    // Without a header, frame n starts at byte n * 10,000. Half of the file is byte 5,000,000,
    // exactly the head of key frame 500; 0.5001 lands about 1,000 bytes later, past that head, and
    // so finds 510.
    ASSERT_EQ(kRecordOk, reader.SeekToFraction(0.5f));
    EXPECT_EQ("k500", readOne(reader));
    ASSERT_EQ(kRecordOk, reader.SeekToFraction(0.5001f));
    EXPECT_EQ("k510", readOne(reader));
    EXPECT_EQ(kRecordBeyondFile, reader.SeekToFraction(1.0f));
    // This position is about the start of frame 999, while the last key frame is 990.
    EXPECT_EQ(kRecordShortRead, reader.SeekToFraction(0.999f)) << "no key frame after it";
    // 999 frames of 40 ms: 39 whole seconds; second 20 is byte 5,128,205.
    ASSERT_EQ(kRecordOk, reader.SeekToSecond(20));
    // Byte 5,128,205 lies inside frame 512, and the next key frame after it is 520.
    EXPECT_EQ("k520", readOne(reader));
}

TEST(StreamFileOpen, ListsWithoutPlayableFilesAnswerTheirCodes)
{
    MemoryFileSystem files;
    files.put("/nokey", kwrb(frames({0, 1, 2}, [](uint32_t) { return false; })));
    files.put("/onekey", kwrb(frames({0}, everyFifth)));
    files.put("/good", kwrb(frames({0, 1, 2}, everyFifth)));
    // An empty list and a list with nothing playable give different codes, and a missing file
    // counts as the second. "/onekey" shows that a lone key frame is not enough. Unplayable files
    // are dropped from the list whether they come before or after the good one.
    struct Case {
        std::vector<std::string> paths;
        int result;
        size_t files;
    } cases[] = {
        {{}, kRecordOpenFailed, 0},
        {{"/missing"}, kRecordNoKeyFrame, 0},
        {{"/nokey", "/onekey"}, kRecordNoKeyFrame, 0},
        {{"/missing", "/nokey", "/good"}, kRecordOk, 1},
        {{"/good", "/missing"}, kRecordOk, 1},
    };
    for (const Case& c : cases) {
        StreamFileReader reader(files);
        EXPECT_EQ(c.result, reader.OpenList(c.paths.data(), static_cast<int>(c.paths.size()), nullptr));
        if (c.result == kRecordOk) {
            EXPECT_EQ(c.files, reader.fileCount());
        }
    }
}

TEST(StreamFileRead, PacketsAboveThreeMebibytesAreSkippedAsBroken)
{
    std::vector<uint8_t> bytes = kwrb(frames({0, 1, 2, 3}, everyFifth));
    // Frame 1's head announces 0x300000 payload bytes.
    size_t second = 512 + 12 + 600;
    // Makes sure the offset still points at frame 1's head; after a change of layout the next line
    // would overwrite other bytes.
    ASSERT_EQ(0x0B, bytes[second + 3]);
    // The length is stored low byte first, so 00 00 30 is 0x300000, exactly 3 MiB; the head takes
    // the packet above that limit.
    bytes[second + 4] = 0, bytes[second + 5] = 0, bytes[second + 6] = 0x30;
    MemoryFileSystem files;
    files.put("/a", bytes);
    StreamFileReader reader(files);
    const std::string path = "/a";
    ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, nullptr));
    FrameRecord frame;
    // Skipping frame 1 leaves a gap between 0 and 2, which the hold rule could answer with held
    // reads; frame stepping avoids that.
    frame.playMode = kPlayModeFrameStep;
    ASSERT_EQ(kRecordOk, reader.ReadFrame(&frame));
    ASSERT_EQ(kRecordOk, reader.ReadFrame(&frame));
    EXPECT_EQ(2u, recordtest::stampOf(frame.packet));
}

TEST(StreamFileRead, EveryCutOfAFileReadsCleanly)
{
    std::vector<mkrec::Frame> f = frames(recordtest::range(0, 8), everyFifth);
    f.insert(f.begin() + 2, recordtest::audioFrame(8));
    std::vector<uint8_t> whole = kwrb(f);
    // A step of 7 is shorter than the 12-byte head, so at least one cut falls inside each packet
    // head.
    for (size_t n = 0; n <= whole.size(); n += 7) {
        MemoryFileSystem files;
        files.put("/a", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
        StreamFileReader reader(files, nullptr, 100);
        const std::string path = "/a";
        // Short cuts may hold nothing playable, so a refused open is a valid outcome here.
        if (reader.OpenList(&path, 1, nullptr) != kRecordOk)
            continue;
        int delivered = 0;
        for (int i = 0; i < 30; ++i) {
            FrameRecord frame;
            int result = reader.ReadFrame(&frame);
            if (result == kRecordEnd)
                break;
            if (result == kRecordOk)
                ++delivered;
        }
        // Eight video frames and one audio frame are the most a cut can deliver; more would mean
        // that something was read twice.
        EXPECT_LE(delivered, 9) << n;
    }
}

TEST(RecordSourceChoice, IndexedFilesFirstThenStreamFiles)
{
    MemoryFileSystem files;
    mkrec::HhdvOptions old;
    old.version = 0x2000;
    files.put("/old.mp6", mkrec::buildHhdv(frames(recordtest::range(0, 8), everyFifth), old).bytes);
    files.put("/new.mp6", mkrec::buildHhdv(frames(recordtest::range(0, 8), everyFifth), {}).bytes);
    files.put("/plain", kwrb(frames(recordtest::range(0, 8), everyFifth)));
    files.put("/empty", {});
    struct Case {
        const char* path;
        int result;
        bool indexed;
    } cases[] = {
        {"/new.mp6", kRecordOk, true},
        {"/plain", kRecordOk, false},
        {"/empty", kRecordBadFile, false},
    };
    for (const Case& c : cases) {
        RecordSource source(files);
        // Before a file is open there is no reader to ask: the flag reads 0 and setting the loop
        // fails.
        EXPECT_EQ(0, source.GetAudioFrameFlag());
        EXPECT_EQ(kRecordBadFile, source.SetLoop(true));
        const std::string path = c.path;
        EXPECT_EQ(c.result, source.Open(&path, 1, nullptr)) << c.path;
        if (c.result == kRecordOk) {
            // The type of the active reader shows which of the two took the file.
            EXPECT_EQ(c.indexed, dynamic_cast<IndexedReader*>(source.active()) != nullptr);
        }
    }
    // An old-version "HHDV" file is tried by the stream reader, which finds
    // its packets behind the 80-byte header.
    RecordSource source(files);
    const std::string path = "/old.mp6";
    EXPECT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
    EXPECT_NE(nullptr, dynamic_cast<StreamFileReader*>(source.active()));
}

}  // namespace

namespace {

TEST(StreamFileFailures, EveryFailedReadEndsCleanly)
{
    std::vector<uint8_t> bytes = kwrb(frames(recordtest::range(0, 8), everyFifth));
    for (int n = 0; n < 60; ++n) {
        MemoryFileSystem files;
        files.put("/a", bytes);
        // Moves the point of failure one read further in each round, so it falls in the opening
        // for some rounds and in later reads for others.
        files.failReadsAfter(n);
        StreamFileReader reader(files, nullptr, 256);
        const std::string path = "/a";
        if (reader.OpenList(&path, 1, nullptr) != kRecordOk)
            continue;
        // Even rounds read forward and odd ones backward, so both directions meet failing reads.
        reader.SetForward(n % 2 == 0);
        for (int i = 0; i < 12; ++i) {
            FrameRecord frame;
            int read = reader.ReadFrame(&frame);
            // A failed read has to come out as one of these three results; another code would fail
            // the test.
            EXPECT_TRUE(read == kRecordOk || read == kRecordHeld || read == kRecordEnd) << n << ": " << read;
        }
    }
}

}  // namespace

namespace {

TEST(RecordSourceChoice, PlayPositionIsAFractionForBothReaders)
{
    MemoryFileSystem files;
    files.put("/new.mp6", mkrec::buildHhdv(frames(recordtest::range(0, 100), everyFifth), {}).bytes);
    std::vector<mkrec::Frame> plain;
    for (uint32_t n = 0; n < 100; ++n) {
        mkrec::Frame f;
        f.type = n % 5 == 0 ? 0x0E : 0x0B;
        f.number = n;
        // With the head a packet has 1,000 bytes, so position 0.5 is byte 50,000, the start of key
        // frame 50. The indexed file also has 100 frames and should reach the same number.
        f.payload.assign(1000 - 12, 0x80);
        plain.push_back(f);
    }
    files.put("/plain", kwrb(plain, 2, false));
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {{"/new.mp6", "k50"}, {"/plain", "k50"}};
    for (const Case& c : cases) {
        RecordSource source(files);
        const std::string path = c.path;
        ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
        source.SetKeyFramesOnly(true);
        ASSERT_EQ(kRecordOk, source.SeekToPlayPosition(0.5f)) << c.path;
        FrameRecord frame;
        ASSERT_EQ(kRecordOk, source.ReadFrame(&frame)) << c.path;
        EXPECT_EQ(c.key, "k" + std::to_string(recordtest::stampOf(frame.packet))) << c.path;
    }
}

}  // namespace
