/*
 * Opens recordings without an index, finds their first key frame and length by scanning for packet
 * start codes, and seeks in them. Opening runs in a fixed order: open the file, read the header,
 * set the frame rate from its video code, probe the first packets, then look for the first key
 * frame, because each step uses what the earlier ones stored. The frame reads go on from the
 * position_, expected_ and firstKeyTime_ left here. Times come from frame numbers and the frame
 * rate. The scans share block_ as scratch space, so its content does not outlive a call to another
 * scan.
 */
#include "player/record/StreamFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vidplay::record {

namespace {

// Only the scans made while opening apply this limit; later reads and seeks accept smaller key
// frames.
constexpr uint32_t kMinKeyPayload = 500;
constexpr uint32_t kMinVideoPayload = 12;
constexpr int kProbePackets = 10;
constexpr uint16_t kKindLinkedH264 = 17;

bool isVideo(uint8_t type)
{
    return type == kPacketKeyFrame || type == kPacketVideoFrame;
}

// The 480-line family of video codes runs at 29 frames per second.
bool is480Line(int code)
{
    switch (code) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case 23:
    case 24:
    case 25:
    case 26:
    case 30: return true;
    default: return false;
    }
}

}  // namespace

StreamFileReader::StreamFileReader(RecordFileSystem& files, Clock* clock, uint32_t scanBlock)
    : files_(files),
      clock_(clock != nullptr ? *clock : processClock()),
      scanBlock_(std::max<uint32_t>(scanBlock, 64))
{
}

StreamFileReader::~StreamFileReader()
{
    Close();
}

// Must run before probe, which may raise the rate to 29 for a linked H.264 stream; called
// afterwards, it would overwrite that finding.
void StreamFileReader::setRate(int videoCode)
{
    standard_ = is480Line(videoCode) ? 1 : 0;
    frameRate_ = standard_ == 1 ? 29 : 25;
}

int64_t StreamFileReader::timeOf(int64_t frameNumber) const
{
    // Works in 64 bits, since a 32-bit frame number times 40 ms does not fit in 32. Fractions are
    // dropped: frame 100 gives 4000 ms at 25 frames per second and 3448 ms at 29.
    return static_cast<int64_t>(std::trunc(1000.0 / frameRate_ * static_cast<double>(frameNumber)));
}

bool StreamFileReader::openFile(size_t index)
{
    // The old file goes first, so after a failure no file is open. fileIndex_ changes only on
    // success and still names the last file opened.
    closeFile();
    if (index >= paths_.size())
        return false;
    file_ = files_.openRead(paths_[index]);
    if (!file_)
        return false;
    int64_t size = file_->size();
    fileSize_ = size < 0 ? 0 : static_cast<uint64_t>(size);
    fileIndex_ = index;
    position_ = 0;
    return true;
}

void StreamFileReader::closeFile()
{
    file_.reset();
    fileSize_ = 0;
    position_ = 0;
}

void StreamFileReader::readKwrbHeader()
{
    uint8_t h[8];
    // The video code counts only when both of its copies agree; otherwise the file is treated as
    // having no header.
    kwrbHeader_ = file_->readAt(0, h, 8) == 8 && h[0] == 'K' && h[1] == 'W' && h[2] == 'R' && h[3] == 'B' &&
                  h[4] == h[5];
    if (!kwrbHeader_) {
        // Without a header the codes stay those of the 352 x 288 size,
        // which is also the frame rate's choice.
        videoCode_ = 2;
        audioCode_ = 0;
        return;
    }
    videoCode_ = h[4];
    // High byte first: bytes 1 and 2 give 258.
    audioCode_ = (h[6] << 8) | h[7];
}

bool StreamFileReader::readHead(uint64_t offset, Head* head)
{
    uint8_t bytes[kHeadSize];
    // Tests for a packet start as well as for enough bytes, so callers may pass an offset that
    // only might hold a packet. On failure the head is left untouched.
    if (offset > fileSize_ || file_->readAt(offset, bytes, kHeadSize) != int64_t{kHeadSize})
        return false;
    if (!isPacketStart(bytes))
        return false;
    head->offset = offset;
    readPacketHead(bytes, &head->head);
    return true;
}

bool StreamFileReader::mediaHeaderInPlace(uint64_t offset)
{
    uint8_t bytes[44];
    if (file_->readAt(offset, bytes, 44) != 44)
        return false;
    return le32(bytes + 12) == 0x06070809 && le32(bytes + 40) == 0x0A0B0C0D;
}

