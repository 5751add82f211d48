/*
 * Cuts a byte stream back into whole packets through a ring. Append copies the new bytes in behind
 * the held ones, and Cut then walks what is held: it looks for a zero byte, tests for a start code
 * there, drops what lies before it and hands the packet to the sink once all of it is held. start_
 * and held_ carry the state between calls, so an unfinished packet waits at start_ for the next
 * Append.
 */
#include "player/StreamBuffer.h"

#include <cstring>
#include <new>

#include "player/StreamPacket.h"

namespace vidplay {
namespace {
constexpr int32_t kSpare = 128;
}

uint8_t StreamBuffer::At(int32_t offset) const
{
    int32_t at = start_ + offset;
    if (at >= kCapacity)
        at -= kCapacity;
    return ring_[at];
}

void StreamBuffer::CopyOut(int32_t offset, int32_t length, uint8_t* out) const
{
    int32_t at = start_ + offset;
    if (at >= kCapacity)
        at -= kCapacity;
    int32_t first = length < kCapacity - at ? length : kCapacity - at;
    std::memcpy(out, ring_.get() + at, static_cast<size_t>(first));
    if (first < length)
        std::memcpy(out + first, ring_.get(), static_cast<size_t>(length - first));
}

int32_t StreamBuffer::FindZero(int32_t from) const
{
    while (from < held_) {
        int32_t at = start_ + from;
        if (at >= kCapacity)
            at -= kCapacity;
        // One search can only reach the ring's end. With start_ at kCapacity - 4 and 10 bytes
        // held, the first pass searches 4 bytes and the second the other 6 from the ring's start.
        int32_t run = held_ - from;
        if (run > kCapacity - at)
            run = kCapacity - at;
        const void* hit = std::memchr(ring_.get() + at, 0, static_cast<size_t>(run));
        if (hit != nullptr)
            return from + static_cast<int32_t>(static_cast<const uint8_t*>(hit) - (ring_.get() + at));
        from += run;
    }
    return held_;
}

void StreamBuffer::Release()
{
    ring_.reset();
    Empty();
    wrapped_.clear();
    wrapped_.shrink_to_fit();
}

int StreamBuffer::Append(const uint8_t* data, int length, int formatCode, PacketSink& sink)
{
    if (length < 0 || (data == nullptr && length > 0))
        return kBadInput;
    if (!ring_) {
        ring_.reset(new (std::nothrow) uint8_t[kCapacity + kSpare]);
        if (!ring_)
            return kBadInput;
        Empty();
    }
    // Summed in 64 bits, as held_ plus a length near the int limit would overflow 32. Emptying
    // also drops the unfinished packet held so far.
    if (static_cast<int64_t>(held_) + length > kCapacity) {
        Empty();
        return kOverflow;
    }
    int32_t end = start_ + held_;
    if (end >= kCapacity)
        end -= kCapacity;
    int32_t first = length < kCapacity - end ? length : kCapacity - end;
    if (first > 0)
        std::memcpy(ring_.get() + end, data, static_cast<size_t>(first));
    if (first < length)
        std::memcpy(ring_.get(), data + first, static_cast<size_t>(length - first));
    held_ += length;
    return Cut(formatCode, sink);
}

int StreamBuffer::Cut(int formatCode, PacketSink& sink)
{
    int32_t from = 0;
    for (;;) {
        int32_t zero = FindZero(from);
        if (zero >= held_) {
            Empty();
            return kOk;
        }
        if (held_ - zero < static_cast<int32_t>(kPacketHeadSize)) {
            // Too few bytes to tell: keep them for the next call.
            start_ = (start_ + zero) % kCapacity;
            held_ -= zero;
            return kOk;
        }
        // Only one byte is skipped, since the next zero may begin the real code: in 00 00 00 01 0E
        // the test fails at the first zero and holds at the second.
        if (At(zero + 1) != 0 || At(zero + 2) != 1 || !isPacketType(At(zero + 3))) {
            from = zero + 1;
            continue;
        }
        // A packet starts here: what lay before it is garbage.
        start_ = (start_ + zero) % kCapacity;
        held_ -= zero;
        from = 0;
        uint8_t head[kPacketHeadSize];
        CopyOut(0, static_cast<int32_t>(kPacketHeadSize), head);
        uint32_t payload = packetPayloadLength(head);
        if (payload >= static_cast<uint32_t>(kCapacity)) {
            Empty();
            return kOutOfStep;
        }
        int32_t total = static_cast<int32_t>(payload) + static_cast<int32_t>(kPacketHeadSize);
        if (total > held_)
            return kOk;
        const uint8_t* packet;
        if (start_ + total <= kCapacity) {
            packet = ring_.get() + start_;
        } else {
            wrapped_.resize(static_cast<size_t>(total));
            CopyOut(0, total, wrapped_.data());
            packet = wrapped_.data();
        }
        // The packet still counts as held and may lie in the ring itself, so the sink must not
        // call Append or Release on this buffer.
        sink.onPacket(packet, static_cast<uint32_t>(total), head[3], formatCode);
        start_ += total;
        if (start_ >= kCapacity)
            start_ -= kCapacity;
        held_ -= total;
        if (held_ == 0) {
            start_ = 0;
            return kOk;
        }
    }
}

}  // namespace vidplay
