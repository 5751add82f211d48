/*
 * Builds small recordings in memory with mkrec, hands them to an IndexedReader through a
 * MemoryFileSystem, and compares what comes back frame by frame. A typical case builds the bytes,
 * optionally damages or cuts them, stores them under one path, opens the list, sets direction,
 * looping or a seek, and only then reads. Most results are reduced to short words, so a whole
 * reading order fits in one table row. Each test has its own file system, so files, in-use flags
 * and injected read failures do not carry over between tests. Together the cases cover an embedded
 * index, a side index and an index rebuilt by scanning the packets.
 */
#include "player/record/IndexedReader.h"

#include <gtest/gtest.h>

#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;
using recordtest::range;
using recordtest::videoFrames;

namespace {

const std::string kPath = "/rec/ch01/0001.mp6";
// Must stay the path that sideIndexPath() derives from kPath, or the side-index cases would store
// their index where the reader does not look.
const std::string kSidePath = "/rec/ch01/0001.idx0";

auto everyFourth = [](uint32_t n) { return n % 4 == 0; };
auto allKeys = [](uint32_t) { return true; };

// The two codes come back as FrameRecord::resolution: 6 for video packets and 0x102 for audio,
// which the forward-reading test checks.
mkrec::HhdvFile hhdv(const std::vector<mkrec::Frame>& frames,
                     mkrec::IndexKind index = mkrec::IndexKind::Embedded)
{
    mkrec::HhdvOptions options;
    options.index = index;
    options.videoCode = 6;
    options.audioCode = 0x102;
    return mkrec::buildHhdv(frames, options);
}

// One read: what was delivered, as a short word ("f12", "r3", "a", or the
// negative result).
std::string readOne(IndexedReader& reader)
{
    FrameRecord frame;
    int result = reader.ReadFrame(&frame);
    // Failures keep their number as text, so "-10" in the tables is kRecordEnd and "-7" is
    // kRecordShortRead.
    if (result != kRecordOk)
        return std::to_string(result);
    if (frame.type == kPacketAudioFrame)
        return "a";
    // A packet that is only a head, with no payload, is a repeat slot. Its stamp is the slot's
    // zero-based place in the index, not the absent frame number: for frames 1, 2, 5 the slots
    // stand at entries 2 and 3 and read "r2", "r3", although frames 3 and 4 are the ones skipped.
    if (frame.size == kHeadSize)
        return "r" + std::to_string(recordtest::stampOf(frame.packet));
    return "f" + std::to_string(recordtest::stampOf(frame.packet));
}

// Does not stop at a failure: exactly count words come back, so a table row also fixes what the
// read after the last frame answers.
std::vector<std::string> readMany(IndexedReader& reader, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(readOne(reader));
    return out;
}

using Words = std::vector<std::string>;

TEST(RecordSideIndexPath, EveryMp6BecomesIdx0)
{
    // Every occurrence is replaced, in folder names too, so a side index can belong in a different
    // folder from its recording. A path without "mp6" comes back unchanged and then names the
    // recording itself.
    struct Case {
        const char* path;
        const char* side;
    } cases[] = {
        {"/rec/a.mp6", "/rec/a.idx0"},
        {"/rec/mp6/a.mp6", "/rec/idx0/a.idx0"},
        {"mp6mp6", "idx0idx0"},
        {"/rec/a.mp4", "/rec/a.mp4"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.side, sideIndexPath(c.path)) << c.path;
}

TEST(IndexedReaderOpen, HeaderChecksAnswerTheirCodes)
{
    std::vector<uint8_t> good = hhdv(videoFrames(range(0, 4), allKeys)).bytes;
    std::vector<uint8_t> oldVersion = good;
    oldVersion[20] = 0x00;  // 0x2000
    std::vector<uint8_t> badMagic = good;
    badMagic[16] = 0;
    // A header that is complete but has wrong contents answers kRecordBadFile; a file that is
    // absent or ends inside the header answers kRecordOpenFailed. The 79-byte cut is still shorter
    // than a header.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool exists;
        int result;
    } cases[] = {
        {"good", good, true, kRecordOk},
        {"version 0x2000", oldVersion, true, kRecordBadFile},
        {"bad magic", badMagic, true, kRecordBadFile},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 79), true, kRecordOpenFailed},
        {"no file", {}, false, kRecordOpenFailed},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        if (c.exists)
            files.put(kPath, c.bytes);
        IndexedReader reader(files);
        int seconds = -1;
        EXPECT_EQ(c.result, reader.OpenList(&kPath, 1, &seconds)) << c.name;
    }
    MemoryFileSystem files;
    IndexedReader reader(files);
    // An empty list is refused with the bad-file code even though the path pointer is valid.
    EXPECT_EQ(kRecordBadFile, reader.OpenList(&kPath, 0, nullptr));
}

