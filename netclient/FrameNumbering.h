#pragma once

#include <cstdint>

// Which video packets belong to a live stream's frame numbering. The stream
// is at a frame (the one being put together, or the next one due); a packet
// of that frame, or of a frame within the stream's window ahead (frames
// lost on the way), goes on by the stream's own rules, and one of a frame a
// little behind is late. Any other packet jumps: a stray, another stream's,
// another sender's on the device's address, or the device's own numbering
// that jumped far or started again (its encoder restarted). A jump is held,
// and the stream moves to it only when the very next video packet follows
// it (another piece of the same frame with the same count, or a piece of
// the frame after it): a lone datagram, a copy of one or a flood of
// unrelated heads cannot take the stream, while a device whose numbering
// really jumped goes on at its next key frame, the way receivers of RTP take
// a large jump in the sequence once the packet after it confirms it. Pure:
// no I/O, no time, no allocation.

namespace devlink {

// How far from the stream's frame a packet is still near: behind, a late
// one (reordered or repeated on the way, or a resend's answer that came
// after its frame was given up) rather than a numbering that started again
// lower; ahead, where a stream takes a key frame after lost frames at once.
// 128 frames are 5 s at 25 frames a second. Numbers wrap at 32 bits.
constexpr uint32_t kNearFrames = 128;

// The words of a video packet's media head the rule reads.
struct VideoPacketId {
    uint32_t frame = 0;
    uint32_t index = 0;
    uint32_t count = 0;
    bool key = false;
};

enum class NumberingStep {
    stream,     // the stream's frame or within its window ahead: its own rules go on
    late,       // up to kNearFrames behind: ignored
    ignored,    // a jump that may not start a numbering (a key frame's piece is needed)
    held,       // a jump: held until the next video packet (replacing one held before)
    confirmed,  // follows the held packet: the stream moves to the held packet, then takes this one
};

class FrameNumbering {
public:
    // ahead: frames past the stream's frame that are still its own (0: its
    // frame alone). keyOnly: only a key frame's piece is held (a stream that
    // can start at nothing else); otherwise any packet that jumps is.
    FrameNumbering(uint32_t ahead, bool keyOnly) : ahead_(ahead), keyOnly_(keyOnly) {}

    // The step of a video packet while the stream is at frame `at`. Every
    // step but held drops what was held; confirmed leaves it in Held().
    NumberingStep Step(uint32_t at, const VideoPacketId& packet)
    {
        const bool wasHolding = holding_;
        holding_ = false;
        if (packet.frame - at <= ahead_)
            return NumberingStep::stream;
        const uint32_t behind = at - packet.frame;
        if (behind >= 1 && behind <= kNearFrames)
            return NumberingStep::late;
        if (wasHolding && Follows(packet))
            return NumberingStep::confirmed;
        if (keyOnly_ && !packet.key)
            return NumberingStep::ignored;
        holding_ = true;
        held_ = packet;
        return NumberingStep::held;
    }
    // The packet a confirmed step moves the stream to (valid until the next Step).
    const VideoPacketId& Held() const { return held_; }
    // A new stream: nothing held.
    void Forget() { holding_ = false; }

private:
    // Another piece of the held frame (a copy of the same piece confirms
    // nothing), or a piece of the frame after it.
    bool Follows(const VideoPacketId& packet) const
    {
        if (packet.frame == held_.frame)
            return packet.index != held_.index && packet.count == held_.count;
        return packet.frame == held_.frame + 1;
    }

    uint32_t ahead_;
    bool keyOnly_;
    bool holding_ = false;
    VideoPacketId held_;
};

}  // namespace devlink
