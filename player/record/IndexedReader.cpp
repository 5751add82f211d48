#include "player/record/IndexedReader.h"

#include <cmath>
#include <cstring>

namespace vidplay::record {

namespace {

constexpr uint64_t kDataStart = kHhdvHeaderSize;
constexpr size_t kInitialEntries = 100000;
constexpr int64_t kMaxGap = 1000;

}  // namespace

IndexedReader::IndexedReader(RecordFileSystem& files) : files_(files) {}

IndexedReader::~IndexedReader()
{
    Close();
}

int IndexedReader::OpenList(const std::string* paths, int count, int* lengthSeconds)
{
    if (paths == nullptr || count <= 0)
        return kRecordBadFile;
    currentTime_ = 0;
    int result = Open(paths[0]);
    if (result != kRecordOk)
        return result;
    if (lengthSeconds != nullptr)
        *lengthSeconds = static_cast<int>(header_.lengthMs() / 1000);
    framePeriod_ = header_.standard() == 1 ? 33.3333f : 40.0f;
    return kRecordOk;
}

int IndexedReader::Open(const std::string& path)
{
    Close();
    bool inUse = files_.inUse(path);
    std::unique_ptr<RecordFile> file = files_.openRead(path);
    if (!file)
        return kRecordOpenFailed;
    if (file->readAt(0, header_.bytes, kHhdvHeaderSize) != static_cast<int64_t>(kHhdvHeaderSize))
        return kRecordOpenFailed;
    if (header_.version() < kHhdvMinVersion || header_.magic() != kHhdvMagic) {
        Close();
        return kRecordBadFile;
    }
    int64_t size = file->size();
    uint64_t fileSize = size < 0 ? 0 : static_cast<uint64_t>(size);
    try {
        index_.reserve(kInitialEntries);
    } catch (const std::bad_alloc&) {
        return kRecordOpenFailed;
    }
    data_ = std::move(file);
    if (!loadEmbeddedIndex(fileSize) || !indexFits(header_.indexOffset())) {
        // A path without "mp6" is its own side path: the recording itself,
        // never an index file to load, replace or delete. Such a file (cut
        // or copied under a name of the user's) is indexed in memory only.
        // The side path may name any file (another recording when a folder
        // of the path holds "mp6"): it is taken only when its entries fit
        // this recording, and only a taken one is deleted once the index is
        // in the file. Anything else there is never written or deleted.
        std::string sidePath = sideIndexPath(path);
        bool separateSide = sidePath != path;
        // A side file without entries is not taken: the scan finds what
        // the packets hold.
        bool sideTaken = separateSide && loadSideIndex(sidePath) && !index_.empty() && indexFits(fileSize);
        if (!sideTaken)
            scanIndex(fileSize);
        fillHeaderFromIndex(fileSize);
        if (!inUse && separateSide)
            writeBack(path, sideTaken ? sidePath : std::string(), fileSize);
    }
    indexed_ = true;
    dataEnd_ = header_.indexOffset();
    lastOffset_ = 0;
    jumpPending_ = true;
    // Entry numbers count from the first frame of the file.
    firstFrame_ = 0;
    if (!index_.empty()) {
        uint8_t head[kHeadSize];
        PacketHead ph;
        if (data_->readAt(index_[0].offset, head, kHeadSize) == static_cast<int64_t>(kHeadSize) &&
            readPacketHead(head, &ph))
            firstFrame_ = ph.stamp;
    }
    return kRecordOk;
}

// The embedded index counts only when the header places it inside the file
// and its fields agree: offset behind the header, size = entries x 8, and
// the entries within the bytes from the offset to the end of the file.
bool IndexedReader::loadEmbeddedIndex(uint64_t fileSize)
{
    uint64_t actual = fileSize & 0xFFFFFFFFu;
    uint64_t offset = header_.indexOffset();
    uint64_t total = header_.totalSize();
    if ((offset >> 32) != 0 || (total >> 32) != 0 || offset > actual || total > actual)
        return false;
    uint64_t entries = header_.entries();
    if (offset < kDataStart || entries > (fileSize - offset) / kIndexEntrySize ||
        uint64_t{header_.indexSize()} != entries * kIndexEntrySize)
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(entries * kIndexEntrySize);
        index_.resize(entries);
    } catch (const std::bad_alloc&) {
        index_.clear();
        return false;
    }
    if (entries > 0 &&
        data_->readAt(offset, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
        index_.clear();
        return false;
    }
    for (uint64_t i = 0; i < entries; ++i)
        index_[i] = {le32(&bytes[i * 8]), le32(&bytes[i * 8 + 4])};
    return true;
}

// Every entry of a loaded index must lie in the packet data (up to
// `dataEnd`), real frames one after another in file order, repeat slots on
// the frame before them (the file order, counted from the header's end,
// also keeps every entry out of the header); the first and the last real
// frame must be video packet heads of the entry's size and kind. An index
// that does not fit is rebuilt by scanning: trusted, it would make every
// read fail.
bool IndexedReader::indexFits(uint64_t dataEnd)
{
    const IndexEntry* firstReal = nullptr;
    const IndexEntry* lastReal = nullptr;
    uint64_t realEnd = kDataStart;
    for (size_t i = 0; i < index_.size(); ++i) {
        const IndexEntry& e = index_[i];
        if (e.size() < kHeadSize || uint64_t{e.offset} + e.size() > dataEnd)
            return false;
        if (e.repeat() != 0) {
            if (i == 0 || index_[i - 1].offset != e.offset)
                return false;
            continue;
        }
        if (e.offset < realEnd)
            return false;
        realEnd = uint64_t{e.offset} + e.size();
        if (firstReal == nullptr)
            firstReal = &e;
        lastReal = &e;
    }
    for (const IndexEntry* e : {firstReal, lastReal}) {
        if (e == nullptr)
            continue;
        uint8_t bytes[kHeadSize];
        PacketHead head;
        if (data_->readAt(e->offset, bytes, kHeadSize) != static_cast<int64_t>(kHeadSize) ||
            !isPacketStart(bytes) || !readPacketHead(bytes, &head) || head.type == kPacketAudioFrame ||
            head.total() != e->size() || (head.type == kPacketKeyFrame) != e->key())
            return false;
    }
    return true;
}

bool IndexedReader::loadSideIndex(const std::string& sidePath)
{
    std::unique_ptr<RecordFile> side = files_.openRead(sidePath);
    if (!side)
        return false;
    int64_t size = side->size();
    if (size < 0)
        return false;
    uint64_t entries = std::min<uint64_t>(static_cast<uint64_t>(size) / kIndexEntrySize, kMaxEntries);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(entries * kIndexEntrySize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t got = entries > 0 ? side->readAt(0, bytes.data(), bytes.size()) : 0;
    if (got < 0)
        return false;
    entries = static_cast<uint64_t>(got) / kIndexEntrySize;
    index_.clear();
    uint32_t keys = 0, largest = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        IndexEntry e{le32(&bytes[i * 8]), le32(&bytes[i * 8 + 4])};
        index_.push_back(e);
        keys += e.key() ? 1 : 0;
        largest = std::max(largest, e.size());
    }
    header_.setKeyFrames(keys);
    header_.setLargestPacket(largest);
    header_.setVideoFrames(static_cast<uint32_t>(entries));
    return true;
}

// Walks the packet heads from offset 80 and makes one entry per video
// frame slot; frame numbers that are missing become repeat entries of the
// last frame.
void IndexedReader::scanIndex(uint64_t fileSize)
{
    index_.clear();
    uint64_t offset = kDataStart;
    int64_t previousFrame = 0;
    uint32_t videoFrames = 0, keyFrames = 0, largest = 0;
    while (offset + kHeadSize <= fileSize) {
        uint8_t bytes[kHeadSize];
        if (data_->readAt(offset, bytes, kHeadSize) != static_cast<int64_t>(kHeadSize))
            break;
        // The packets end at the first bytes that are not a packet head (an
        // old index, a damaged tail) and before a packet the file cuts short.
        PacketHead head;
        if (!isPacketStart(bytes) || !readPacketHead(bytes, &head))
            break;
        uint64_t total = head.total();
        if (offset + total > fileSize)
            break;
        if (total > largest)
            largest = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
        if (head.type == kPacketAudioFrame) {
            offset += total;
            continue;
        }
        // Offsets and sizes must fit the entry's fields.
        if (offset > 0xFFFFFFFFu || total > kEntrySizeMask)
            break;
        uint32_t info = static_cast<uint32_t>(total);
        if (head.type == kPacketKeyFrame) {
            info |= kEntryKeyBit;
            ++keyFrames;
        }
        int64_t missing = static_cast<int64_t>(head.stamp) - previousFrame - 1;
        if (missing > kMaxGap)
            break;
        if (index_.size() + static_cast<size_t>(std::max<int64_t>(missing, 0)) + 1 > kMaxEntries)
            break;
        // Repeat slots follow from the first entry on (not only from the
        // second): entry numbers then stay the frame numbers counted from
        // the first frame, which sequential reading relies on; a gap right
        // after the first frame would otherwise shift every later frame one
        // slot back and cut the last one off.
        if (missing > 0 && !index_.empty()) {
            IndexEntry last = index_.back();
            for (int64_t i = 0; i < missing; ++i) {
                uint32_t repeat = static_cast<uint32_t>(i + 1) & kEntryRepeatMask;
                index_.push_back({last.offset, (repeat << kEntryRepeatShift) | last.size()});
            }
        }
        index_.push_back({static_cast<uint32_t>(offset), info});
        previousFrame = head.stamp;
        offset += total;
        ++videoFrames;
    }
    header_.setVideoFrames(videoFrames);
    header_.setKeyFrames(keyFrames);
    header_.setLargestPacket(largest);
}

void IndexedReader::fillHeaderFromIndex(uint64_t dataEnd)
{
    uint32_t entries = static_cast<uint32_t>(index_.size());
    header_.setIndexOffset(dataEnd);
    header_.setIndexSize(entries * static_cast<uint32_t>(kIndexEntrySize));
    header_.setEntries(entries);
    double perEntry = header_.standard() == 1 ? 33.33 : 40.0;
    header_.setLengthMs(static_cast<uint32_t>(entries * perEntry));
    header_.setTotalSize(dataEnd + uint64_t{entries} * kIndexEntrySize);
}

// Appends the index behind the file's last byte, then writes the header
// that points at it; the side index file (`sidePath`, empty when the index
// did not come from one) goes only once both are written.
// A failed write leaves the file as it was (the original header back, the
// appended bytes cut off); playback goes on from the index in memory.
void IndexedReader::writeBack(const std::string& path, const std::string& sidePath, uint64_t fileSize)
{
    std::unique_ptr<RecordFile> file = files_.openReadWrite(path);
    if (!file || file->size() != static_cast<int64_t>(fileSize) || header_.indexOffset() != fileSize)
        return;
    std::vector<uint8_t> bytes;
    uint8_t original[kHhdvHeaderSize];
    try {
        bytes.resize(index_.size() * kIndexEntrySize);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (file->readAt(0, original, kHhdvHeaderSize) != static_cast<int64_t>(kHhdvHeaderSize))
        return;
    for (size_t i = 0; i < index_.size(); ++i) {
        putLe32(&bytes[i * 8], index_[i].offset);
        putLe32(&bytes[i * 8 + 4], index_[i].info);
    }
    bool written = bytes.empty() ||
                   file->writeAt(fileSize, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    if (written &&
        file->writeAt(0, header_.bytes, kHhdvHeaderSize) == static_cast<int64_t>(kHhdvHeaderSize)) {
        if (!sidePath.empty())
            files_.remove(sidePath);
        return;
    }
    file->writeAt(0, original, kHhdvHeaderSize);
    file->truncate(fileSize);
}

int IndexedReader::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_.reset();
    index_ = std::vector<IndexEntry>();
    indexed_ = false;
    packet_ = std::vector<uint8_t>();
    packetBytes_ = 0;
    current_ = 0;
    jumpPending_ = false;
    lastOffset_ = -1;
    nextOffset_ = -1;
    dataEnd_ = 0;
    currentTime_ = 0;
    loop_ = false;
    keyOnly_ = false;
    forward_ = true;
    return kRecordOk;
}

int IndexedReader::GetFileInfo(int* lengthMs, uint32_t* sizeBytes)
{
    if (!data_)
        return kRecordBadFile;
    if (lengthMs != nullptr)
        *lengthMs = static_cast<int>(header_.lengthMs());
    if (sizeBytes != nullptr)
        *sizeBytes = static_cast<uint32_t>(header_.totalSize());
    return kRecordOk;
}

int IndexedReader::GetStandard(int* standard)
{
    if (standard != nullptr)
        *standard = static_cast<int>(header_.standard());
    return kRecordOk;
}

int IndexedReader::GetPosition(int* timeMs)
{
    if (timeMs != nullptr)
        *timeMs = currentTime_;
    return kRecordOk;
}

int IndexedReader::SeekToOffset(int64_t)
{
    return kRecordOk;
}

int IndexedReader::seekToEntry(double target)
{
    // NaN and negative targets go to the start like targets beyond the end.
    int64_t entry = 0;
    if (target >= 0 && target <= static_cast<double>(index_.size()))
        entry = static_cast<int64_t>(target);
    std::lock_guard<std::mutex> lock(mutex_);
    jumpPending_ = true;
    current_ = entry;
    return kRecordOk;
}

int IndexedReader::SeekToFraction(float position)
{
    return seekToEntry(std::trunc(static_cast<double>(index_.size()) * position * 0.01));
}

int IndexedReader::SeekToShare(float fraction)
{
    // Exact: a float times a count below 2^29 fits a double's mantissa.
    return seekToEntry(std::trunc(static_cast<double>(index_.size()) * fraction));
}

int IndexedReader::SeekToSecond(int second)
{
    return seekToEntry(std::trunc(second * 1000.0 / framePeriod_));
}

int IndexedReader::SetLoop(bool on)
{
    loop_ = on;
    return kRecordOk;
}

int IndexedReader::SetForward(bool on)
{
    forward_ = on;
    return kRecordOk;
}

int IndexedReader::SetKeyFramesOnly(bool on)
{
    keyOnly_ = on;
    return kRecordOk;
}

int IndexedReader::GetAudioFrameFlag()
{
    return 0;
}

}  // namespace vidplay::record
