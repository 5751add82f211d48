// Writing the index into a recording while another process appends to it
// or the disk fills, a header whose index claim would take the file's size
// in memory, and a side index that is taken without reading the packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "player/record/IndexedReader.h"
#include "tests/player/record/RecordTestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RECORD_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RECORD_TEST_SANITIZER_HEAP 1
#endif
#ifdef RECORD_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace vidplay::record;
using recordtest::range;

namespace {

const std::string kRacePath = "/rec/ch03/0001.mp6";

// Bytes the heap holds for the program now.
size_t heapBytes()
{
#ifdef RECORD_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// `frames` video frames, an audio packet behind each, with no index unless
// asked for.
mkrec::HhdvFile recorded(uint32_t frames, mkrec::IndexKind index = mkrec::IndexKind::None)
{
    std::vector<mkrec::Frame> all =
        recordtest::videoFrames(range(0, frames), [](uint32_t n) { return n % 25 == 0; });
    for (size_t at = all.size(); at-- > 0;)
        all.insert(all.begin() + static_cast<long>(at) + 1, recordtest::audioFrame(3));
    mkrec::HhdvOptions options;
    options.index = index;
    return mkrec::buildHhdv(all, options);
}

std::vector<uint8_t> indexBytes(const std::vector<IndexEntry>& index)
{
    std::vector<uint8_t> out;
    for (const IndexEntry& e : index)
        for (uint32_t v : {e.offset, e.info})
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// Every video frame number one reading from the start delivers.
std::vector<uint32_t> playAll(IndexedReader& reader)
{
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 5000; ++i) {
        FrameRecord frame;
        if (reader.ReadFrame(&frame) != kRecordOk)
            break;
        if (frame.type != kPacketAudioFrame)
            numbers.push_back(recordtest::stampOf(frame.packet));
    }
    return numbers;
}

// The memory files, where another process appends `block` to the recording
// right before the call numbered `appendAt` on the recording opened for
// writing (the open itself counts as call 0).
class AppendingFiles final : public RecordFileSystem {
public:
    AppendingFiles(MemoryFileSystem& files, std::vector<uint8_t> block, int appendAt)
        : files_(files), block_(std::move(block)), appendAt_(appendAt)
    {
    }
    bool appended() const { return calls_ > appendAt_; }
    // The number of calls on the recording opened for writing so far.
    int calls() const { return calls_; }
    void step()
    {
        if (calls_++ != appendAt_)
            return;
        std::vector<uint8_t> bytes = files_.bytes(kRacePath);
        bytes.insert(bytes.end(), block_.begin(), block_.end());
        files_.put(kRacePath, bytes);
    }

    std::unique_ptr<RecordFile> openRead(const std::string& path) override { return files_.openRead(path); }
    std::unique_ptr<RecordFile> openReadWrite(const std::string& path) override;
    bool inUse(const std::string& path) override { return files_.inUse(path); }
    bool removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes) override
    {
        return files_.removeFileHolding(path, bytes);
    }

private:
    MemoryFileSystem& files_;
    std::vector<uint8_t> block_;
    int appendAt_;
    int calls_ = 0;
};

class SteppedFile final : public RecordFile {
public:
    SteppedFile(std::unique_ptr<RecordFile> file, AppendingFiles& files)
        : file_(std::move(file)), files_(files)
    {
    }
    int64_t readAt(uint64_t offset, void* buffer, size_t length) override
    {
        files_.step();
        return file_->readAt(offset, buffer, length);
    }
    int64_t writeAt(uint64_t offset, const void* buffer, size_t length) override
    {
        files_.step();
        return file_->writeAt(offset, buffer, length);
    }
    int64_t append(const void* buffer, size_t length, size_t& written) override
    {
        files_.step();
        return file_->append(buffer, length, written);
    }
    bool truncate(uint64_t size) override
    {
        files_.step();
        return file_->truncate(size);
    }
    int64_t size() override
    {
        files_.step();
        return file_->size();
    }

private:
    std::unique_ptr<RecordFile> file_;
    AppendingFiles& files_;
};

std::unique_ptr<RecordFile> AppendingFiles::openReadWrite(const std::string& path)
{
    step();
    std::unique_ptr<RecordFile> file = files_.openReadWrite(path);
    if (!file)
        return nullptr;
    return std::make_unique<SteppedFile>(std::move(file), *this);
}

// Another process appends a block at each step of the write-back in turn.
// The block stays whole wherever it lands, the recording's bytes stay, the
// header never points at bytes that are not the index, the recording plays
// whole at every open, and the file stops growing once it holds an index a
// later open takes.
TEST(IndexWriteBack, BytesAnotherProcessAppendsMeanwhileStayWhole)
{
    const mkrec::HhdvFile recording = recorded(100);
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i % 13);
    bool everyStep = false;
    for (int step = 0; step < 20 && !everyStep; ++step) {
        SCOPED_TRACE("an append before call " + std::to_string(step));
        MemoryFileSystem memory;
        memory.put(kRacePath, recording.bytes);
        AppendingFiles files(memory, block, step);
        IndexedReader reader(files);
        ASSERT_EQ(kRecordOk, reader.OpenList(&kRacePath, 1, nullptr));
        everyStep = !files.appended();
        EXPECT_EQ(range(0, 100), playAll(reader));
        const std::vector<uint8_t> index = indexBytes(reader.index());
        ASSERT_EQ(800u, index.size());

        for (int open = 0; open < 3; ++open) {
            SCOPED_TRACE("after open " + std::to_string(open + 1));
            const std::vector<uint8_t> after = memory.bytes(kRacePath);
            ASSERT_GE(after.size(), recording.bytes.size());
            EXPECT_TRUE(std::equal(recording.bytes.begin() + 80, recording.bytes.end(), after.begin() + 80))
                << "the packets stay";
            if (!everyStep)
                EXPECT_NE(after.end(), std::search(after.begin(), after.end(), block.begin(), block.end()))
                    << "the appended block stays whole";
            const uint32_t entries = le32(&after[44]);
            const uint64_t offset = le64(&after[56]);
            if (entries != 0) {
                ASSERT_EQ(100u, entries);
                ASSERT_LE(offset + index.size(), after.size());
                EXPECT_TRUE(std::equal(index.begin(), index.end(), after.begin() + static_cast<long>(offset)))
                    << "the header points at the index";
            }
            IndexedReader again(memory);
            ASSERT_EQ(kRecordOk, again.OpenList(&kRacePath, 1, nullptr));
            EXPECT_EQ(range(0, 100), playAll(again));
        }
        // Three opens without appends: the third took the index the second
        // (or the first) wrote, and wrote nothing.
        const std::vector<uint8_t> settled = memory.bytes(kRacePath);
        IndexedReader last(memory);
        ASSERT_EQ(kRecordOk, last.OpenList(&kRacePath, 1, nullptr));
        EXPECT_EQ(settled, memory.bytes(kRacePath)) << "no growth at every open";
        EXPECT_LE(settled.size(), recording.bytes.size() + block.size() + 3 * index.size());
    }
    EXPECT_TRUE(everyStep) << "the write-back ends within 20 calls";
}

