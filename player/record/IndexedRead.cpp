// Reading frames of the indexed reader: forward through the packets (with
// empty repeat packets for missing frame numbers), by key frames, or
// backward by key frames.
#include <cmath>
#include <cstring>

#include "player/record/IndexedReader.h"

namespace vidplay::record {

// Picks the next packet in the current direction: its entry, offset and
// size (from the index, or to be read from its head for sequential reads).
int IndexedReader::choosePacket(int64_t* entry, uint64_t* offset, uint32_t* size, bool* sizeFromHead)
{
    const int64_t count = static_cast<int64_t>(index_.size());
    *sizeFromHead = false;
    if (!forward_ || keyOnly_) {
        // Every entry is looked at once at most, also when the loop wraps.
        int64_t i = current_;
        for (int64_t steps = 0; steps <= count; ++steps) {
            if (i >= 0 && i < count && index_[static_cast<size_t>(i)].realKey()) {
                *entry = i;
                *offset = index_[static_cast<size_t>(i)].offset;
                *size = index_[static_cast<size_t>(i)].size();
                return kRecordOk;
            }
            if (!forward_) {
                if (--i <= 0) {
                    if (!loop_)
                        return kRecordEnd;
                    i = count - 1;
                }
            } else if (++i >= count) {
                if (!loop_)
                    return kRecordEnd;
                i = 0;
            }
        }
        return kRecordEnd;
    }
    *entry = current_;
    if (jumpPending_) {
        jumpPending_ = false;
        *offset = index_[static_cast<size_t>(current_)].offset;
        *size = index_[static_cast<size_t>(current_)].size();
        return kRecordOk;
    }
    *offset = nextOffset_ < 0 ? kHhdvHeaderSize : static_cast<uint64_t>(nextOffset_);
    *sizeFromHead = true;
    *size = 0;
    return kRecordOk;
}

// Reads the packet at `offset` into the packet buffer, unless it is the one
// already there. Sizes above the index's 21-bit field are broken packets.
int IndexedReader::readPacket(uint64_t offset, uint32_t size, bool sizeFromHead)
{
    if (static_cast<int64_t>(offset) == lastOffset_ && packetBytes_ >= kHeadSize) {
        // Sequential reading goes on behind the packet, also when it was
        // held back for repeat slots.
        nextOffset_ = lastOffset_ + packetBytes_;
        return kRecordOk;
    }
    if (offset < kHhdvHeaderSize || offset > dataEnd_)
        return kRecordBadFile;
    uint8_t head[kHeadSize];
    uint64_t total = size;
    if (sizeFromHead) {
        if (data_->readAt(offset, head, kHeadSize) != static_cast<int64_t>(kHeadSize))
            return kRecordShortRead;
        // An index block amid the packets (written in while the recording
        // was still growing): reading goes on behind it, as the scan did.
        const uint64_t behind = isPacketStart(head) ? 0 : indexBlockEnd(offset, dataEnd_);
        if (behind != 0) {
            offset = behind;
            if (data_->readAt(offset, head, kHeadSize) != static_cast<int64_t>(kHeadSize))
                return kRecordShortRead;
        }
        total = uint64_t{le32(head + 4)} + kHeadSize;
    }
    if (total < kHeadSize || total > kEntrySizeMask)
        return kRecordShortRead;
    if (packet_.size() < total + 100) {
        try {
            packet_.resize(total + 100);
        } catch (const std::bad_alloc&) {
            return kRecordShortRead;
        }
    }
    packetBytes_ = 0;
    if (data_->readAt(offset, packet_.data(), total) != static_cast<int64_t>(total))
        return kRecordShortRead;
    packetBytes_ = static_cast<uint32_t>(total);
    lastOffset_ = static_cast<int64_t>(offset);
    nextOffset_ = static_cast<int64_t>(offset + total);
    return kRecordOk;
}

int IndexedReader::ReadFrame(FrameRecord* frame)
{
    if (frame == nullptr)
        return kRecordBadFile;
    frame->clear();
    if (!data_ || !indexed_)
        return kRecordBadFile;
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t count = static_cast<int64_t>(index_.size());
    if (count == 0)
        return kRecordEnd;
    if (current_ >= count) {
        if (!loop_)
            return kRecordEnd;
        current_ = 0;
        jumpPending_ = true;
    } else if (current_ < 0) {
        if (!loop_)
            return kRecordEnd;
        current_ = count - 1;
        jumpPending_ = true;
    }

    int64_t chosen = 0;
    uint64_t offset = 0;
    uint32_t size = 0;
    bool sizeFromHead = false;
    int result = choosePacket(&chosen, &offset, &size, &sizeFromHead);
    if (result != kRecordOk)
        return result;
    result = readPacket(offset, size, sizeFromHead);
    if (result != kRecordOk)
        return result;

    const uint8_t* packet = packet_.data();
    uint8_t type = packet[3];
    if (type == kPacketAudioFrame) {
        frame->type = type;
        frame->packet = packet;
        frame->size = packetBytes_;
        frame->resolution = header_.audioCode();
        return kRecordOk;
    }
    // Frame numbers count from the file's first frame.
    int64_t frameNumber = static_cast<int64_t>(le32(packet + 8)) - firstFrame_;
    int64_t n = chosen;
    frame->type = type;
    if (!forward_) {
        frame->packet = packet;
        frame->size = packetBytes_;
        current_ = chosen - 1;
    } else if (keyOnly_ || frameNumber <= n) {
        frame->packet = packet;
        frame->size = packetBytes_;
        n = frameNumber;
        current_ = n + 1;
    } else {
        // Frame numbers are missing before this packet: an empty packet
        // stands for the slot, and the packet is read again next time.
        std::memcpy(repeatPacket_, packet, 4);
        putLe32(repeatPacket_ + 4, 0);
        putLe32(repeatPacket_ + 8, static_cast<uint32_t>(current_));
        frame->packet = repeatPacket_;
        frame->size = kHeadSize;
        n = current_;
        nextOffset_ = lastOffset_;
        current_ = n + 1;
    }
    double time = std::trunc(static_cast<double>(n) * framePeriod_ + 0.5);
    currentTime_ =
        time > 2147483647.0 ? 2147483647 : (time < -2147483648.0 ? INT32_MIN : static_cast<int>(time));
    frame->time = currentTime_;
    frame->resolution = header_.videoCode();
    return kRecordOk;
}

}  // namespace vidplay::record
