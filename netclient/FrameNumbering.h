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
// last); a packet of the stream drops it, unless the caller lets a held
// packet a few frames ahead wait for the stream (NearAhead::wait), where it
// is dropped once the stream passes it. A lone datagram, a copy of one or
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

// The step a numbering shows when a packet `gap` past a held one confirms
// it, or 0 when it does not: it goes on by the step the numbering goes by,
// or by as far again as the held one lay past the stream (`heldFrom`), which
// a numbering that steps by that much shows. A gap of half the range or
// more goes back, not on.
inline uint32_t ConfirmingStep(uint32_t gap, uint32_t step, uint32_t heldFrom)
{
    if (gap == step)
        return step;
    return gap >= 2 && gap < 0x80000000u && gap == heldFrom ? gap : 0;
}

// What a held packet a few frames ahead is. Where packets are put in order
// before they go on (center mode), a jump like any other: the stream's next
// packet drops it (jump). Where frames are built as packets come, it may
// be the device's own that overtook a packet or two on the way: it waits
// until the stream reaches or passes it, as late packets do behind (wait);
// and a device that numbers its key frames by a steady step (every tenth
// number, say) goes on key frame by key frame once a held key frame was
// followed by the next one at the same step.
enum class NearAhead { jump, wait };

class FrameNumbering {
public:
    // ahead: frames past the stream's frame that still follow it (0: its
    // frame alone).
    FrameNumbering(uint32_t ahead, KeyNeed keyNeed, NearAhead nearAhead = NearAhead::jump)
        : ahead_(ahead), keyNeed_(keyNeed), nearAhead_(nearAhead)
    {
    }

    // The step of a packet while the stream is at frame `at`. A stream step
    // drops what was held (with NearAhead::wait only once the stream passed
    // it or it is further ahead than kLateFrames past the window); confirmed
    // drops it too but leaves it in Held(); held replaces it; late and
    // ignored keep it.
    NumberingStep Step(uint32_t at, const VideoPacketId& packet)
    {
        const uint32_t distance = packet.frame - at;
        if (distance <= ahead_ || NextKeyByStep(distance, packet)) {
            if (holding_ && Waits(at)) {
                if (!Follows(packet))
                    return NumberingStep::stream;
                return Confirm(packet);
            }
            holding_ = false;
            return NumberingStep::stream;
        }
        const uint32_t behind = at - packet.frame;
        if (behind >= 1 && behind <= kLateFrames)
            return NumberingStep::late;
        if (holding_ && Follows(packet))
            return Confirm(packet);
        const bool needsKey =
            keyNeed_ == KeyNeed::always || (keyNeed_ == KeyNeed::behind && behind < 0x80000000u);
        if (needsKey && !packet.key)
            return NumberingStep::ignored;
        holding_ = true;
        held_ = packet;
        // How far past the stream's last frame it lies: the step a key
        // frame that follows it at the same distance shows.
        heldFrom_ = packet.frame - (at - 1);
        return NumberingStep::held;
    }
    // The packet a confirmed step moves the stream to (valid until the next Step).
    const VideoPacketId& Held() const { return held_; }
    bool Holding() const { return holding_; }
    // What is held may not go on (the caller found it spoilt).
    void Drop() { holding_ = false; }
    // A new stream: nothing held, key frames numbered one by one.
    void Forget()
    {
        holding_ = false;
        keyStep_ = 1;
    }

private:
    // With NearAhead::wait, a key frame's first piece the learnt step past
    // the stream's last frame (at - 1) is the stream's next key frame.
    bool NextKeyByStep(uint32_t distance, const VideoPacketId& packet) const
    {
        return keyStep_ > 1 && packet.key && packet.index == 0 && distance + 1 == keyStep_;
    }
    // A held packet the stream has neither reached nor passed, near enough
    // to wait for it.
    bool Waits(uint32_t at) const
    {
        return nearAhead_ == NearAhead::wait && held_.frame - at <= ahead_ + kLateFrames;
    }
    NumberingStep Confirm(const VideoPacketId& packet)
    {
        const uint32_t step = ConfirmingStep(packet.frame - held_.frame, keyStep_, heldFrom_);
        if (step >= 2)
            keyStep_ = step;
        holding_ = false;
        return NumberingStep::confirmed;
    }
    // The piece after the held one: the next index of its frame with the
    // same count, or piece 0 of the next frame after the held frame's last
    // (with NearAhead::wait also a key frame's piece 0 the learnt step on,
    // or as far on as the held frame lay past the stream's last one).
    bool Follows(const VideoPacketId& packet) const
    {
        if (packet.frame == held_.frame)
            return packet.count == held_.count && packet.index == held_.index + 1;
        if (packet.index != 0 || held_.index + 1 != held_.count)
            return false;
        const uint32_t gap = packet.frame - held_.frame;
        if (gap == 1)
            return true;
        return nearAhead_ == NearAhead::wait && packet.key && held_.key &&
               ConfirmingStep(gap, keyStep_, heldFrom_) != 0;
    }

    uint32_t ahead_;
    KeyNeed keyNeed_;
    NearAhead nearAhead_;
    bool holding_ = false;
    VideoPacketId held_;
    uint32_t heldFrom_ = 0;
    uint32_t keyStep_ = 1;  // learnt only with NearAhead::wait
};

}  // namespace devlink
