#include "player/record/IndexedReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vidplay::record {

namespace {

constexpr uint64_t kDataStart = kHhdvHeaderSize;
constexpr size_t kInitialEntries = 100000;
constexpr int64_t kMaxGap = 1000;

// What the scan makes of the bytes at one offset.
struct ScannedPacket {
    enum Kind { End, Audio, Video } kind = End;
    PacketHead head;
    uint64_t total = 0;     // the whole packet's size; 0 when none lies there
    int64_t missing = 0;    // video: frame numbers missing before it
    bool headless = false;  // End: the bytes there are not a packet head
};

// The scan's one rule for the packet at `offset`, after the video frame
// numbered `previousFrame` and `entries` index entries: the packets end at
// the first bytes that are not a packet head (an index block, a damaged
// tail: `headless`, where the caller may step over an index block), before
// a packet that `end` cuts short, at a video packet whose offset or size
// does not fit an entry's fields, and at a video packet behind a gap of
// more frame numbers than kMaxGap or more entries than kMaxEntries.
ScannedPacket scanPacket(RecordFile& data, uint64_t offset, uint64_t end, int64_t previousFrame,
                         size_t entries)
{
    ScannedPacket p;
    uint8_t bytes[kHeadSize];
    if (offset + kHeadSize > end || data.readAt(offset, bytes, kHeadSize) != static_cast<int64_t>(kHeadSize))
        return p;
    if (!isPacketStart(bytes) || !readPacketHead(bytes, &p.head)) {
        p.headless = true;
        return p;
    }
    if (offset + p.head.total() > end)
        return p;
    p.total = p.head.total();
    if (p.head.type == kPacketAudioFrame) {
        p.kind = ScannedPacket::Audio;
        return p;
    }
    // The first frame counts no frames missing before it: a recording that
    // starts at a high frame number (one made behind another, or cut from a
    // longer one) is indexed whole, not stopped at its first packet.
    p.missing = entries == 0 ? 0 : static_cast<int64_t>(p.head.stamp) - previousFrame - 1;
    if (offset > 0xFFFFFFFFu || p.total > kEntrySizeMask || p.missing > kMaxGap ||
        entries + static_cast<size_t>(std::max<int64_t>(p.missing, 0)) + 1 > IndexedReader::kMaxEntries)
        return p;
    p.kind = ScannedPacket::Video;
    return p;
}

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
    // A path without "mp6" is its own side path: the recording itself, never
    // an index file to load, compare or delete, and never written (a file
    // cut or copied under a name of the user's).
    const std::string sidePath = sideIndexPath(path);
    const bool ownSide = sidePath != path;
    const HhdvHeader opened = header_;
    uint64_t framesEnd = kDataStart;
    int64_t lastFrame = 0;
    if (loadEmbeddedIndex(fileSize) && indexTaken(header_.indexOffset(), framesEnd, lastFrame)) {
        // Packets behind the index block are a recording that went on after
        // an index was written in (by a recorder's pause, or an open that
        // did not see it writing): the scan goes on behind the block, and
        // the whole index is written in when the file may be written. Repeat
        // slots at the index's end stand for the frame numbers after its
        // last frame.
        const size_t taken = index_.size();
        int64_t previousFrame = lastFrame;
        for (size_t k = taken; k > 0 && index_[k - 1].repeat() != 0; --k)
            ++previousFrame;
        const ScanCounts added =
            scanPackets(header_.indexOffset() + header_.indexSize(), fileSize, previousFrame);
        if (index_.size() > taken) {
            header_.setVideoFrames(header_.videoFrames() + added.videoFrames);
            header_.setKeyFrames(header_.keyFrames() + added.keyFrames);
            header_.setLargestPacket(std::max(header_.largestPacket(), added.largest));
            fillHeaderFromIndex(fileSize);
            if (ownSide)
                writeBack(path, sidePath, fileSize, opened);
        }
    } else {
        // A side index is taken by the same checks as an embedded one: its
        // entries fit and no whole video packet follows its last frame. One
        // cut short or another recording's fits the first packets as well
        // as the recording's own, and is told apart by what follows.
        if (ownSide && loadSideIndex(sidePath) && indexTaken(fileSize, framesEnd, lastFrame)) {
            countSideIndex();
        } else {
            index_.clear();
            const ScanCounts counts = scanPackets(kDataStart, fileSize, 0);
            header_.setVideoFrames(counts.videoFrames);
            header_.setKeyFrames(counts.keyFrames);
            header_.setLargestPacket(counts.largest);
        }
        fillHeaderFromIndex(fileSize);
        if (ownSide)
            writeBack(path, sidePath, fileSize, opened);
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

bool IndexedReader::indexTaken(uint64_t dataEnd, uint64_t& framesEnd, int64_t& lastFrame)
{
    framesEnd = kDataStart;
    lastFrame = 0;
    return indexFits(dataEnd, framesEnd, lastFrame) && indexCoversPackets(dataEnd, framesEnd, lastFrame);
}

// The embedded index counts only when the header places it inside the file
// and its fields agree: offset behind the header, size = entries x 8, the
// entries within the bytes from the offset to the end of the file, and no
// more of them than a scan builds. The claim is bounded before anything is
// allocated for it: a header claiming the whole of a large file would
// otherwise take memory of that size before its entries are refused.
bool IndexedReader::loadEmbeddedIndex(uint64_t fileSize)
{
    uint64_t actual = fileSize & 0xFFFFFFFFu;
    uint64_t offset = header_.indexOffset();
    uint64_t total = header_.totalSize();
    if ((offset >> 32) != 0 || (total >> 32) != 0 || offset > actual || total > actual)
        return false;
    uint64_t entries = header_.entries();
    if (offset < kDataStart || entries > kMaxEntries || entries > (fileSize - offset) / kIndexEntrySize ||
        uint64_t{header_.indexSize()} != entries * kIndexEntrySize)
        return false;
    return readEntries(*data_, offset, static_cast<size_t>(entries));
}

// The side index file: the bare entries, a whole number of them, at most as
// many as a scan builds. Read only (through a link too: reading it changes
// nothing); its deletion is `removeFileHolding`'s.
bool IndexedReader::loadSideIndex(const std::string& sidePath)
{
    std::unique_ptr<RecordFile> side = files_.openRead(sidePath);
    if (!side)
        return false;
    int64_t size = side->size();
    if (size <= 0 || size % static_cast<int64_t>(kIndexEntrySize) != 0 ||
        static_cast<uint64_t>(size) / kIndexEntrySize > kMaxEntries)
        return false;
    return readEntries(*side, 0, static_cast<size_t>(size) / kIndexEntrySize);
}

// Reads `entries` index entries at `offset` of `file` into the index, a
// block at a time (no second copy of the whole index); false, with the
// index empty, when they cannot all be read.
bool IndexedReader::readEntries(RecordFile& file, uint64_t offset, size_t entries)
{
    try {
        index_.resize(entries);
    } catch (const std::bad_alloc&) {
        index_.clear();
        return false;
    }
    constexpr size_t kBlockEntries = 2048;
    uint8_t bytes[kBlockEntries * kIndexEntrySize];
    for (size_t first = 0; first < entries; first += kBlockEntries) {
        size_t count = std::min(kBlockEntries, entries - first);
        size_t length = count * kIndexEntrySize;
        if (file.readAt(offset + first * kIndexEntrySize, bytes, length) != static_cast<int64_t>(length)) {
            index_.clear();
            return false;
        }
        for (size_t i = 0; i < count; ++i)
            index_[first + i] = {le32(&bytes[i * 8]), le32(&bytes[i * 8 + 4])};
    }
    return true;
}

// The header's counts for a side index, from its entries alone: real
// frames, real key frames and the largest frame size.
void IndexedReader::countSideIndex()
{
    uint32_t videoFrames = 0, keyFrames = 0, largest = 0;
    for (const IndexEntry& e : index_) {
        largest = std::max(largest, e.size());
        if (e.repeat() != 0)
            continue;
        ++videoFrames;
        if (e.key())
            ++keyFrames;
    }
    header_.setVideoFrames(videoFrames);
    header_.setKeyFrames(keyFrames);
    header_.setLargestPacket(largest);
}

// Every entry of a loaded index must lie in the packet data (up to
// `dataEnd`), real frames one after another in file order, repeat slots on
// the frame before them (the file order, counted from the header's end,
// also keeps every entry out of the header); the first and the last real
// frame must be video packet heads of the entry's size and kind. An index
// that does not fit is rebuilt by scanning: trusted, it would make every
// read fail. Where the last real frame ends and its frame number go to
// `framesEnd` and `lastFrame` (left alone without one).
bool IndexedReader::indexFits(uint64_t dataEnd, uint64_t& framesEnd, int64_t& lastFrame)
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
        if (e == lastReal) {
            framesEnd = realEnd;
            lastFrame = head.stamp;
        }
    }
    return true;
}

