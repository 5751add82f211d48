#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "netclient/Reorder.h"
#include "netclient/SoundNumbering.h"

namespace devlink {

// The sound of a center-mode preview put back in order. Payloads wait in a
// list sorted by number and piece index and go on in number order by the
// sound numbering rule (SoundNumbering.h): the stream's next payload (a
// whole one: its pieces 0 to its count - 1; the last piece's payload goes
// on) as soon as it is whole, one that came ahead of it once the gap before
// it is filled or given up. Reordering alone loses nothing, and a step the
// device changes loses nothing either: payloads wait until the numbering
// learnt the new step. A second copy of a waiting piece with its bytes is
// dropped; one with other bytes shows the device's numbering that started
// again on a number still waiting: what waits from that number on is of
// the numbering before, and goes, and the new numbering goes on from there.
//
// A gap is given up (what waited behind it goes on, a first frame that
// lacks a piece goes) once more than audioGapWaiting payloads wait, once
// the oldest of those waiting came more than stallMs ago (on time alone: at
// a pause or a stream's end nothing else gives it up), or when a jump is
// confirmed: one more than audioAheadFrames steps ahead or more than
// kLateFrames steps behind moves the sound only where the payload right
// after it follows it, and what waited of the old numbering goes on first.
// Steps above maxAudioStep are not learnt: such sound goes on only at
// confirmed jumps and when its gaps are given up. Pure: every decision takes
// `now`; runs on the channel's receive thread.
class SoundReorder {
public:
    // `sink` is not owned and must outlive this.
    SoundReorder(IReorderSink& sink, const ReorderLimits& limits);

    // One sound packet's head words and payload, arrived at `now`.
    void OnPacket(uint32_t frame, uint32_t index, uint32_t count, const uint8_t* payload, size_t size,
                  uint32_t now);
    // Gives up each gap in front of payloads the oldest of which waited
    // more than stallMs. Called on every packet of a stream: with nothing
    // waiting it does nothing, out of a call.
    void Pace(uint32_t now)
    {
        if (!waiting_.empty())
            GiveUpStale(now);
    }
    // When Pace next has a gap to give up: false while nothing waits.
    bool GiveUpAt(uint32_t& at) const;
    // The first number that may come next.
    uint32_t NextFrame() const { return numbering_.Last() + 1; }

private:
    void GiveUpStale(uint32_t now);
    struct Payload {
        uint32_t frame = 0;
        uint32_t index = 0;
        uint32_t count = 0;
        uint32_t stamp = 0;  // arrival
        std::vector<uint8_t> bytes;
    };

    std::vector<Payload>::iterator LowerBound(uint32_t frame, uint32_t index);
    bool CopyOfWaiting(uint32_t frame, uint32_t index, const uint8_t* payload, size_t size);
    bool ConfirmsHeld(const Payload& in) const;
    void ConfirmJump(Payload&& in);
    void Place(Payload&& in);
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
    size_t gapWaiting_;
    size_t maxWaiting_;
    SoundNumbering numbering_;
    std::vector<Payload> waiting_;  // sorted by number, then piece index
    // The buffers of payloads that left, kept for those that come (at most
    // maxWaiting_): a stream behind a gap hands on its waiting payloads
    // together, and as many come after them.
    std::vector<std::vector<uint8_t>> spare_;
    mutable bool oldestKnown_ = false;  // oldest_ is the oldest arrival waiting
    mutable uint32_t oldest_ = 0;
    // A jump, until the payload right after it confirms it.
    bool holding_ = false;
    bool heldLast_ = false;  // the last payload that came is the held one
    Payload held_;
};

}  // namespace devlink