// The next packet start at or after `from` (a video one when `videoOnly`),
// found block by block; -1 when there is none.
int64_t StreamFileReader::findPacketStart(uint64_t from, bool videoOnly)
{
    block_.resize(scanBlock_);
    uint64_t at = from;
    while (at + 4 <= fileSize_) {
        int64_t got = file_->readAt(at, block_.data(), block_.size());
        if (got < 4)
            return -1;
        size_t n = static_cast<size_t>(got);
        // Starts 0 to n - 4 are tested. With n = 64 these are 0 to 60, and the next block begins
        // at 61. Since n is at least 4 here, each round moves on by at least one byte.
        for (size_t i = 0; i + 4 <= n; ++i) {
            const uint8_t* p = block_.data() + i;
            // The first byte alone rules out most positions before the full test is made.
            if (p[0] != 0 || !isPacketStart(p))
                continue;
            if (!videoOnly || isVideo(p[3]))
                return static_cast<int64_t>(at + i);
        }
        // Blocks overlap by 4 bytes: a start code across the edge is found.
        at += n - 3;
    }
    return -1;
}

// Looks at the first packets: media headers, the linked-H.264 kind (29
// frames per second) and whether audio plays in 32 ms steps.
void StreamFileReader::probe()
{
    mediaHeaders_ = false;
    int plausible = 0;
    uint64_t at = 0;
    // Ends after ten packets of plausible size, or after 4096 candidates, so that a file full of
    // broken starts cannot hold up the opening.
    for (int guard = 0; guard < 4096 && plausible < kProbePackets; ++guard) {
        int64_t start = findPacketStart(at, false);
        if (start < 0)
            return;
        uint8_t p[44];
        if (file_->readAt(static_cast<uint64_t>(start), p, 44) != 44)
            return;
        // Goes on one byte behind the start, not behind the packet, because the payload size is
        // not yet trusted. Start codes inside a payload are therefore looked at too.
        at = static_cast<uint64_t>(start) + 1;
        uint32_t payload = le32(p + 4);
        bool media = le32(p + 12) == 0x06070809 && le32(p + 40) == 0x0A0B0C0D;
        if (media) {
            mediaHeaders_ = true;
            if (le16(p + 16) == kKindLinkedH264)
                frameRate_ = 29;
            if (p[3] == kPacketAudioFrame) {
                audioFrameFlag_ = le16(p + 20) == 8 ? 1 : 0;
                // An audio packet with a media header settles the audio step, so the probe ends
                // early. Without such a packet audioFrameFlag_ keeps its earlier value.
                return;
            }
        }
        uint32_t least = p[3] == kPacketKeyFrame ? kMinKeyPayload : isVideo(p[3]) ? kMinVideoPayload : 0;
        if (payload < kMaxPacket && payload >= least)
            ++plausible;
    }
}

bool StreamFileReader::findFirstKeyFrame(uint64_t from)
{
    uint64_t at = from;
    while (true) {
        int64_t start = findPacketStart(at, true);
        if (start < 0)
            return false;
        at = static_cast<uint64_t>(start) + 1;
        Head h;
        if (!readHead(static_cast<uint64_t>(start), &h))
            continue;
        // A start code of another type, or one with an unlikely payload size, is passed over and
        // the search goes on one byte later.
        if (h.head.type != kPacketKeyFrame || h.head.payload < kMinKeyPayload || h.head.payload > kMaxPacket)
            continue;
        firstKeyOffset_ = h.offset;
        // Must be set before lastFrameTimeOfFile runs, which accepts only times later than this
        // one.
        firstKeyTime_ = timeOf(h.head.stamp);
        // The first key frame is the next one expected, so the hold rule does not delay it.
        expected_ = h.head.stamp;
        fileLastTime_ = lastFrameTimeOfFile();
        return true;
    }
}

// The time of the latest video packet in the file's last block that is
// later than the first key frame, or 0.
int64_t StreamFileReader::lastFrameTimeOfFile()
{
    uint64_t length = std::min<uint64_t>(fileSize_, scanBlock_);
    block_.resize(scanBlock_);
    int64_t got = file_->readAt(fileSize_ - length, block_.data(), length);
    if (got < static_cast<int64_t>(kHeadSize))
        return 0;
    // Runs from the last place where a whole head fits down to 0; the decrement inside the test
    // keeps the unsigned index from wrapping. Only the head must be present, so a packet cut off
    // at the end of the file still counts.
    for (size_t i = static_cast<size_t>(got) - kHeadSize + 1; i-- > 0;) {
        const uint8_t* p = block_.data() + i;
        if (!isPacketStart(p) || !isVideo(p[3]))
            continue;
        int64_t time = timeOf(le32(p + 8));
        if (time > firstKeyTime_)
            return time;
    }
    return 0;
}

