#pragma once

#include <cstdint>

#include "netclient/FrameNumbering.h"

// How center mode's video follows the device's frame numbering where it
// jumps or starts again. Every packet it sees is the device's, or a forgery
// of the device's address and port (StreamSource.h). The stream's window is
// its frame and the skipFrames after it (frames whose pieces may still
// come or be asked for again); a packet up to kLateFrames behind is late.
// - A jump (any packet further ahead, a key frame's piece further behind)
//   is held, and moves the stream only where the next video packet follows
//   it (FrameNumbering.h): the device's numbering jumped or started again.
// - A numbering that started again lower shows itself as a packet with
//   another count or other bytes than the piece of a frame of its number
//   that waits to be handed on (the caller compares; StartedAgain): the
//   frames of the numbering before that came go on, and those the new
//   numbering sends again, from that one up to the newest that came, are
//   late (SentAgain) and not asked for (the device would answer with the
//   new numbering's). A numbering that starts again
//   lower while frames of the one before wait so loses its frames up to the
//   old number.
// - After the stream moved back to a numbering that started again further
//   lower, packets of the numbering before (up to kLateFrames either side
//   of the newest frame it had) are late while the stream is below them:
//   they were on their way, and would otherwise take the stream back; and
//   of the frames it passes again, those near that newest are not asked
//   for, and a jump ahead does not go on at one of them (MovedBack, AskFor,
//   PassedBefore).
// Frame numbers wrap at 32 bits. Pure: no I/O, no time, no allocation.

namespace devlink {

class CenterNumbering {
public:
    enum class Verdict {
        stream,  // of the stream's window: it goes in
        late,    // behind, sent again, or of the numbering before a move back: ignored
        held,    // a jump: held until the next packet confirms it (replacing one held before)
        jumped,  // it follows the held packet: the stream moves to Held(), then takes this one
    };

    explicit CenterNumbering(uint32_t skipFrames)
        : numbering_(skipFrames, KeyNeed::behind), skipFrames_(skipFrames)
    {
    }

    // What a video packet is while the stream is at frame `current`.
    Verdict Step(uint32_t current, const VideoPacketId& packet)
    {
        numbering_.See(packet);
        if (sentAgain_ || before_ || passed_) {
            Passed(current);
            if (SentAgain(packet.frame) || Before(current, packet.frame))
                return Verdict::late;
        }
        switch (numbering_.Step(current, packet)) {
        case NumberingStep::stream: return Verdict::stream;
        case NumberingStep::late:
        case NumberingStep::ignored: return Verdict::late;
        case NumberingStep::held: return Verdict::held;
        case NumberingStep::confirmed: break;
        }
        return Verdict::jumped;
    }
    // The step a device that numbers its key frames alone goes by (1: frames
    // are numbered one by one), as FrameNumbering::See learns it.
    uint32_t KeyStep() const { return numbering_.KeyStep(); }
    // The packet a jump moves the stream to (valid until the next Step).
    const VideoPacketId& Held() const { return numbering_.Held(); }
    // What is held may not go on (the stream moved by another rule).
    void DropHeld() { numbering_.Drop(); }

    // A packet of `frame` announced another count or carried other bytes
    // than the piece of a frame of that number that waits to be handed on:
    // the device's numbering started again at or below it, and sends again
    // what the numbering before sent from there up to `newest`, the newest
    // frame of the numbering before that came (a window that grows where it
    // is on already). Frames below it that the new numbering sent came
    // first (they would have shown it), and a request for one is answered
    // with the numbering before's. The first frame of the window.
    uint32_t StartedAgain(uint32_t frame, uint32_t newest)
    {
        const uint32_t to = FrameBefore(newest, frame) ? frame : newest;
        if (!sentAgain_ || FrameBefore(frame, sentFrom_))
            sentFrom_ = frame;
        if (!sentAgain_ || FrameBefore(sentTo_, to))
            sentTo_ = to;
        sentAgain_ = true;
        return sentFrom_;
    }
    // Whether `frame` is one of the numbering before that the numbering
    // that started again sends again: late, and not asked for.
    bool SentAgain(uint32_t frame) const
    {
        return sentAgain_ && !FrameBefore(frame, sentFrom_) && !FrameBefore(sentTo_, frame);
    }

    // The stream moved back (a confirmed jump) to `to` from a numbering whose
    // newest frame was `newest`. Of the frames it passes again, those near
    // that newest (its window and the late frames behind it) are the ones
    // of the numbering before that copies and answers can still bring.
    void MovedBack(uint32_t to, uint32_t newest)
    {
        before_ = true;
        beforeFrom_ = newest - kLateFrames;
        beforeTo_ = newest + kLateFrames;
        passed_ = true;
        const uint32_t near = newest - skipFrames_ - kLateFrames;
        passedFrom_ = FrameBefore(to, near) ? near : to;
        passedTo_ = newest;
    }
    // Whether `frame` is one near the newest the stream had before it moved
    // back, which it has not reached since.
    bool PassedBefore(uint32_t frame) const
    {
        return passed_ && FrameBefore(passedFrom_, frame) && !FrameBefore(passedTo_, frame);
    }
    // Whether a missing packet of `frame` may be asked for: not one that a
    // numbering that started again sends again, nor, until the stream
    // passes them, one near the newest frame the stream had before it moved
    // back (the device would answer with the frames it sent before).
    bool AskFor(uint32_t frame) const { return !SentAgain(frame) && !PassedBefore(frame); }

    // The stream jumped ahead: nothing is held. The windows of a
    // numbering that started again or moved back end only as the stream
    // passes them: a stream that found no key frame to go on at may
    // synchronise below them again, and the frames it passed stay not
    // asked for (answers would bring frames behind those it handed on).
    void JumpedAhead() { numbering_.Drop(); }
    // A new stream, or a stream that moved for good: nothing held, no
    // window of a numbering before.
    void Forget()
    {
        numbering_.Drop();
        sentAgain_ = false;
        before_ = false;
        passed_ = false;
    }

private:
    // Windows the stream passed end: the frames sent again once the stream
    // passed the newest of them by its window (packets of them may still be
    // on their way), the numbering before a move back once the stream
    // reached it (its frames are the new numbering's then).
    void Passed(uint32_t current)
    {
        if (sentAgain_ && current - sentTo_ - 1 < 0x80000000u && current - sentTo_ > skipFrames_)
            sentAgain_ = false;
        if (before_ && !FrameBefore(current, beforeFrom_))
            before_ = false;
        if (passed_ && FrameBefore(passedTo_, current))
            passed_ = false;
    }
    bool Before(uint32_t current, uint32_t frame) const
    {
        return before_ && FrameBefore(current, beforeFrom_) && !FrameBefore(frame, beforeFrom_) &&
               !FrameBefore(beforeTo_, frame);
    }

    FrameNumbering numbering_;
    uint32_t skipFrames_;
    bool sentAgain_ = false;  // frames a numbering that started again sends again
    uint32_t sentFrom_ = 0;
    uint32_t sentTo_ = 0;
    bool before_ = false;  // the numbering before a move back
    uint32_t beforeFrom_ = 0;
    uint32_t beforeTo_ = 0;
    bool passed_ = false;  // the frames a move back passed
    uint32_t passedFrom_ = 0;
    uint32_t passedTo_ = 0;
};

}  // namespace devlink