TEST(IndexedReaderRead, ForwardDeliversFramesAudioAndTimes)
{
    std::vector<mkrec::Frame> frames = videoFrames(range(0, 3), everyFourth);
    // The audio packet goes between frames 0 and 1, and is expected to carry the time of frame 0
    // rather than one of its own.
    frames.insert(frames.begin() + 1, recordtest::audioFrame(1));
    MemoryFileSystem files;
    files.put(kPath, hhdv(frames).bytes);
    IndexedReader reader(files);
    int seconds = -1;
    ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, &seconds));
    // Three frames of 40 ms are 120 ms, which rounds down to 0 whole seconds; starting from -1
    // proves that the value was written.
    EXPECT_EQ(0, seconds);
    struct Step {
        uint8_t type;
        int time;
        int resolution;
    } steps[] = {{0x0E, 0, 6}, {0x0D, 0, 0x102}, {0x0B, 40, 6}, {0x0B, 80, 6}};
    for (const Step& s : steps) {
        FrameRecord frame;
        // playMode belongs to the caller: the reader fills in the other fields and must leave this
        // one at 3.
        frame.playMode = 3;
        ASSERT_EQ(kRecordOk, reader.ReadFrame(&frame));
        EXPECT_EQ(s.type, frame.type);
        EXPECT_EQ(s.time, frame.time);
        EXPECT_EQ(s.resolution, frame.resolution);
        EXPECT_EQ(3, frame.playMode);
        EXPECT_EQ(0, frame.packet[0] | frame.packet[1]);
    }
    FrameRecord frame;
    EXPECT_EQ(kRecordEnd, reader.ReadFrame(&frame));
    // Looping is switched on after the end was already reported, so the next read must wrap
    // without a new open or seek.
    reader.SetLoop(true);
    EXPECT_EQ("f0", readOne(reader)) << "the loop starts over";
}