// The time of the last video packet that lies wholly in the last block of
// list file `index`, walking its packets forward; 0 when there is none.
int64_t StreamFileReader::lastFrameTimeOfOtherFile(size_t index)
{
    // probe works on the members, so the other file takes the place of the current one for a
    // while. The current file is put back below on every path, including a failed open.
    std::unique_ptr<RecordFile> keep = std::move(file_);
    uint64_t keepSize = fileSize_, keepPosition = position_;
    size_t keepIndex = fileIndex_;
    bool keepMedia = mediaHeaders_;
    int64_t last = 0;
    file_ = files_.openRead(paths_[index]);
    if (file_) {
        int64_t size = file_->size();
        fileSize_ = size < 0 ? 0 : static_cast<uint64_t>(size);
        probe();
        uint64_t length = std::min<uint64_t>(fileSize_, scanBlock_);
        block_.resize(scanBlock_);
        int64_t got = file_->readAt(fileSize_ - length, block_.data(), length);
        size_t n = got > 0 ? static_cast<size_t>(got) : 0;
        size_t stop = mediaHeaders_ ? 47 : 15;
        size_t i = 0;
        // The test of n comes first because n - stop would wrap for a short block.
        while (n > stop && i < n - stop) {
            const uint8_t* p = block_.data() + i;
            bool inPlace = isPacketStart(p) &&
                           (!mediaHeaders_ || (le32(p + 12) == 0x06070809 && le32(p + 40) == 0x0A0B0C0D));
            if (!inPlace) {
                ++i;
                continue;
            }
            // Added in 64 bits, so a huge payload size cannot wrap to a small step. A packet
            // reaching past the block ends the walk, and the last time found stands.
            uint64_t total = uint64_t{le32(p + 4)} + kHeadSize;
            if (i + total > n)
                break;
            if (isVideo(p[3]))
                last = timeOf(le32(p + 8));
            i += static_cast<size_t>(total);
        }
    }
    file_ = std::move(keep);
    fileSize_ = keepSize;
    position_ = keepPosition;
    fileIndex_ = keepIndex;
    mediaHeaders_ = keepMedia;
    return last;
}

int StreamFileReader::OpenList(const std::string* paths, int count, int* lengthSeconds)
{
    // Refused before anything is changed, so a recording that is already open stays open. Past
    // this point the old one is gone. The loop setting is kept, while direction and key-frame mode
    // start afresh.
    if (paths == nullptr || count <= 0)
        return kRecordOpenFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.assign(paths, paths + count);
    closeFile();
    open_ = listOpen_ = false;
    forward_ = true;
    keyOnly_ = false;
    standard_ = 0;
    audioPresent_ = false;
    lengthMs_ = 0;
    loopPending_ = false;
    if (lengthSeconds != nullptr)
        *lengthSeconds = 0;

    // Drops files from the front until one has a key frame and a later video frame, so that file 0
    // is the one where the recording starts.
    while (true) {
        if (paths_.empty())
            return kRecordNoKeyFrame;
        if (!openFile(0)) {
            paths_.erase(paths_.begin());
            continue;
        }
        readKwrbHeader();
        setRate(videoCode_);
        probe();
        if (findFirstKeyFrame(kKwrbHeaderSize) && fileLastTime_ > firstKeyTime_)
            break;
        closeFile();
        paths_.erase(paths_.begin());
    }
    int64_t end = fileLastTime_;
    // Drops files from the back that yield no time. Files in between are not checked here;
    // nextFile skips those that do not open.
    while (paths_.size() > 1) {
        end = lastFrameTimeOfOtherFile(paths_.size() - 1);
        if (end > 0)
            break;
        paths_.pop_back();
        end = fileLastTime_;
    }
    // Frame numbers must run on from file to file: a last file that starts counting again can end
    // before the first key frame, which leaves no length.
    if (firstKeyTime_ >= end) {
        closeFile();
        return kRecordNoKeyFrame;
    }
    lengthMs_ = end - firstKeyTime_;
    open_ = listOpen_ = true;
    fileIndex_ = 0;
    position_ = firstKeyOffset_;
    backOffset_ = firstKeyOffset_;
    backFile_ = 0;
    currentTime_ = 0;
    if (lengthSeconds != nullptr)
        *lengthSeconds = static_cast<int>((lengthMs_ + 999) / 1000);
    return kRecordOk;
}

int StreamFileReader::Open(const std::string& path)
{
    if (path.empty())
        return kRecordOpenFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    // Becomes a list of one, so the frame reads need no special case. Unlike OpenList, this leaves
    // direction and key-frame mode as they were.
    paths_.assign(1, path);
    if (!openFile(0))
        return kRecordCannotOpen;
    readKwrbHeader();
    setRate(videoCode_);
    probe();
    if (!findFirstKeyFrame(kKwrbHeaderSize) || fileLastTime_ <= firstKeyTime_) {
        closeFile();
        return kRecordNoKeyFrame;
    }
    lengthMs_ = fileLastTime_ - firstKeyTime_;
    open_ = true;
    position_ = firstKeyOffset_;
    backOffset_ = firstKeyOffset_;
    backFile_ = 0;
    return kRecordOk;
}