// The index covers the packets when the scan, going on behind its last
// real frame (ending at `framesEnd`, numbered `lastFrame`), would add no
// entry before `dataEnd`: only audio packets, index blocks, or bytes that
// end the scan, follow. An index cut short (a side index of another
// recording or one cut off, written in by an older open) fits the packets
// it names; the check of its tail is what tells it from the whole one, at
// the cost of the few heads behind the last frame.
bool IndexedReader::indexCoversPackets(uint64_t dataEnd, uint64_t framesEnd, int64_t lastFrame)
{
    for (uint64_t offset = framesEnd;;) {
        ScannedPacket p = scanPacket(*data_, offset, dataEnd, lastFrame, index_.size());
        if (p.kind == ScannedPacket::End) {
            const uint64_t behind = p.headless ? indexBlockEnd(offset, dataEnd) : 0;
            if (behind == 0)
                return true;
            offset = behind;
            continue;
        }
        if (p.kind == ScannedPacket::Video)
            return false;
        offset += p.total;
    }
}

// Where the packets go on behind the index blocks at `offset`, or 0 when
// no such block lies there. An index block is what an open (of this
// library, or an older one) appended while a recorder was still writing:
// the index of the packets before it, so its entries are the first entries
// of the index built up to there. The bytes at `offset` count as one when
// they are one or more of the first entries of `index_`; blocks follow one
// another (two opens at once) until a packet starts (before `end`). Entries
// are compared in runs that grow from one entry, so that bytes that are no
// index cost a read of 8 bytes, and every step moves on by 8 bytes at least.
uint64_t IndexedReader::indexBlockEnd(uint64_t offset, uint64_t end)
{
    constexpr size_t kBlockEntries = 2048;
    uint8_t bytes[kBlockEntries * kIndexEntrySize];
    while (offset < end) {
        const size_t fit =
            static_cast<size_t>(std::min<uint64_t>((end - offset) / kIndexEntrySize, index_.size()));
        size_t matched = 0;
        for (size_t run = 1; matched < fit; run = std::min(2 * run, kBlockEntries)) {
            const size_t count = std::min(run, fit - matched);
            const size_t length = count * kIndexEntrySize;
            if (data_->readAt(offset + matched * kIndexEntrySize, bytes, length) !=
                static_cast<int64_t>(length))
                break;
            size_t same = 0;
            while (same < count && le32(&bytes[same * 8]) == index_[matched + same].offset &&
                   le32(&bytes[same * 8 + 4]) == index_[matched + same].info)
                ++same;
            matched += same;
            if (same < count)
                break;
        }
        if (matched == 0)
            return 0;
        offset += matched * kIndexEntrySize;
        uint8_t head[kHeadSize];
        if (offset + kHeadSize > end ||
            data_->readAt(offset, head, kHeadSize) != static_cast<int64_t>(kHeadSize))
            return 0;
        if (isPacketStart(head))
            return offset;
    }
    return 0;
}