TEST(IndexedReaderScan, GapsBecomeRepeatSlotsAndTheIndexIsWrittenBack)
{
    // The index covers every number from the first frame to the last, so 1, 2, 5 needs 5 - 1 + 1 =
    // 5 entries. Counting starts at the first frame, which is why 2000, 2001 needs 2 entries and
    // not 2002. Between 1 and 1003 lie 1001 absent numbers (2 to 1002); that is too many to fill,
    // so the index ends before the gap and the later frames are not delivered.
    struct Case {
        const char* name;
        std::vector<uint32_t> numbers;
        bool sideFile;
        bool inUse;
        size_t entries;
        Words reads;
    } cases[] = {
        {"1 2 5", {1, 2, 5}, false, false, 5, {"f1", "f2", "r2", "r3", "f5", "-10"}},
        {"0 1 4 side index", {0, 1, 4}, true, false, 5, {"f0", "f1", "r2", "r3", "f4", "-10"}},
        {"1 3 in use", {1, 3}, false, true, 3, {"f1", "r1", "f3", "-10"}},
        {"first frame 2000", {2000, 2001}, false, false, 2, {"f2000", "f2001", "-10"}},
        {"first frame 2000, gap", {2000, 2002}, false, false, 3, {"f2000", "r1", "f2002", "-10"}},
        {"first frame 2000 side index", {2000, 2001}, true, false, 2, {"f2000", "f2001", "-10"}},
        {"gap of 1001 stops", {0, 1, 1003, 1004}, false, false, 2, {"f0", "f1", "-10"}},
        {"frames after a gap", {0, 2, 3}, false, true, 4, {"f0", "r1", "f2", "f3", "-10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mkrec::HhdvFile file = hhdv(videoFrames(c.numbers, allKeys),
                                    c.sideFile ? mkrec::IndexKind::Side : mkrec::IndexKind::None);
        MemoryFileSystem files;
        files.put(kPath, file.bytes);
        if (c.sideFile)
            files.put(kSidePath, file.sideIndex);
        files.setInUse(kPath, c.inUse);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
        EXPECT_EQ(c.entries, reader.index().size());
        EXPECT_EQ(c.reads, readMany(reader, static_cast<int>(c.reads.size())));

        std::vector<uint8_t> after = files.bytes(kPath);
        if (c.inUse) {
            EXPECT_EQ(file.bytes, after) << "a file in use is not written";
            continue;
        }
        // Once the index has been written into the recording, the side file is removed. This
        // matters for the side-index rows; the others never had one.
        EXPECT_FALSE(files.exists(kSidePath));
        // Each entry adds 8 bytes at the end, so 5 entries make the file 40 bytes longer. The size
        // is asserted first because the next check reads bytes 44 and 45.
        ASSERT_EQ(file.bytes.size() + c.entries * 8, after.size());
        // The entry count is stored at byte 44, low byte first; its two low bytes are enough for
        // the small counts used here.
        EXPECT_EQ(c.entries, after[44] | (after[45] << 8));
        // Opened again, the file reads the same from its own index.
        IndexedReader again(files);
        ASSERT_EQ(kRecordOk, again.OpenList(&kPath, 1, nullptr));
        EXPECT_EQ(reader.index().size(), again.index().size());
        EXPECT_EQ(c.reads, readMany(again, static_cast<int>(c.reads.size())));
    }
}

TEST(IndexedReaderScan, RepeatEntriesCarryTheLastFramesOffsetAndSize)
{
    mkrec::HhdvFile file = hhdv(videoFrames({1, 2, 5}, everyFourth), mkrec::IndexKind::None);
    MemoryFileSystem files;
    files.put(kPath, file.bytes);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
    const std::vector<IndexEntry>& index = reader.index();
    ASSERT_EQ(5u, index.size());
    EXPECT_EQ(index[1].offset, index[2].offset);
    EXPECT_EQ(index[1].offset, index[3].offset);
    EXPECT_EQ(1u, index[2].repeat());
    EXPECT_EQ(2u, index[3].repeat());
    EXPECT_EQ(index[1].size(), index[3].size());
    EXPECT_FALSE(index[3].realKey());
    // mkrec keeps its entries even when it writes no index into the file, so the scanned index can
    // be compared with them word for word, including bits that the checks above do not look at.
    ASSERT_EQ(file.entries.size(), index.size()) << "the recorder's own index";
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(file.entries[i].first, index[i].offset) << i;
        EXPECT_EQ(file.entries[i].second, index[i].info) << i;
    }
}