int StreamFileReader::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The paths and the loop, direction and key-frame settings survive; closing with nothing open
    // is also kRecordOk.
    closeFile();
    expected_ = 0;
    firstKeyOffset_ = 0;
    firstKeyTime_ = 0;
    fileLastTime_ = 0;
    open_ = listOpen_ = false;
    lengthMs_ = 0;
    videoCode_ = audioCode_ = 0;
    loopPending_ = false;
    return kRecordOk;
}

int StreamFileReader::GetFileInfo(int* lengthMs, uint32_t* sizeBytes)
{
    if (!file_)
        return kRecordNoFile;
    if (lengthMs != nullptr)
        *lengthMs = static_cast<int>(lengthMs_);
    if (sizeBytes != nullptr)
        *sizeBytes = static_cast<uint32_t>(fileSize_);
    return kRecordOk;
}

int StreamFileReader::GetStandard(int* standard)
{
    if (!file_)
        return kRecordNoFile;
    if (standard != nullptr)
        *standard = standard_;
    return kRecordOk;
}

int StreamFileReader::GetPosition(int* timeMs)
{
    if (!file_ || !listOpen_)
        return kRecordNoFile;
    if (timeMs != nullptr)
        *timeMs = currentTime_;
    return kRecordOk;
}

int StreamFileReader::seekLocked(int64_t offset)
{
    // The caller must hold mutex_, which cannot be locked twice. With -1 the hold rule is off
    // until a packet sets a new expected number, so a jump in frame numbers is not taken for
    // missing frames.
    expected_ = -1;
    if (!file_)
        return kRecordNoFile;
    if (offset < 0)
        offset = 0;
    if (static_cast<uint64_t>(offset) >= fileSize_)
        return kRecordBeyondFile;
    int64_t start = findPacketStart(static_cast<uint64_t>(offset), false);
    // Walk the packet chain from there to the first key frame.
    uint64_t at = static_cast<uint64_t>(start);
    // When no start was found, the test of start ends the loop before the meaningless offset is
    // used. A break in the chain ends it too, and position_ stays where it was.
    for (Head h; start >= 0 && readHead(at, &h); at += h.head.total()) {
        if (h.head.type == kPacketKeyFrame) {
            position_ = at;
            expected_ = h.head.stamp;
            // A seek during the loop's pause cancels the pause, so reading resumes at once.
            loopPending_ = false;
            return kRecordOk;
        }
    }
    return kRecordShortRead;
}

int StreamFileReader::SeekToOffset(int64_t offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seekLocked(offset);
}

int StreamFileReader::SeekToFraction(float position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        return kRecordNoFile;
    double target = static_cast<double>(fileSize_) * position;
    // Out-of-range and NaN targets become 0, since converting them to an integer would be
    // undefined. In a file of 1000000 bytes, 0.25 starts the search at byte 250000; 1.0 gives the
    // file size and so kRecordBeyondFile.
    return seekLocked(target >= 0 && target < 9.0e18 ? static_cast<int64_t>(target) : 0);
}

int StreamFileReader::SeekToSecond(int second)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        return kRecordNoFile;
    int64_t whole = lengthMs_ / 1000;
    // Under one second there is nothing to divide by; seeking to the file size answers
    // kRecordBeyondFile.
    if (whole <= 0)
        return seekLocked(static_cast<int64_t>(fileSize_));
    // The second becomes a share of the bytes and is not compared with frame times, so the landing
    // place is approximate. With 60 whole seconds and 4000000 bytes, second 15 starts at byte
    // 1000000.
    int64_t s = std::clamp<int64_t>(second, 0, whole);
    return seekLocked(
        static_cast<int64_t>(std::trunc(static_cast<double>(s) / static_cast<double>(whole) * fileSize_)));
}

int StreamFileReader::SetLoop(bool on)
{
    loop_ = on;
    return kRecordOk;
}

int StreamFileReader::SetForward(bool on)
{
    // Changing direction needs no seek: a backward read leaves position_ behind the key frame it
    // delivers, and a forward read notes each key frame it delivers in backOffset_ and backFile_.
    forward_ = on;
    return kRecordOk;
}

int StreamFileReader::SetKeyFramesOnly(bool on)
{
    // In forward reading this also switches off the hold rule, since the skipped frames leave gaps
    // in the numbers.
    keyOnly_ = on;
    return kRecordOk;
}

int StreamFileReader::GetAudioFrameFlag()
{
    return audioFrameFlag_;
}

}  // namespace vidplay::record
