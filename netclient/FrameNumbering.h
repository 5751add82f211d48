#pragma once

#include <cstdint>
#include <numeric>

// Which media packets belong to a live stream's frame numbering. Every
// packet it sees is the device's, or a forgery of the device's address and
// port: datagrams of other ports never reach it (StreamSource.h). The
// stream is at a frame (the one being put together, or the next one due); a
// packet follows the stream when it is of that frame or of a frame within
// the stream's window ahead (the next frame; in center mode the frames whose
// pieces may still come or be asked for again), and goes on by the stream's
// own rules. A packet of a frame a few behind (kLateFrames: a copy, one
// reordered on the way, a resend's answer that came after its frame was
// given up; counted in the step key frames go by where one was learnt,
// NearAhead::wait) is late. Any other packet, ahead or behind by any
// distance, jumps: the device's numbering jumped or started again (its
// encoder restarted), or a forgery. A jump is held, and the stream moves to
// it only when the next packet that is neither late nor ignored follows it
// the way a stream's next packet does (the next piece of the same frame, or
// the first piece of the frame after it once the held piece was its
// frame's last, or of key frames alone numbered by a learnt step the next
// key frame's first packet a step on); a packet of the stream drops it,
// unless the caller lets a held packet that came a few frames ahead wait
// for the stream (NearAhead::wait), where it is dropped once the stream
// passes it.
// So a lone forged datagram, or a copy of one, cannot take the stream,
// while a device whose numbering really jumped or started again goes on at
// its next key frame, the way receivers of RTP take a jump in the sequence
// once the packet after it confirms it. Pure: no I/O, no time, no
// allocation.

namespace devlink {

// Frame numbers (and times) wrap at 32 bits: one is before another when it
// is less than half the range behind it. Every list and map of the engines
// holds frames of one window around the stream's frame, where this order
// holds.
inline bool FrameBefore(uint32_t frameA, uint32_t frameB)
{
    return int32_t(frameA - frameB) < 0;
}

// How far behind the stream's frame a packet is still late rather than a
// numbering that started again lower: the frames in flight, which copies,
// reordering and resend answers reach; for key frames numbered by a learnt
// step, this many steps. A numbering that starts again at most this much
// lower loses its frames up to the old number.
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
    late,       // up to kLateFrames (of a learnt key-frame step) behind: ignored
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
// or by as far again as the held one lies past the stream's newest frame
// when that packet comes (`heldFrom`), which a numbering that steps by that
// much shows. A gap of half the range or more goes back, not on.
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
// followed by the next one at the same step with no video packet between
// (the device's own frames between two key frames show that they are not
// numbered by a step; its sound between them shows nothing). The step is
// measured from where the stream is when the second comes. Behind and
// ahead, a few frames are then counted in that step: a key frame that came
// after the next one lies more than kLateFrames numbers behind, yet is
// late, and one that came a step early waits for the stream (where a step
// twice the device's was learnt after two losses in turn, the key frame
// between the stream and the next one by that step shows the device's).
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
    // it, or where it came further ahead than kLateFrames, of a learnt
    // key-frame step, past the window); confirmed drops it too but leaves it
    // in Held(); held replaces it; late and ignored keep it. `last` is the
    // newest frame of the stream's numbering that came: the one before `at`,
    // unless the stream waits for a key frame and dropped newer ones; never
    // one older than at - 1.
    NumberingStep Step(uint32_t at, const VideoPacketId& packet) { return Step(at, packet, at - 1); }
    NumberingStep Step(uint32_t at, const VideoPacketId& packet, uint32_t last)
    {
        last_ = last;
        const NumberingStep step = Classify(at, packet);
        if (step != NumberingStep::held)
            videoSinceHeld_ = true;
        return step;
    }
    // The caller took a packet of the stream by a rule of its own, with no
    // Step (a key frame's first piece that starts a stream that waits for
    // one where the frames it dropped show its place), and the stream is at
    // frame `at` now: as a stream step, it drops what is held unless that
    // waits for the stream; a held piece of frame `at` (one that overtook
    // the first piece) waits there for the rest of its frame.
    void Took(uint32_t at)
    {
        heldNear_ = heldNear_ || held_.frame == at;
        if (holding_ && !Waits(at))
            holding_ = false;
        videoSinceHeld_ = true;
    }
    // The step key frames alone were seen to go by (See; 1: one by one).
    uint32_t KeyStep() const { return keyStep_; }
    // The packet a confirmed step moves the stream to (valid until the next Step).
    const VideoPacketId& Held() const { return held_; }
    bool Holding() const { return holding_; }
    // What is held may not go on (the caller found it spoilt).
    void Drop() { holding_ = false; }
    // A video packet came (NearAhead::wait: every one, before its Step or
    // any rule of the caller's). Key frames that come one after the other,
    // with none but their own pieces between, show the step a device that
    // numbers its key frames alone goes by: the largest common divisor of
    // the last two moves from one to the next (a lost key frame only
    // doubles one; one that turns back, or another frame between, shows no
    // move). A frame that is no key frame shows frames numbered one by one.
    void See(const VideoPacketId& packet)
    {
        if (!packet.key) {
            keyStep_ = 1;
            keyRun_ = false;
            keyMoves_ = 0;
            return;
        }
        // The rest of a key frame's pieces show nothing more (the common
        // case stays short enough to be inlined where every packet comes).
        if (!keyRun_ || packet.frame != keyLast_)
            SeeKeyFrame(packet);
    }

