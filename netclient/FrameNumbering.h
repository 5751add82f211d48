#pragma once

#include <cstdint>

// Which media packets belong to a live stream's frame numbering. The stream
// is at a frame (the one being put together, or the next one due); a packet
// follows the stream when it is of that frame or of a frame within the
// stream's window ahead (the next frame; in center mode the frames whose
// pieces may still come or be asked for again), and goes on by the
// stream's own rules. A packet of a frame a few behind (kLateFrames: a copy,
// one reordered on the way, a resend's answer that came after its frame
// was given up) is late. Any other packet, ahead or behind by any
// distance, jumps: a stray, another stream's, another sender's on the
// device's address, or the device's own numbering that jumped or started
// again (its encoder restarted). A jump is held, and the stream moves to it
// only when the next packet that is neither late nor ignored follows it the
// way a stream's next packet does (the next piece of the same frame, or the
// first piece of the frame after it once the held piece was its frame's
// last); a packet of the stream drops it. A lone datagram, a copy of one or
// a flood of unrelated heads cannot take the stream, while a device whose
// numbering really jumped or started again goes on at its next key frame,
// the way receivers of RTP take a jump in the sequence once the packet
// after it confirms it. A sender that sends two such packets in a row of a
// numbering of its own moves the stream as the device would: the wire
// carries no stream identifier. Pure: no I/O, no time, no allocation.

namespace devlink {

// How far behind the stream's frame a packet is still late rather than a
// numbering that started again lower: the frames in flight, which copies,
// reordering and resend answers reach. A numbering that starts again at
// most this much lower loses its frames up to the old number.
constexpr uint32_t kLateFrames = 8;

// The words of a media packet's head the rule reads.
struct VideoPacketId {
    uint32_t frame = 0;
    uint32_t index = 0;
    uint32_t count = 0;
    bool key = false;
};

enum class NumberingStep {
    stream,     // the stream's frame or within its window ahead: its own rules go on
    late,       // up to kLateFrames behind: ignored
    ignored,    // a jump that may not start a numbering (a key frame's piece is needed)
    held,       // a jump: held (replacing one held before)
    confirmed,  // follows the held packet: the stream moves to the held packet, then takes this one
};

// Which jumps may be held: a stream that can start at nothing but a key
// frame holds only a key frame's piece (always), or only behind, where a
// numbering that started again must start at one (behind); sound, which
// has no key frames, holds any (never).
enum class KeyNeed { never, behind, always };

class FrameNumbering {
public:
    // ahead: frames past the stream's frame that still follow it (0: its
    // frame alone).
    FrameNumbering(uint32_t ahead, KeyNeed keyNeed) : ahead_(ahead), keyNeed_(keyNeed) {}

    // The step of a packet while the stream is at frame `at`. A stream or
    // confirmed step drops what was held (confirmed leaves it in Held()),
    // held replaces it, late and ignored keep it.
    NumberingStep Step(uint32_t at, const VideoPacketId& packet)
    {
        if (packet.frame - at <= ahead_) {
            holding_ = false;
            return NumberingStep::stream;
        }
        const uint32_t behind = at - packet.frame;
        if (behind >= 1 && behind <= kLateFrames)
            return NumberingStep::late;
        if (holding_ && Follows(packet)) {
            holding_ = false;
            return NumberingStep::confirmed;
        }
        const bool needsKey =
            keyNeed_ == KeyNeed::always || (keyNeed_ == KeyNeed::behind && behind < 0x80000000u);
        if (needsKey && !packet.key)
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
    // The piece after the held one: the next index of its frame with the
    // same count, or piece 0 of the next frame after the held frame's last.
    bool Follows(const VideoPacketId& packet) const
    {
        if (packet.frame == held_.frame)
            return packet.count == held_.count && packet.index == held_.index + 1;
        return packet.frame == held_.frame + 1 && packet.index == 0 && held_.index + 1 == held_.count;
    }

    uint32_t ahead_;
    KeyNeed keyNeed_;
    bool holding_ = false;
    VideoPacketId held_;
};

}  // namespace devlink
