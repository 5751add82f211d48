#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/record/RecordFile.h"
#include "player/record/RecordFormat.h"
#include "player/record/RecordReader.h"

// The reader of "HHDV" record files: an 80-byte header, stream packets, and
// an index of the video frame slots (embedded at the end, in a side file, or
// built by scanning the packets). An embedded index, or else a side index,
// is taken when its entries fit the file and no whole video packet follows
// its last frame; otherwise the index is built by scanning. Packets behind
// an embedded index (a recording that went on after an index was written in)
// are scanned on from behind it, and index blocks amid the packets (entries
// that are the first of the index of the packets before them, as an open
// writes them) are stepped over by the scan and by reading; other bytes that
// are no packet end the packets. An index that is not embedded whole is
// written into the file (appended, the header rewritten to point at it) when
// the file has a side path of its own, is not being written
// (`RecordFileSystem::inUse`: held open for writing, or written lately),
// nothing else was appended meanwhile, and a later open can take it (it ends
// below 4 GiB); a write that fails leaves the file as it was. The side file
// is deleted then only when it is a regular file holding exactly that index;
// any other file at the side path is never written or deleted. Entry offsets
// count 32 bits: packets that start at or beyond 4 GiB are never indexed,
// played or sought.
namespace vidplay::record {

class IndexedReader final : public RecordReader {
public:
    explicit IndexedReader(RecordFileSystem& files = diskFileSystem());
    ~IndexedReader() override;

    int Open(const std::string& path) override;
    // Opens the first path only; the length in whole seconds.
    int OpenList(const std::string* paths, int count, int* lengthSeconds) override;
    int GetFileInfo(int* lengthMs, uint32_t* sizeBytes) override;
    int GetStandard(int* standard) override;
    int GetPosition(int* timeMs) override;
    int SeekToOffset(int64_t offset) override;
    // `position` is a percentage (0 to 100) of the index entries.
    int SeekToFraction(float position) override;
    // Entry trunc(entries x fraction), the fraction 0 to 1 as given (no
    // detour through a percentage, whose float rounding would move the
    // entry). An entry equal to the number of entries is the end (1, and a
    // fraction above 1 by less than 1 / entries); one beyond it, a fraction
    // below 0 or not a number the start.
    int SeekToShare(float fraction);
    int SeekToSecond(int second) override;
    int SetLoop(bool on) override;
    int SetForward(bool on) override;
    int SetKeyFramesOnly(bool on) override;
    int GetAudioFrameFlag() override;
    int ReadFrame(FrameRecord* frame) override;
    int Close() override;

    // What the last open found, for tests and tools.
    const HhdvHeader& header() const { return header_; }
    const std::vector<IndexEntry>& index() const { return index_; }

    // The most entries a scan builds (a gap of up to 1000 frames per packet
    // could otherwise make a small file claim gigabytes).
    static constexpr size_t kMaxEntries = size_t{1} << 22;

private:
    // The header's counts for the frames a scan added.
    struct ScanCounts {
        uint32_t videoFrames = 0;
        uint32_t keyFrames = 0;
        uint32_t largest = 0;
    };

    bool loadEmbeddedIndex(uint64_t fileSize);
    bool loadSideIndex(const std::string& sidePath);
    bool readEntries(RecordFile& file, uint64_t offset, size_t entries);
    void countSideIndex();
    ScanCounts scanPackets(uint64_t offset, uint64_t end, int64_t previousFrame);
    uint64_t indexBlockEnd(uint64_t offset, uint64_t end);
    void fillHeaderFromIndex(uint64_t dataEnd);
    bool indexTaken(uint64_t dataEnd, uint64_t& framesEnd, int64_t& lastFrame);
    bool indexFits(uint64_t dataEnd, uint64_t& framesEnd, int64_t& lastFrame);
    bool indexCoversPackets(uint64_t dataEnd, uint64_t framesEnd, int64_t lastFrame);
    void writeBack(const std::string& path, const std::string& sidePath, uint64_t fileSize,
                   const HhdvHeader& opened);
    static void cutOwnTail(RecordFile& file, uint64_t from, const std::vector<uint8_t>& bytes, size_t count);
    static bool holds(RecordFile& file, uint64_t offset, const std::vector<uint8_t>& bytes, size_t length);
    int choosePacket(int64_t* entry, uint64_t* offset, uint32_t* size, bool* sizeFromHead);
    int readPacket(uint64_t offset, uint32_t size, bool sizeFromHead);
    int seekToEntry(double target);

    RecordFileSystem& files_;
    std::unique_ptr<RecordFile> data_;
    HhdvHeader header_;
    std::vector<IndexEntry> index_;
    bool indexed_ = false;
    int64_t current_ = 0;
    bool jumpPending_ = false;
    int64_t lastOffset_ = -1;
    int64_t nextOffset_ = -1;
    uint64_t dataEnd_ = 0;
    std::vector<uint8_t> packet_;
    uint32_t packetBytes_ = 0;
    uint8_t repeatPacket_[kHeadSize] = {};
    uint32_t firstFrame_ = 0;  // frame number of the first indexed packet
    float framePeriod_ = 40.0f;
    int currentTime_ = 0;
    bool loop_ = false;
    bool forward_ = true;
    bool keyOnly_ = false;
    std::mutex mutex_;
};

}  // namespace vidplay::record