    // A new stream: nothing held, key frames numbered one by one.
    void Forget()
    {
        holding_ = false;
        keyStep_ = 1;
        keyRun_ = false;
        keyMoves_ = 0;
    }

private:
    // See: a key frame's piece, other than the next pieces of the key frame
    // seen last.
    void SeeKeyFrame(const VideoPacketId& packet)
    {
        if (packet.index != 0) {
            keyRun_ = false;
            keyMoves_ = 0;
            return;
        }
        const uint32_t move = packet.frame - keyLast_;
        if (!keyRun_ || move >= 0x80000000u) {
            keyMoves_ = 0;
        } else {
            keyMove_[1] = keyMove_[0];
            keyMove_[0] = move;
            keyMoves_ = keyMoves_ < 2 ? keyMoves_ + 1 : 2;
        }
        keyRun_ = true;
        keyLast_ = packet.frame;
        if (keyMoves_ == 2) {
            const uint32_t shown = std::gcd(keyMove_[0], keyMove_[1]);
            if (shown >= 2)
                keyStep_ = shown;
        }
    }
    NumberingStep Classify(uint32_t at, const VideoPacketId& packet)
    {
        if (holding_ && nearAhead_ == NearAhead::wait && Passed(at))
            holding_ = false;
        const uint32_t distance = packet.frame - at;
        if (distance <= ahead_ || NextKeyByStep(distance, packet)) {
            if (holding_ && Waits(at)) {
                if (!Follows(at, packet))
                    return NumberingStep::stream;
                return Confirm(packet);
            }
            holding_ = false;
            return NumberingStep::stream;
        }
        const uint32_t behind = at - packet.frame;
        if (Late(behind))
            return NumberingStep::late;
        if (holding_ && Follows(at, packet))
            return Confirm(packet);
        const bool needsKey =
            keyNeed_ == KeyNeed::always || (keyNeed_ == KeyNeed::behind && behind < 0x80000000u);
        if (needsKey && !packet.key)
            return NumberingStep::ignored;
        holding_ = true;
        videoSinceHeld_ = false;
        heldNear_ = Near(distance);
        held_ = packet;
        return NumberingStep::held;
    }
    // Up to kLateFrames of the learnt step behind the stream: a frame the
    // stream has passed, not a numbering that started again lower. Of key
    // frames numbered 10 apart, the one before the stream's last lies 11
    // behind the stream, and that is where it comes when it swapped places
    // with the next on the way; counted in numbers it would be a jump that
    // the next key frame a step on confirms, and it would go on behind a
    // newer frame. Half the range behind or more is ahead, whatever the step.
    bool Late(uint32_t behind) const
    {
        return behind >= 1 && behind < 0x80000000u && behind <= uint64_t(kLateFrames) * keyStep_;
    }
    // A few frames past the window, as many as are late behind.
    bool Near(uint32_t distance) const { return distance <= ahead_ + uint64_t(kLateFrames) * keyStep_; }
    // With NearAhead::wait, a key frame's first piece the learnt step past
    // the stream's last frame (at - 1) is the stream's next key frame.
    bool NextKeyByStep(uint32_t distance, const VideoPacketId& packet) const
    {
        return keyStep_ > 1 && packet.key && packet.index == 0 && distance + 1 == keyStep_;
    }
    // With NearAhead::wait, what is held a few frames ahead stops waiting
    // once the stream passed its frame.
    bool Passed(uint32_t at) const { return heldNear_ && held_.frame - at >= 0x80000000u; }
    // A held packet that came a few frames ahead of the stream, which has
    // neither reached nor passed it.
    bool Waits(uint32_t at) const
    {
        return nearAhead_ == NearAhead::wait && heldNear_ && Near(held_.frame - at);
    }
    NumberingStep Confirm(const VideoPacketId& packet)
    {
        if (const uint32_t step = KeyStepShown(packet); step >= 2)
            keyStep_ = step;
        holding_ = false;
        return NumberingStep::confirmed;
    }
    // The step a key frame's first piece shows past a held key frame's last
    // piece, or 0: the step key frames alone were seen to go by (whatever
    // came between: such a stream's key frames reorder among themselves),
    // or, with NearAhead::wait alone, as far again as the held frame lies
    // past the newest frame of the stream's numbering that came (Step's
    // last) now, only where no video packet came since the hold (frames
    // between two key frames show that they are not numbered by a step).
    // Where packets are put in order (NearAhead::jump), the next key frame
    // a learnt step on follows as the next frame does where frames are
    // numbered one by one: otherwise a key frame lost with its answers
    // would leave every key frame after it held, each in place of the one
    // before, and the stream stopped for good.
    uint32_t KeyStepShown(const VideoPacketId& packet) const
    {
        if (!packet.key || !held_.key || packet.index != 0 || held_.index + 1 != held_.count)
            return 0;
        const uint32_t gap = packet.frame - held_.frame;
        if (keyStep_ >= 2 && gap == keyStep_)
            return keyStep_;
        if (nearAhead_ != NearAhead::wait || videoSinceHeld_)
            return 0;
        return ConfirmingStep(gap, keyStep_, held_.frame - last_);
    }
    // With NearAhead::wait, the held frame is the one after the newest of the
    // stream's numbering that came, where the stream cannot take it (it is
    // not the stream's frame or the next): any other piece of it, in
    // whatever order its pieces come, is its own.
    bool HeldIsNext(uint32_t at) const
    {
        return nearAhead_ == NearAhead::wait && held_.frame == last_ + 1 && held_.frame - at > ahead_;
    }
    // The piece after the held one: the next index of its frame with the
    // same count, or piece 0 of the next frame after the held frame's last
    // (or a key frame's piece 0 a step on, KeyStepShown).
    bool Follows(uint32_t at, const VideoPacketId& packet) const
    {
        if (packet.frame == held_.frame)
            return packet.count == held_.count &&
                   (packet.index == held_.index + 1 || (packet.index != held_.index && HeldIsNext(at)));
        if (packet.index != 0 || held_.index + 1 != held_.count)
            return false;
        return packet.frame - held_.frame == 1 || KeyStepShown(packet) != 0;
    }

    uint32_t ahead_;
    KeyNeed keyNeed_;
    NearAhead nearAhead_;
    bool holding_ = false;
    bool videoSinceHeld_ = false;  // a video packet that was not held came since the held one
    bool heldNear_ = false;        // it was held a few frames ahead of the stream
    VideoPacketId held_;
    uint32_t keyStep_ = 1;  // See learns it
    bool keyRun_ = false;   // See: the last key frame's first piece, with none but its own pieces since
    uint32_t keyLast_ = 0;
    uint32_t keyMove_[2] = {};  // the last moves from key frame to key frame, newest first
    uint32_t keyMoves_ = 0;
    uint32_t last_ = 0;  // Step's last
};

}  // namespace devlink