TEST(IndexedReaderRead, BackwardAndKeyFramesOnlyStepByKeyFrames)
{
    // With 11 frames the key frames are 0, 4 and 8. Going backward, frame 0 is not delivered:
    // after f4 the reader reports the end, or with looping goes on to the last key frame, f8.
    // Going forward, the wrap does include frame 0.
    struct Case {
        const char* name;
        bool forward;
        bool loop;
        int startEntry;
        Words reads;
    } cases[] = {
        {"backward from entry 10", false, false, 10, {"f8", "f4", "-10"}},
        {"backward with loop", false, true, 10, {"f8", "f4", "f8"}},
        {"key frames forward", true, false, 1, {"f4", "f8", "-10"}},
        {"key frames forward with loop", true, true, 5, {"f8", "f0", "f4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put(kPath, hhdv(videoFrames(range(0, 11), everyFourth)).bytes);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
        reader.SetForward(c.forward);
        // Set only for the forward rows; backward reading steps by key frames without it.
        reader.SetKeyFramesOnly(c.forward);
        reader.SetLoop(c.loop);
        // The middle of the entry's share of the percentage.
        ASSERT_EQ(kRecordOk, reader.SeekToFraction((c.startEntry + 0.5f) * 100.0f / 11));
        EXPECT_EQ(c.reads, readMany(reader, static_cast<int>(c.reads.size())));
    }
}

TEST(IndexedReaderSeek, FractionIsAPercentageOfTheEntries)
{
    MemoryFileSystem files;
    files.put(kPath, hhdv(videoFrames(range(0, 1000), allKeys)).bytes);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
    // The scale is 0 to 100, unlike the 0 to 1 of RecordSource::SeekToPlayPosition. With 1000
    // entries, 99.95 gives 999.5 and so entry 999. Values outside the range succeed and go to the
    // start.
    struct Case {
        float fraction;
        const char* first;
    } cases[] = {{50.0f, "f500"}, {0.0f, "f0"}, {99.95f, "f999"}, {150.0f, "f0"}, {-3.0f, "f0"}};
    for (const Case& c : cases) {
        ASSERT_EQ(kRecordOk, reader.SeekToFraction(c.fraction));
        EXPECT_EQ(c.first, readOne(reader)) << c.fraction;
    }
    ASSERT_EQ(kRecordOk, reader.SeekToSecond(3));
    // Three seconds at 40 ms a frame is entry 3000 / 40 = 75.
    EXPECT_EQ("f75", readOne(reader));
    int position = 0;
    reader.GetPosition(&position);
    // The position is the time of the frame just delivered, 75 x 40 ms, not that of the next one.
    EXPECT_EQ(3000, position);
}

// Header fields of the embedded index that place it wrongly make the reader
// scan instead of trusting them.
TEST(IndexedReaderOpen, ImplausibleEmbeddedIndexIsTreatedAsAbsent)
{
    // Each row spoils one header field of a sound file with 6 entries, whose index takes 48 bytes:
    // the entry count at 44, the index size at 52, the index offset at 56 or the total size at 64.
    struct Case {
        const char* name;
        size_t field;
        uint32_t value;
    } cases[] = {
        {"entries beyond the file", 44, 100000},
        {"index size not entries x 8", 52, 7},
        {"index offset inside the header", 56, 40},
        {"total size beyond the file", 64, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = hhdv(videoFrames(range(0, 6), everyFourth)).bytes;
        // Overwrites all four bytes, low byte first, so nothing of the old value remains: 100000
        // (0x186A0) becomes A0 86 01 00.
        for (int i = 0; i < 4; ++i)
            bytes[c.field + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        MemoryFileSystem files;
        files.put(kPath, bytes);
        files.setInUse(kPath, true);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
        EXPECT_EQ(6u, reader.index().size()) << "built by scanning the packets";
        EXPECT_EQ((Words{"f0", "f1"}), readMany(reader, 2));
    }
}

TEST(IndexedReaderRead, BrokenAndShortPacketsAnswerShortRead)
{
    // A head announcing 0x200000 payload bytes: above the 21-bit packet size.
    // In the middle of the file the index still fits (its first and last
    // packets are checked), and reading meets the broken head.
    std::vector<mkrec::Frame> frames = videoFrames(range(0, 3), allKeys);
    mkrec::HhdvFile file = hhdv(frames, mkrec::IndexKind::Embedded);
    std::vector<uint8_t> huge = file.bytes;
    size_t second = file.entries[1].first;
    // Bytes 4 to 7 of a packet head hold the payload size, low byte first. 00 00 20 00 is
    // 0x200000, one more than the largest 21-bit value, 0x1FFFFF.
    huge[second + 4] = 0x00, huge[second + 5] = 0x00, huge[second + 6] = 0x20, huge[second + 7] = 0;
    MemoryFileSystem files;
    files.put(kPath, huge);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kPath, 1, nullptr));
    // The reader reports the broken packet and does not skip ahead to the intact third frame.
    EXPECT_EQ((Words{"f0", "-7"}), readMany(reader, 2));
    // The last packet broken: the index does not fit, and the one built by
    // scanning ends before the broken packet.
    huge = file.bytes;
    size_t last = file.entries[2].first;
    huge[last + 4] = 0x00, huge[last + 5] = 0x00, huge[last + 6] = 0x20, huge[last + 7] = 0;
    files.put(kPath, huge);
    files.setInUse(kPath, true);
    IndexedReader rescanned(files);
    ASSERT_EQ(kRecordOk, rescanned.OpenList(&kPath, 1, nullptr));
    // Here the answer is the end and not a short read, because the rebuilt index has no entry for
    // the broken packet.
    EXPECT_EQ((Words{"f0", "f1", "-10"}), readMany(rescanned, 3));
    files.setInUse(kPath, false);

    // Reads that fail after the open.
    files.put(kPath, file.bytes);
    IndexedReader failing(files);
    ASSERT_EQ(kRecordOk, failing.OpenList(&kPath, 1, nullptr));
    // Set only after the open, which needs reads of its own. The failure must answer -7, so that
    // it can be told apart from a normal end.
    files.failReadsAfter(0);
    EXPECT_EQ("-7", readOne(failing));
}

TEST(IndexedReaderRead, EveryCutOfTheFileOpensAndReadsCleanly)
{
    std::vector<mkrec::Frame> frames = videoFrames({0, 1, 2, 5, 6}, everyFourth);
    frames.insert(frames.begin() + 2, recordtest::audioFrame(8));
    std::vector<uint8_t> whole = hhdv(frames).bytes;
    // Runs from an empty file up to and including the whole one. From exactly one header's length
    // on, the open must succeed, even with no packet behind the header.
    for (size_t n = 0; n <= whole.size(); ++n) {
        MemoryFileSystem files;
        files.put(kPath, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
        IndexedReader reader(files);
        int result = reader.OpenList(&kPath, 1, nullptr);
        if (n < kHhdvHeaderSize) {
            EXPECT_EQ(kRecordOpenFailed, result) << n;
            continue;
        }
        ASSERT_EQ(kRecordOk, result) << n;
        int delivered = 0;
        // The whole file yields at most 8 packets: frames 0 to 6 with two repeat slots among them,
        // plus one audio packet. Reaching 20 would mean that reading does not end.
        for (int i = 0; i < 20; ++i) {
            FrameRecord frame;
            if (reader.ReadFrame(&frame) != kRecordOk)
                break;
            ASSERT_LE(frame.size, n) << n;
            ++delivered;
        }
        EXPECT_LT(delivered, 20) << "reading ends at " << n;
    }
}

}  // namespace

namespace {

TEST(IndexedReaderFailures, EveryFailedReadEndsCleanly)
{
    mkrec::HhdvFile file = hhdv(videoFrames({0, 1, 3, 4}, everyFourth), mkrec::IndexKind::None);
    // The first n reads succeed and later ones fail, which moves the failure through the open and
    // then into frame reading. An open that is hit may still succeed; if it fails, it must answer
    // kRecordOpenFailed and not call the file bad.
    for (int n = 0; n < 40; ++n) {
        MemoryFileSystem files;
        files.put(kPath, file.bytes);
        files.setInUse(kPath, true);
        files.failReadsAfter(n);
        IndexedReader reader(files);
        int result = reader.OpenList(&kPath, 1, nullptr);
        if (result != kRecordOk) {
            EXPECT_EQ(kRecordOpenFailed, result) << n;
            continue;
        }
        // Keeps calling after a failure on purpose: 10 reads exceed the 5 entries of 0, 1, 3, 4
        // with its gap, so calls after a failure or past the end must also give one of the three
        // answers.
        for (int i = 0; i < 10; ++i) {
            FrameRecord frame;
            int read = reader.ReadFrame(&frame);
            EXPECT_TRUE(read == kRecordOk || read == kRecordShortRead || read == kRecordEnd)
                << n << ": " << read;
        }
    }
}

}  // namespace
