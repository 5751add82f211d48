// Reading frames of the stream file reader: forward through the list's
// files (all frames or key frames only, with the hold rule for missing
// frame numbers), and backward from key frame to key frame.
#include <algorithm>
#include <cstdint>

#include "player/record/StreamFileReader.h"

namespace vidplay::record {

namespace {

// Times of damaged files may lie beyond the record's 32 bits.
int saturated(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int StreamFileReader::ReadFrame(FrameRecord* frame)
{
    if (frame == nullptr)
        return kRecordBadFile;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_)
        return kRecordNoFile;
    return forward_ ? readForward(frame) : readBackward(frame);
}

// Reads the whole packet of `h` into the read buffer. Packets above 3 MiB
// are broken.
int StreamFileReader::readPacket(const Head& h)
{
    uint64_t total = h.head.total();
    if (total > kMaxPacket)
        return kRecordShortRead;
    if (buffer_.size() < total + 100) {
        try {
            buffer_.resize(total + 100);
        } catch (const std::bad_alloc&) {
            return kRecordNoMemory;
        }
    }
    if (file_->readAt(h.offset, buffer_.data(), total) != static_cast<int64_t>(total))
        return kRecordShortRead;
    return kRecordOk;
}

int StreamFileReader::deliver(FrameRecord* frame, const Head& h, int time, int resolution)
{
    frame->type = h.head.type & 0x0F;
    frame->packet = buffer_.data();
    frame->size = static_cast<uint32_t>(h.head.total());
    frame->time = time;
    frame->resolution = resolution;
    return kRecordOk;
}

// Moves on to the next file of the list, or at the end starts the loop's
// pause and then the recording over. `keepReading` tells the caller to go
// on; otherwise the answer is returned.
int StreamFileReader::nextFile(bool* keepReading)
{
    *keepReading = false;
    for (size_t next = fileIndex_ + 1; next < paths_.size(); ++next) {
        if (openFile(next)) {
            probe();
            *keepReading = true;
            return kRecordOk;
        }
    }
    if (!loop_)
        return kRecordEnd;
    uint64_t now = clock_.nowMs();
    if (!loopPending_) {
        loopPending_ = true;
        loopResumeMs_ = now + kLoopPauseMs;
    }
    if (now < loopResumeMs_)
        return kRecordHeld;
    loopPending_ = false;
    if (!openFile(0))
        return kRecordEnd;
    probe();
    position_ = firstKeyOffset_;
    videoCount_ = 0;
    audioPresent_ = false;
    currentTime_ = 0;
    *keepReading = true;
    return kRecordOk;
}

int StreamFileReader::readForward(FrameRecord* frame)
{
    while (true) {
        frame->clear();
        frame->audioPresent = audioPresent_ ? 1 : 0;
        Head h;
        bool keepReading = false;
        if (loopPending_ || !readHead(position_, &h)) {
            int64_t start = loopPending_ ? -1 : findPacketStart(position_, false);
            if (start < 0 || !readHead(static_cast<uint64_t>(start), &h)) {
                int result = nextFile(&keepReading);
                if (!keepReading)
                    return result;
                continue;
            }
        }
        if (h.head.total() > kMaxPacket) {
            // A broken packet: look for the next start behind its start code.
            position_ = h.offset + 1;
            continue;
        }
        bool video = h.head.type != kPacketAudioFrame;
        if (frame->playMode != kPlayModeFrameStep && !keyOnly_ && video && !audioPresent_) {
            if (expected_ >= 0 && expected_ < h.head.stamp) {
                frame->time = saturated(timeOf(expected_) - firstKeyTime_);
                ++expected_;
                position_ = h.offset;
                return kRecordHeld;
            }
            expected_ = int64_t{h.head.stamp} + 1;
        }
        int result = readPacket(h);
        if (result == kRecordNoMemory)
            return result;
        if (result != kRecordOk) {
            int next = nextFile(&keepReading);
            if (!keepReading)
                return next;
            continue;
        }
        position_ = h.offset + h.head.total();
        int time = saturated(timeOf(h.head.stamp) - firstKeyTime_);
        if (keyOnly_) {
            if (h.head.type != kPacketKeyFrame)
                continue;
            currentTime_ = time;
            expected_ = int64_t{h.head.stamp} + 1;
            backOffset_ = h.offset;
            backFile_ = fileIndex_;
            return deliver(frame, h, time, videoCode_);
        }
        if (!video) {
            videoCount_ = 0;
            audioPresent_ = true;
            return deliver(frame, h, 0, audioCode_);
        }
        if (++videoCount_ > 10)
            audioPresent_ = false;
        currentTime_ = time;
        if (h.head.type == kPacketKeyFrame) {
            backOffset_ = h.offset;
            backFile_ = fileIndex_;
        }
        return deliver(frame, h, time, videoCode_);
    }
}

// Searches the bytes before the backward reading position, block by block
// from the end, for a key frame; the files of the list are visited from
// the current one back to the first (and round to the last with loop).
int StreamFileReader::readBackward(FrameRecord* frame)
{
    frame->clear();
    size_t visits = 0;
    uint64_t end = backOffset_;
    size_t fileNumber = backFile_;
    if (fileNumber != fileIndex_ || !file_) {
        if (!openFile(fileNumber))
            return kRecordEnd;
        probe();
    }
    block_.resize(scanBlock_ + 44);
    while (visits <= paths_.size() + 1) {
        while (end > 0) {
            uint64_t start = end > scanBlock_ ? end - scanBlock_ : 0;
            // 44 bytes more than the block, for heads and media headers
            // that begin inside it.
            uint64_t length = std::min<uint64_t>(end - start + 44, fileSize_ - start);
            int64_t got = file_->readAt(start, block_.data(), length);
            if (got <= 0)
                break;
            size_t n = static_cast<size_t>(got);
            for (size_t i = static_cast<size_t>(end - start); i-- > 0;) {
                const uint8_t* p = block_.data() + i;
                if (i + kHeadSize > n || !isPacketStart(p) || p[3] != kPacketKeyFrame)
                    continue;
                if (le32(p + 4) >= kMaxPacket)
                    continue;
                if (mediaHeaders_ && (i + 44 > n || le32(p + 12) != 0x06070809 || le32(p + 40) != 0x0A0B0C0D))
                    continue;
                Head h;
                if (!readHead(start + i, &h) || (mediaHeaders_ && !mediaHeaderInPlace(h.offset)))
                    return kRecordEnd;
                if (readPacket(h) != kRecordOk)
                    return kRecordEnd;
                int time = saturated(timeOf(h.head.stamp) - firstKeyTime_);
                currentTime_ = time;
                backOffset_ = h.offset;
                backFile_ = fileIndex_;
                position_ = h.offset + h.head.total();
                return deliver(frame, h, time, videoCode_);
            }
            end = start;
        }
        ++visits;
        if (fileNumber == 0) {
            if (!loop_) {
                currentTime_ = 0;
                return kRecordEnd;
            }
            fileNumber = paths_.size();
        }
        --fileNumber;
        if (!openFile(fileNumber))
            return kRecordEnd;
        probe();
        end = fileSize_;
    }
    return kRecordEnd;
}

}  // namespace vidplay::record
