#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "netclient/Reorder.h"
#include "netclient/SoundNumbering.h"

namespace devlink {

// The sound of a center-mode preview put back in order. Payloads wait in a
// list sorted by number and piece index and go on in number order by the
// sound numbering rule (SoundNumbering.h), each as soon as nothing of the
// device's can come before it: the stream's next payload (a whole one: its
// pieces 0 to its count - 1; the last piece's payload goes on) at once, one
// that came ahead of it once the gap before it is filled or given up.
// Reordering alone loses nothing: once the device's payloads showed its
// step, a step is learnt only from payloads handed on one right after the
// other as they came, which numbers that came late never are.
//
// Another sender's payload ahead of the stream waits in the list as any
// early one does. So that it does not go on in place of the device's own
// payload of its number, one that came early goes on, once the stream
// reaches it, only where the device's numbering vouches for it: the payload
// put in order right before or after it follows it by the step (a run), or
// the two swapped places on the way (each lies a step from the other), a
// copy of it with its bytes comes, or two payloads past it come meanwhile.
// Of two copies of a number with other bytes, the second is the device's,
// and goes on instead, where the numbering vouches for it and not for the
// first: it came right behind its predecessor, or as the next of a stream
// whose last payload went on as it came; elsewhere the first stays. What no
// rule can tell: another sender's payload that lands on the number of one
// of the device's that never came, came only after it, or came before the
// one before it, comes where the device's own would, and goes on; of two of
// the device's that share a number (its numbering started again lower, and
// the old one came late), the one that comes where the numbering vouches
// for it goes on; and another sender whose payloads come one for one with
// the device's is a numbering as good as the device's (where two of its
// come in a row, the stream follows it until two of the device's do).
//
// A gap is given up (what waited behind it goes on, a first frame that
// lacks a piece goes) once more than 50 payloads wait, once the oldest of
// those waiting came more than stallMs ago (on time alone: at a pause or a
// stream's end nothing else gives it up), or when a jump is confirmed: one
// more than audioAheadFrames steps ahead or more than kLateFrames steps
// behind moves the sound only where the payload right after it follows it
// by the step, and what waited of the old numbering goes on first. Steps
// above maxAudioStep are not learnt: such sound goes on only at confirmed
// jumps and when its gaps are given up. Pure: every decision takes `now`;
// runs on the channel's receive thread.
class SoundReorder {
public:
    // `sink` is not owned and must outlive this.
    SoundReorder(IReorderSink& sink, const ReorderLimits& limits);

    // One sound packet's head words and payload, arrived at `now`.
    void OnPacket(uint32_t frame, uint32_t index, uint32_t count, const uint8_t* payload, size_t size,
                  uint32_t now);
    // Gives up each gap in front of payloads the oldest of which waited
    // more than stallMs.
    void Pace(uint32_t now);
    // When Pace next has a gap to give up: false while nothing waits.
    bool GiveUpAt(uint32_t& at) const;
    // The first number that may come next.
    uint32_t NextFrame() const { return numbering_.Last() + 1; }

private:
    struct Payload {
        uint32_t frame = 0;
        uint32_t index = 0;
        uint32_t count = 0;
        uint32_t stamp = 0;   // arrival
        uint32_t serial = 0;  // arrival, counted by the numbering (SoundArrival)
        bool confirmed = false;
        std::vector<uint8_t> bytes;
    };

    std::vector<Payload>::iterator LowerBound(uint32_t frame, uint32_t index);
    std::vector<Payload>::iterator Find(uint32_t frame, uint32_t index);
    bool CopyOfWaiting(uint32_t frame, uint32_t index, const uint8_t* payload, size_t size);
    bool ConfirmsHeld(const Payload& in) const;
    void ConfirmJump(Payload&& in);
    void Place(Payload&& in, bool inPlace);
    bool SecondCopy(Payload& in, bool inPlace);
    bool VouchForPrevious(uint32_t frame);
    void CountPastDueHead(uint32_t frame);
    void ConfirmRunAtHead();
    void Deliver();
    void Walk();
    size_t WholeAt(size_t first) const;
    void GiveUpGap(bool dropIncomplete);
    void DropHeadFrame();
    uint32_t OldestStamp() const;
    std::vector<uint8_t> Buffer(const uint8_t* payload, size_t size);
    void Recycle(std::vector<uint8_t>&& bytes);

    IReorderSink& sink_;
    uint32_t stallMs_;
    size_t maxWaiting_;
    SoundNumbering numbering_;
    std::vector<Payload> waiting_;  // sorted by number, then piece index
    // The buffers of payloads that left, kept for those that come (at most
    // maxWaiting_): a stream behind a gap hands on its waiting payloads
    // together, and as many come after them.
    std::vector<std::vector<uint8_t>> spare_;
    mutable bool oldestKnown_ = false;  // oldest_ is the oldest arrival waiting
    mutable uint32_t oldest_ = 0;
    bool holding_ = false;  // a jump, until the payload right after it confirms it
    Payload held_;
    // The last payload put in order.
    bool placed_ = false;
    uint32_t placedFrame_ = 0;
    uint32_t placedSerial_ = 0;
    uint32_t arrived_ = 0;  // the arrival being placed (0: none)
    bool live_ = false;     // the last payload handed on went on as it came
    // Payloads past the first waiting one that came since the stream
    // reached it unvouched for.
    uint32_t dueFrame_ = 0;
    uint32_t dueArrivals_ = 0;
};

}  // namespace devlink
