#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/PlayResult.h"

namespace vidplay {

// Receives the whole packets the stream buffer cuts. `packet` is valid only
// during the call.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void onPacket(const uint8_t* packet, uint32_t length, uint8_t type, int formatCode) = 0;
};

// The per-player ring that cuts a byte stream arriving in chunks of any size
// back into whole packets. It holds at most kCapacity bytes; its state lives
// here, not on the call stack, so input may be split at any byte.
class StreamBuffer {
public:
    static constexpr int32_t kCapacity = 0x200000;  // 2 MiB
    static constexpr int kOk = 0;
    static constexpr int kBadInput = kStreamBadInput;       // negative length, no data, or no memory
    static constexpr int kOverflow = kStreamOverflow;       // held + length would exceed the capacity
    static constexpr int kOutOfStep = vidplay::kOutOfStep;  // a payload length at or above the capacity

    // Appends `length` bytes and hands every whole packet to `sink` with
    // `formatCode`. Answers kOk, kBadInput (nothing changed), kOverflow (the
    // buffer is emptied and the new bytes dropped) or kOutOfStep (the buffer
    // is emptied).
    int Append(const uint8_t* data, int length, int formatCode, PacketSink& sink);

    // Frees the ring; the next Append makes it again.
    void Release();

    bool allocated() const { return ring_ != nullptr; }
    int32_t held() const { return held_; }
    int32_t start() const { return start_; }

private:
    int Cut(int formatCode, PacketSink& sink);
    void Empty()
    {
        held_ = 0;
        start_ = 0;
    }
    uint8_t At(int32_t offset) const;  // held byte `offset` after the start
    void CopyOut(int32_t offset, int32_t length, uint8_t* out) const;
    // First held offset at or after `from` whose byte is 0, or held_.
    int32_t FindZero(int32_t from) const;

    std::unique_ptr<uint8_t[]> ring_;
    int32_t held_ = 0;
    int32_t start_ = 0;
    std::vector<uint8_t> wrapped_;  // a packet that wraps the ring's end, made contiguous
};

}  // namespace vidplay