// Walks the packet heads from `offset` to `end` behind the video frame
// numbered `previousFrame` and adds one entry per video frame slot to the
// index; frame numbers that are missing become repeat entries of the last
// frame. Index blocks amid the packets are stepped over. Answers the counts
// of what it added.
IndexedReader::ScanCounts IndexedReader::scanPackets(uint64_t offset, uint64_t end, int64_t previousFrame)
{
    ScanCounts counts;
    for (;;) {
        ScannedPacket p = scanPacket(*data_, offset, end, previousFrame, index_.size());
        if (p.total > counts.largest)
            counts.largest = static_cast<uint32_t>(std::min<uint64_t>(p.total, 0xFFFFFFFFu));
        if (p.kind == ScannedPacket::End) {
            const uint64_t behind = p.headless ? indexBlockEnd(offset, end) : 0;
            if (behind == 0)
                break;
            offset = behind;
            continue;
        }
        if (p.kind == ScannedPacket::Audio) {
            offset += p.total;
            continue;
        }
        uint32_t info = static_cast<uint32_t>(p.total);
        if (p.head.type == kPacketKeyFrame) {
            info |= kEntryKeyBit;
            ++counts.keyFrames;
        }
        // Repeat slots follow from the first entry on (not only from the
        // second): entry numbers then stay the frame numbers counted from
        // the first frame, which sequential reading relies on; a gap right
        // after the first frame would otherwise shift every later frame one
        // slot back and cut the last one off.
        if (p.missing > 0 && !index_.empty()) {
            IndexEntry last = index_.back();
            for (int64_t i = 0; i < p.missing; ++i) {
                uint32_t repeat = static_cast<uint32_t>(i + 1) & kEntryRepeatMask;
                index_.push_back({last.offset, (repeat << kEntryRepeatShift) | last.size()});
            }
        }
        index_.push_back({static_cast<uint32_t>(offset), info});
        previousFrame = p.head.stamp;
        offset += p.total;
        ++counts.videoFrames;
    }
    return counts;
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

// Writes the index into the recording: appended behind its last byte, then
// the header that points at it; the side index file (`sidePath`) goes only
// once both are written, and only when it holds this very index. Nothing is
// written while the file may still be growing (`inUse`: held open for
// writing by any process, modified within the last minute, or another
// user's; this reader's own descriptor only reads). Another process may all
// the same open the file and append to it at any moment (a recorder that
// opens it for each frame and paused, a copy starting), and nothing here may
// write over its bytes or leave the header pointing at bytes that are not
// the index. So the file must still be the size and header the open read
// (`opened`), the index is appended with O_APPEND (it lands behind anything
// appended before it) and must have landed exactly at the end the open
// measured with nothing behind it and read back as written, before the
// header is pointed at it; a size that moved after the header was written
// puts the original header back. Whenever anything moved, the index stays in
// memory only: the bytes appended are then an index block amid the packets,
// which every scan and read steps over.
// An index that a later open could not take (one ending beyond 4 GiB: the
// header's index fields count 32 bits) is not written: the file would grow
// at every open.
// A failed write (a full disk, the process's file-size limit) leaves the
// file as it was: the original header back, and the bytes it appended cut
// off while they are still the file's last.
void IndexedReader::writeBack(const std::string& path, const std::string& sidePath, uint64_t fileSize,
                              const HhdvHeader& opened)
{
    const uint64_t length = uint64_t{index_.size()} * kIndexEntrySize;
    if (header_.indexOffset() != fileSize || fileSize + length > 0xFFFFFFFFu || files_.inUse(path))
        return;
    std::unique_ptr<RecordFile> file = files_.openReadWrite(path);
    if (!file || file->size() != static_cast<int64_t>(fileSize))
        return;
    uint8_t original[kHhdvHeaderSize];
    if (file->readAt(0, original, kHhdvHeaderSize) != static_cast<int64_t>(kHhdvHeaderSize) ||
        std::memcmp(original, opened.bytes, kHhdvHeaderSize) != 0)
        return;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 0; i < index_.size(); ++i) {
        putLe32(&bytes[i * 8], index_[i].offset);
        putLe32(&bytes[i * 8 + 4], index_[i].info);
    }
    const int64_t end = static_cast<int64_t>(fileSize + length);
    if (!bytes.empty()) {
        size_t written = 0;
        const int64_t landed = file->append(bytes.data(), bytes.size(), written);
        if (written < bytes.size()) {
            if (landed >= 0)
                cutOwnTail(*file, static_cast<uint64_t>(landed), bytes, written);
            return;
        }
        if (landed != static_cast<int64_t>(fileSize) || file->size() != end ||
            !holds(*file, fileSize, bytes, bytes.size()))
            return;
    }
    if (file->writeAt(0, header_.bytes, kHhdvHeaderSize) != static_cast<int64_t>(kHhdvHeaderSize)) {
        file->writeAt(0, original, kHhdvHeaderSize);
        cutOwnTail(*file, fileSize, bytes, bytes.size());
        return;
    }
    if (file->size() != end) {
        uint8_t now[kHhdvHeaderSize];
        if (file->readAt(0, now, kHhdvHeaderSize) == static_cast<int64_t>(kHhdvHeaderSize) &&
            std::memcmp(now, header_.bytes, kHhdvHeaderSize) == 0)
            file->writeAt(0, original, kHhdvHeaderSize);
        return;
    }
    // The side file is this recording's index only when it holds exactly
    // the entries written in (an empty file names none).
    if (!bytes.empty())
        files_.removeFileHolding(sidePath, bytes);
}

