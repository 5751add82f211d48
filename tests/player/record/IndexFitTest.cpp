// The indexed reader takes an index only when its entries fit the file,
// never takes the recording itself for its side index, never writes or
// deletes a file at the side path that is not the recording's index, and
// leaves a file as it was when writing the index back fails.
#include <gtest/gtest.h>

#include <random>

#include "player/record/IndexedReader.h"
#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;
using recordtest::range;
using recordtest::videoFrames;

namespace {

const std::string kFitPath = "/rec/ch02/0001.mp6";
auto keyEveryFifth = [](uint32_t n) { return n % 5 == 0; };
// Frames 0 to 29 without 12 and 13: 30 entries, two of them repeat slots.
const std::vector<uint32_t> kGapped = [] {
    std::vector<uint32_t> n = range(0, 12);
    for (uint32_t i = 14; i < 30; ++i)
        n.push_back(i);
    return n;
}();

mkrec::HhdvFile recording(const std::vector<uint32_t>& numbers, mkrec::IndexKind index)
{
    std::vector<mkrec::Frame> frames = videoFrames(numbers, keyEveryFifth);
    // Audio between the frames: the real frames of the index are not
    // back to back.
    for (size_t at = frames.size(); at-- > 1;)
        frames.insert(frames.begin() + static_cast<long>(at), recordtest::audioFrame(3));
    mkrec::HhdvOptions options;
    options.index = index;
    return mkrec::buildHhdv(frames, options);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// One read as a line: the answer, or the packet's type, frame number, size
// and time.
std::string line(int result, const FrameRecord& frame)
{
    if (result != kRecordOk)
        return "answer " + std::to_string(result);
    return "type " + std::to_string(frame.type) + " #" + std::to_string(recordtest::stampOf(frame.packet)) +
           " " + std::to_string(frame.size) + " bytes " + std::to_string(frame.time) + " ms";
}

// What a reader delivers in every way of reading that goes by the index:
// forward from the start, by key frames from the start, and after a seek to
// each of `entries` entries (and one beyond) a few frames forward and the
// key frames backward. A forward reading from the start alone goes by the
// packet heads and would not tell a bad index from a good one.
std::vector<std::string> trace(IndexedReader& reader, size_t entries)
{
    std::vector<std::string> out;
    reader.SeekToFraction(0.0f);
    auto read = [&](const std::string& how, int reads) {
        out.push_back(how);
        for (int i = 0; i < reads; ++i) {
            FrameRecord frame;
            int result = reader.ReadFrame(&frame);
            out.push_back(line(result, frame));
            if (result != kRecordOk)
                return;
        }
    };
    read("forward", 200);
    reader.SeekToFraction(0.0f);
    reader.SetKeyFramesOnly(true);
    read("key frames", 100);
    reader.SetKeyFramesOnly(false);
    for (size_t e = 0; e <= entries; ++e) {
        // The middle of entry e's share of the percentage.
        const float at = (static_cast<float>(e) + 0.5f) * 100.0f / static_cast<float>(entries);
        const std::string where = " from entry " + std::to_string(e);
        reader.SeekToFraction(at);
        read("forward" + where, 4);
        reader.SeekToFraction(at);
        reader.SetForward(false);
        read("backward" + where, 100);
        reader.SetForward(true);
    }
    return out;
}

// The trace of `bytes` with its index built by scanning: the header placed
// the index beyond the file's end, so no index is taken from the file.
std::vector<std::string> scannedTrace(std::vector<uint8_t> bytes, size_t entries)
{
    put32(bytes, 64, 0);
    put32(bytes, 68, 1);
    MemoryFileSystem files;
    files.put(kFitPath, bytes);
    files.setInUse(kFitPath, true);
    IndexedReader reader(files);
    EXPECT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
    return trace(reader, entries);
}

// Every read until the end: the frame numbers delivered (repeat packets
// included), and the result that ended the reading.
struct Reading {
    std::vector<uint32_t> numbers;
    int end = 0;
};
Reading readAll(IndexedReader& reader)
{
    Reading r;
    for (int i = 0; i < 1000; ++i) {
        FrameRecord frame;
        int result = reader.ReadFrame(&frame);
        if (result != kRecordOk) {
            r.end = result;
            return r;
        }
        if (frame.type != kPacketAudioFrame)
            r.numbers.push_back(recordtest::stampOf(frame.packet));
    }
    return r;
}

// Embedded indexes spoiled in the ways a damaged disk or a cut-and-pasted
// tail spoils them, each one so that only one check of the fit refuses it:
// each is rebuilt by scanning, the recording plays to its end message with
// every frame, and every way of reading delivers what the scan's index
// delivers (the good index's, where the packets are intact).
TEST(IndexFit, EntriesThatDoNotFitTheFileAreRebuiltByScanning)
{
    const mkrec::HhdvFile good = recording(kGapped, mkrec::IndexKind::Embedded);
    ASSERT_EQ(30u, good.entries.size());
    const size_t indexAt = good.bytes.size() - good.entries.size() * 8;
    const std::vector<std::string> goodTrace = [&] {
        MemoryFileSystem files;
        files.put(kFitPath, good.bytes);
        IndexedReader reader(files);
        EXPECT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
        return trace(reader, 30);
    }();
    // Where the packets of frame 0, of the audio behind it and of frame 29
    // start.
    const uint32_t frame0 = good.entries[0].first;
    const uint32_t audio0 = frame0 + (good.entries[0].second & 0x1FFFFF);
    const uint32_t frame29 = good.entries[29].first;
    using Spoil = void (*)(std::vector<uint8_t>&, size_t);
    struct Case {
        const char* name;
        Spoil spoil;
        bool packetsIntact = true;
    } cases[] = {
        {"random entries",
         [](std::vector<uint8_t>& b, size_t at) {
             std::mt19937 random(7);
             for (size_t i = at; i < b.size(); ++i)
                 b[i] = static_cast<uint8_t>(random());
         }},
        {"last tenth of the file random",
         [](std::vector<uint8_t>& b, size_t) {
             std::mt19937 random(11);
             for (size_t i = b.size() - b.size() / 10; i < b.size(); ++i)
                 b[i] = static_cast<uint8_t>(random());
         },
         false},
        {"an offset beyond the packet data",
         [](std::vector<uint8_t>& b, size_t at) { put32(b, at + 8 * 20, 0x7FFFFFF0); }},
        {"an offset inside the header", [](std::vector<uint8_t>& b, size_t at) { put32(b, at + 8 * 3, 40); }},
        {"entries out of file order",
         [](std::vector<uint8_t>& b, size_t at) {
             for (int i = 0; i < 8; ++i)
                 std::swap(b[at + 8 * 4 + static_cast<size_t>(i)], b[at + 8 * 6 + static_cast<size_t>(i)]);
         }},
        {"a size of 3 bytes", [](std::vector<uint8_t>& b, size_t at) { put32(b, at + 8 * 2 + 4, 3); }},
        {"a repeat slot first", [](std::vector<uint8_t>& b, size_t at) { b[at + 6] |= 0x20; }},
        {"the first entry's size wrong", [](std::vector<uint8_t>& b, size_t at) { b[at + 4] += 1; }},
        {"the last entry's key bit wrong", [](std::vector<uint8_t>& b, size_t) { b[b.size() - 1] ^= 0x80; }},
        {"key frames 5 and 10 swapped",
         [](std::vector<uint8_t>& b, size_t at) {
             for (int i = 0; i < 8; ++i)
                 std::swap(b[at + 8 * 5 + static_cast<size_t>(i)], b[at + 8 * 10 + static_cast<size_t>(i)]);
         }},
        {"key frame 10 marked as a repeat slot",
         [](std::vector<uint8_t>& b, size_t at) { b[at + 8 * 10 + 6] |= 0x20; }},
        {"a repeat slot's size beyond the packet data",
         [](std::vector<uint8_t>& b, size_t at) {
             b[at + 8 * 12 + 4] = 0xFF;
             b[at + 8 * 12 + 5] = 0xFF;
             b[at + 8 * 12 + 6] |= 0x1F;
         }},
        // Header bytes 8 to 15 are free: there they read as the head of a
        // key frame that ends where the packets begin.
        {"the first entry on a key frame head inside the header",
         [](std::vector<uint8_t>& b, size_t at) {
             b[8] = 0, b[9] = 0, b[10] = 1, b[11] = 0x0E;
             put32(b, 12, 80 - 8 - 12);
             put32(b, at, 8);
             put32(b, at + 4, 0x80000000u | (80 - 8));
         }},
        {"the first entry on the audio packet behind it", nullptr},
        {"the last frame's packet of an unknown type", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good.bytes;
        const std::string name = c.name;
        if (c.spoil != nullptr) {
            c.spoil(bytes, indexAt);
        } else if (name == "the first entry on the audio packet behind it") {
            // Neither a key frame nor a video frame: the key bit goes too.
            put32(bytes, indexAt, audio0);
            put32(bytes, indexAt + 4, le32(&bytes[audio0 + 4]) + 12);
        } else {
            bytes[frame29 + 3] = 0x0C;
        }
        MemoryFileSystem files;
        files.put(kFitPath, bytes);
        files.setInUse(kFitPath, true);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
        Reading r = readAll(reader);
        EXPECT_EQ(r.end, kRecordEnd);
        if (!c.packetsIntact) {
            // The frames before the damage play; nothing damaged is played.
            EXPECT_GE(r.numbers.size(), 20u);
            EXPECT_EQ(r.numbers, range(0, static_cast<uint32_t>(r.numbers.size())));
        } else {
            EXPECT_EQ(r.numbers, range(0, 30));
        }
        const std::vector<std::string> scanned = scannedTrace(bytes, 30);
        if (c.packetsIntact)
            EXPECT_EQ(goodTrace, scanned) << "the scan rebuilds the good index";
        EXPECT_EQ(scanned, trace(reader, 30));
    }
}

// A side index that does not fit is not this recording's index: the
// recording gets the index of a scan, the side file stays as it was.
TEST(IndexFit, SideIndexThatDoesNotFitIsRebuiltAndLeftAlone)
{
    const mkrec::HhdvFile file = recording(range(0, 12), mkrec::IndexKind::Side);
    const std::string side = sideIndexPath(kFitPath);
    std::vector<uint8_t> spoilt = file.sideIndex;
    put32(spoilt, 8 * 6, 0xFFFFFF00);
    MemoryFileSystem files;
    files.put(kFitPath, file.bytes);
    files.put(side, spoilt);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
    EXPECT_EQ(readAll(reader).numbers, range(0, 12));
    // A seek jumps by the entry: half of 12 entries is frame 6.
    ASSERT_EQ(kRecordOk, reader.SeekToFraction(50.0f));
    EXPECT_EQ(readAll(reader).numbers, range(6, 12));
    EXPECT_EQ(spoilt, files.bytes(side)) << "a side file that was not used is left as it was";
    EXPECT_EQ(file.bytes.size() + 12 * 8, files.bytes(kFitPath).size());
}

// Files at the side path that are not the recording's index: another
// recording (the side path of a recording in a folder named "mp6" lies in a
// folder named "idx0"), noise, an empty file, a file too short for one
// entry. Each is left byte for byte; the recording plays from the index of a
// scan, which is written into it.
TEST(IndexFit, AFileAtTheSidePathThatIsNotTheIndexSurvivesTheOpen)
{
    const std::string path = "/cams/mp6/day1.rec";
    const std::string side = sideIndexPath(path);
    ASSERT_EQ("/cams/idx0/day1.rec", side);
    const mkrec::HhdvFile recordingAtPath = recording(range(0, 100), mkrec::IndexKind::None);
    const std::vector<uint8_t> other = recording(range(0, 150), mkrec::IndexKind::Embedded).bytes;
    std::vector<uint8_t> noise(5000);
    std::mt19937 random(5);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"another recording", other},
        {"5000 random bytes", noise},
        {"an empty file", {}},
        {"5 random bytes", std::vector<uint8_t>(noise.begin(), noise.begin() + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put(path, recordingAtPath.bytes);
        files.put(side, c.bytes);
        IndexedReader reader(files);
        int seconds = -1;
        ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, &seconds));
        EXPECT_EQ(4, seconds);
        ASSERT_TRUE(files.exists(side));
        EXPECT_EQ(c.bytes, files.bytes(side));
        EXPECT_EQ(recordingAtPath.bytes.size() + 100 * 8, files.bytes(path).size());
        Reading r = readAll(reader);
        EXPECT_EQ(r.end, kRecordEnd);
        EXPECT_EQ(r.numbers, range(0, 100));
    }
}

// A path without "mp6" is its own side path. Whatever the file holds, it is
// read as the recording only: never loaded as an index, written or deleted.
TEST(IndexFit, APathWithoutMp6IsNeverItsOwnIndexFile)
{
    const mkrec::HhdvFile whole = recording(range(0, 40), mkrec::IndexKind::Embedded);
    std::vector<uint8_t> cut(whole.bytes.begin(),
                             whole.bytes.begin() + static_cast<long>(whole.bytes.size() / 2));
    const mkrec::HhdvFile plain = recording(range(0, 40), mkrec::IndexKind::None);
    struct Case {
        const char* path;
        const std::vector<uint8_t>* bytes;
    } cases[] = {
        {"/cuts/cut.hhdv", &cut},
        {"a.264", &cut},
        {"/rec/rec.dat", &plain.bytes},
        {"/rec/copy.idx0", &plain.bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = c.path;
        ASSERT_EQ(path, sideIndexPath(path));
        MemoryFileSystem files;
        files.put(path, *c.bytes);
        IndexedReader reader(files);
        int seconds = -1;
        ASSERT_EQ(kRecordOk, reader.OpenList(&path, 1, &seconds));
        ASSERT_TRUE(files.exists(path));
        EXPECT_EQ(*c.bytes, files.bytes(path)) << "the recording is left as it was";
        Reading r = readAll(reader);
        EXPECT_EQ(r.end, kRecordEnd);
        ASSERT_FALSE(r.numbers.empty());
        EXPECT_EQ(r.numbers, range(0, static_cast<uint32_t>(r.numbers.size())));
        int lengthMs = 0;
        uint32_t size = 0;
        ASSERT_EQ(kRecordOk, reader.GetFileInfo(&lengthMs, &size));
        EXPECT_EQ(lengthMs, static_cast<int>(r.numbers.size()) * 40);
        EXPECT_EQ(seconds, lengthMs / 1000);
    }
}

// The index written back into a file of its own: a write that fails leaves
// the file and the side index as they were, and the recording plays.
TEST(IndexFit, AFailedWriteBackLeavesTheFileAsItWas)
{
    const mkrec::HhdvFile file = recording({0, 1, 2, 4, 5, 6}, mkrec::IndexKind::Side);
    const std::string side = sideIndexPath(kFitPath);
    for (int writes = 0; writes <= 2; ++writes) {
        SCOPED_TRACE(writes);
        MemoryFileSystem files;
        files.put(kFitPath, file.bytes);
        files.put(side, file.sideIndex);
        files.failWritesAfter(writes);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
        Reading r = readAll(reader);
        EXPECT_EQ(r.end, kRecordEnd);
        EXPECT_EQ(r.numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
        if (writes < 2) {
            EXPECT_EQ(file.bytes, files.bytes(kFitPath));
            EXPECT_EQ(file.sideIndex, files.bytes(side));
        } else {
            EXPECT_EQ(file.bytes.size() + 7 * 8, files.bytes(kFitPath).size());
            EXPECT_FALSE(files.exists(side));
        }
    }
}

// An index that an open built and wrote in covers the packets by the same
// rule that built it: the next opens take it as it is and write nothing,
// also where the scan stopped before the file's end (a gap of more than 1000
// frame numbers, bytes that are not a packet) or only audio follows the
// last frame.
TEST(IndexFit, AnIndexTheScanWroteIsTakenAgainAsItIs)
{
    const std::vector<uint8_t> noise = {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                        0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11};
    struct Case {
        const char* name;
        std::vector<uint32_t> numbers;
        size_t noiseBefore;  // frames before the noise; 0: none
        size_t audioAfter;
        size_t entries;
    } cases[] = {
        {"a gap of 1001 frame numbers", {0, 1, 2, 1004, 1005}, 0, 0, 3},
        {"bytes that are not a packet", {0, 1, 2, 3, 4}, 3, 0, 3},
        {"audio behind the last frame", {0, 1, 2}, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<mkrec::Frame> frames = videoFrames(c.numbers, keyEveryFifth);
        for (size_t i = 0; i < c.audioAfter; ++i)
            frames.push_back(recordtest::audioFrame(3));
        mkrec::HhdvOptions options;
        options.index = mkrec::IndexKind::None;
        std::vector<uint8_t> bytes = mkrec::buildHhdv(frames, options).bytes;
        if (c.noiseBefore > 0) {
            std::vector<mkrec::Frame> head(frames.begin(), frames.begin() + static_cast<long>(c.noiseBefore));
            const size_t at = mkrec::buildHhdv(head, options).bytes.size();
            bytes.insert(bytes.begin() + static_cast<long>(at), noise.begin(), noise.end());
        }
        MemoryFileSystem files;
        files.put(kFitPath, bytes);
        IndexedReader first(files);
        ASSERT_EQ(kRecordOk, first.OpenList(&kFitPath, 1, nullptr));
        EXPECT_EQ(c.entries, first.index().size());
        const std::vector<uint8_t> written = files.bytes(kFitPath);
        ASSERT_EQ(bytes.size() + c.entries * 8, written.size());
        for (int open = 0; open < 2; ++open) {
            IndexedReader again(files);
            ASSERT_EQ(kRecordOk, again.OpenList(&kFitPath, 1, nullptr));
            EXPECT_EQ(c.entries, again.index().size());
            EXPECT_EQ(written, files.bytes(kFitPath)) << "open " << open + 2 << " writes nothing";
        }
    }
}

// A whole embedded index is taken with a few reads (the header, the
// entries, the heads of the first and last frames and what follows the
// last): opening a long recording does not read its packets.
TEST(IndexFit, AWholeEmbeddedIndexIsTakenWithoutReadingThePackets)
{
    const mkrec::HhdvFile file = recording(range(0, 1000), mkrec::IndexKind::Embedded);
    MemoryFileSystem files;
    files.put(kFitPath, file.bytes);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
    EXPECT_EQ(1000u, reader.index().size());
    EXPECT_LE(files.readCount(), 10);
    EXPECT_EQ(file.bytes, files.bytes(kFitPath));
}

}  // namespace
