// The indexed reader takes an index only when its entries fit the file,
// never takes the recording itself for its side index, and leaves a file as
// it was when writing the index back fails.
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
// tail spoils them: each is rebuilt by scanning, and the recording plays to
// its end message with every frame.
TEST(IndexFit, EntriesThatDoNotFitTheFileAreRebuiltByScanning)
{
    const mkrec::HhdvFile good = recording(range(0, 30), mkrec::IndexKind::Embedded);
    const size_t indexAt = good.bytes.size() - good.entries.size() * 8;
    using Spoil = void (*)(std::vector<uint8_t>&, size_t);
    struct Case {
        const char* name;
        Spoil spoil;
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
         }},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good.bytes;
        c.spoil(bytes, indexAt);
        MemoryFileSystem files;
        files.put(kFitPath, bytes);
        files.setInUse(kFitPath, true);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kFitPath, 1, nullptr));
        Reading r = readAll(reader);
        EXPECT_EQ(r.end, kRecordEnd);
        if (std::string(c.name) == "last tenth of the file random") {
            // The frames before the damage play; nothing random is played.
            EXPECT_GE(r.numbers.size(), 20u);
            EXPECT_EQ(r.numbers, range(0, static_cast<uint32_t>(r.numbers.size())));
        } else {
            EXPECT_EQ(r.numbers, range(0, 30));
        }
    }
}

TEST(IndexFit, SideIndexThatDoesNotFitIsRebuiltAndReplaced)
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
    EXPECT_FALSE(files.exists(side)) << "replaced by the index written into the file";
    EXPECT_EQ(file.bytes.size() + 12 * 8, files.bytes(kFitPath).size());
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

}  // namespace