// Cuts `file` back to `from` when its last bytes, from `from` on, are the
// first `count` of `bytes`: what a failed write of ours left there, with
// nothing appended behind it. The size is read again right before the cut;
// bytes another process appends between that and the cut would go with it,
// which takes a writer that starts within microseconds of a failed write (a
// full disk, where its own write fails too unless space came free
// meanwhile) on a file no process had modified for a minute before.
void IndexedReader::cutOwnTail(RecordFile& file, uint64_t from, const std::vector<uint8_t>& bytes,
                               size_t count)
{
    const int64_t size = file.size();
    if (count == 0 || size < 0 || static_cast<uint64_t>(size) != from + count)
        return;
    if (holds(file, from, bytes, count) && file.size() == size)
        file.truncate(from);
}

// True when `file` holds the first `length` of `bytes` at `offset`,
// compared a block at a time.
bool IndexedReader::holds(RecordFile& file, uint64_t offset, const std::vector<uint8_t>& bytes, size_t length)
{
    uint8_t block[16384];
    for (size_t at = 0; at < length; at += sizeof block) {
        size_t part = std::min(sizeof block, length - at);
        if (file.readAt(offset + at, block, part) != static_cast<int64_t>(part) ||
            std::memcmp(block, bytes.data() + at, part) != 0)
            return false;
    }
    return true;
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