// A disk that fills while the index is appended (no room left, or room
// for 1, 100 or 799 of its 800 bytes): the recording is left byte for byte
// as it was and plays whole. Another process that appends a block at any
// step of the write-back in turn keeps its block whole, and the failed
// write's bytes are cut off where nothing was appended behind them; the
// one step where a block is lost is an append between the last look at the
// size and the cut, a window no check can close.
TEST(IndexWriteBack, AWriteThatFillsTheDiskLeavesTheRecordingAsItWas)
{
    const mkrec::HhdvFile recording = recorded(100);
    const std::vector<uint8_t>& original = recording.bytes;
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i % 13);
    for (uint64_t room : {0, 1, 100, 799}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        {
            MemoryFileSystem memory;
            memory.put(kRacePath, original);
            memory.fillDiskAt(original.size() + room);
            IndexedReader reader(memory);
            ASSERT_EQ(kRecordOk, reader.OpenList(&kRacePath, 1, nullptr));
            EXPECT_EQ(range(0, 100), playAll(reader));
            EXPECT_EQ(original, memory.bytes(kRacePath));
        }
        // The calls of a write-back without appends, the last one the cut.
        MemoryFileSystem plain;
        plain.put(kRacePath, original);
        plain.fillDiskAt(original.size() + room);
        AppendingFiles counting(plain, block, 1000);
        IndexedReader counted(counting);
        ASSERT_EQ(kRecordOk, counted.OpenList(&kRacePath, 1, nullptr));
        const int cut = counting.calls() - 1;
        for (int step = 0; step <= cut; ++step) {
            SCOPED_TRACE("an append before call " + std::to_string(step));
            MemoryFileSystem memory;
            memory.put(kRacePath, original);
            memory.fillDiskAt(original.size() + room);
            AppendingFiles files(memory, block, step);
            IndexedReader reader(files);
            ASSERT_EQ(kRecordOk, reader.OpenList(&kRacePath, 1, nullptr));
            EXPECT_EQ(range(0, 100), playAll(reader));
            ASSERT_TRUE(files.appended());
            const std::vector<uint8_t> after = memory.bytes(kRacePath);
            ASSERT_GE(after.size(), original.size());
            EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin())) << "the recording stays";
            if (step == cut && room > 0) {
                EXPECT_EQ(original, after) << "the block went with the cut";
                continue;
            }
            ASSERT_GE(after.size(), original.size() + block.size());
            EXPECT_TRUE(std::equal(block.begin(), block.end(), after.end() - static_cast<long>(block.size())))
                << "the block stays whole, last";
            EXPECT_LE(after.size(), original.size() + room + block.size());
        }
    }
}

// A recording whose bytes beyond its packets are zeros, as a sparse file
// reads, `size` bytes in all; the heap in use is noted at every read.
class ZeroTailFile final : public RecordFile {
public:
    ZeroTailFile(const std::vector<uint8_t>& bytes, uint64_t size, size_t& peak)
        : bytes_(bytes), size_(size), peak_(peak)
    {
    }
    int64_t readAt(uint64_t offset, void* buffer, size_t length) override
    {
        peak_ = std::max(peak_, heapBytes());
        if (offset >= size_)
            return 0;
        size_t n = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
        uint8_t* out = static_cast<uint8_t*>(buffer);
        std::fill(out, out + n, 0);
        if (offset < bytes_.size())
            std::copy_n(bytes_.begin() + static_cast<long>(offset),
                        std::min<uint64_t>(n, bytes_.size() - offset), out);
        return static_cast<int64_t>(n);
    }
    int64_t writeAt(uint64_t, const void*, size_t) override { return -1; }
    int64_t append(const void*, size_t, size_t& written) override
    {
        written = 0;
        return -1;
    }
    bool truncate(uint64_t) override { return false; }
    int64_t size() override { return static_cast<int64_t>(size_); }

private:
    const std::vector<uint8_t>& bytes_;
    uint64_t size_;
    size_t& peak_;
};

class ZeroTailFiles final : public RecordFileSystem {
public:
    ZeroTailFiles(const std::vector<uint8_t>& bytes, uint64_t size) : bytes_(bytes), size_(size) {}
    size_t peak = 0;
    std::unique_ptr<RecordFile> openRead(const std::string& path) override
    {
        if (path != kRacePath)
            return nullptr;
        return std::make_unique<ZeroTailFile>(bytes_, size_, peak);
    }
    std::unique_ptr<RecordFile> openReadWrite(const std::string&) override { return nullptr; }
    bool inUse(const std::string&) override { return true; }
    bool removeFileHolding(const std::string&, const std::vector<uint8_t>&) override { return false; }

private:
    const std::vector<uint8_t>& bytes_;
    uint64_t size_;
};

// A header claiming an index of every byte behind the packets, more entries
// than a scan ever builds: the claim is refused before memory is taken for
// it, and the recording plays from a scan.
TEST(IndexWriteBack, AClaimBeyondTheEntryBoundTakesNoMemoryForIt)
{
    std::vector<uint8_t> bytes = recorded(100).bytes;
    const uint64_t end = bytes.size();
    const uint64_t claimed = 3 * uint64_t{IndexedReader::kMaxEntries};
    const uint64_t size = end + claimed * kIndexEntrySize;
    auto put = [&](size_t at, uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(44, claimed, 4);
    put(52, claimed * kIndexEntrySize, 4);
    put(56, end, 8);
    put(64, size, 8);
    ZeroTailFiles files(bytes, size);
    const size_t before = heapBytes();
    files.peak = before;
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kRacePath, 1, nullptr));
    EXPECT_EQ(100u, reader.index().size());
    EXPECT_EQ(range(0, 100), playAll(reader));
    // The claim is 96 MiB of entries; what an open may take is the scan's
    // own few entries and a packet.
    EXPECT_LT(files.peak - before, size_t{8} << 20) << "claimed " << claimed * kIndexEntrySize << " bytes";
}

// A side index that fits the recording and covers its packets is taken as
// it is, with a few reads, also where the recording is not written (in use
// here): opening it does not read the packets.
TEST(IndexWriteBack, AWholeSideIndexIsTakenWithoutReadingThePackets)
{
    const mkrec::HhdvFile recording = recorded(1000, mkrec::IndexKind::Side);
    const std::string side = sideIndexPath(kRacePath);
    MemoryFileSystem files;
    files.put(kRacePath, recording.bytes);
    files.put(side, recording.sideIndex);
    files.setInUse(kRacePath, true);
    IndexedReader reader(files);
    ASSERT_EQ(kRecordOk, reader.OpenList(&kRacePath, 1, nullptr));
    EXPECT_LE(files.readCount(), 12);
    EXPECT_EQ(recording.sideIndex, indexBytes(reader.index()));
    EXPECT_EQ(40000u, reader.header().lengthMs());
    EXPECT_EQ(range(0, 1000), playAll(reader));
    EXPECT_EQ(recording.bytes, files.bytes(kRacePath)) << "a file in use is not written";
    EXPECT_EQ(recording.sideIndex, files.bytes(side));
}

}  // namespace
