#pragma once

#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "netclient/FrameNumbering.h"

// Which sound payloads of a live stream belong to its numbering, and the
// step the device numbers them by: the one rule of every transport whose
// datagrams may come twice, out of order, never, or from another sender on
// the device's address (UDP and multicast, which hand payloads on as they
// come, and center mode, which puts them in order first). What each may
// wait for differs; what belongs to the stream does not.
//
// The head's frame word numbers the payloads by a steady step, one by one
// unless the device's own payloads show another. A move counts only
// between two payloads the stream took (handed on, or put in order to go
// on) that came one right after the other, with no other payload between:
// a stray's move never counts, nor one across a reordered or lost payload.
// A step other than one is taken where the last three such moves share a
// divisor above the step, or the last two before any move showed the step
// itself, and the last kLateFrames payloads taken or put in order all lie
// whole steps apart (a one-by-one numbering shows that only where losses
// or reordering left none of the numbers between): at a stream's start a
// device numbering by 2 goes on at its third payload, and where the
// network lost or reordered the very first payloads so that they look like
// that (1, 3, 5 before 2 and 4), the numbers between come too late. A
// payload near the last one taken at a number between two steps gives the
// step up at once, for the divisor it shows. Numbers wrap at 32 bits.
//
// An arrival is the stream's next (the last taken plus the step), a copy of
// one taken lately, late (up to kLateFrames steps behind the last taken),
// ahead (up to `window` steps past the next: early, or behind a loss), or a
// jump (anywhere else: a stray, or the device's numbering that jumped or
// started again). A jump goes on only where the payload that came right
// after it, with no other between, follows it by the step (Follows); one
// ahead, where nothing but copies and late ones came between. Where a
// payload ahead may go on before the gap in front of it is filled, it takes
// the payload that came right after it to show that the numbering went on
// past it (Repeats, Passes). Pure: no I/O, no time, no allocation.

namespace devlink {

enum class SoundPlace { next, copy, late, ahead, jump };

// Where an arrival lies, and its place in the order of arrivals: two
// payloads came one right after the other where their serials differ by 1,
// and with nothing between but copies and late ones (the device's own,
// mostly, as late packets are to a frame numbering) where their onward
// serials do.
struct SoundArrival {
    uint32_t serial;
    uint32_t onward;
    SoundPlace place;
};

class SoundNumbering {
public:
    // window: steps past the next payload that are ahead rather than a
    // jump; maxStep: the largest step taken.
    SoundNumbering(uint32_t window, uint32_t maxStep) : window_(window), maxStep_(maxStep) {}

    // A new stream: nothing taken, numbered one by one.
    void Forget()
    {
        started_ = false;
        saw_ = false;
        counted_ = false;
        took_ = false;
        step_ = 1;
        steady_ = false;
        moves_ = 0;
        seenCount_ = 0;
        recentCount_ = 0;
    }

    // Where a payload numbered `number` lies; the first of a stream is its
    // next. A number near the last taken between two steps first gives the
    // step up for the one it shows.
    SoundArrival Arrive(uint32_t number)
    {
        const uint32_t serial = ++serial_;
        if (started_ && TakenLately(number))
            return {serial, onward_, SoundPlace::copy};
        if (!started_) {
            started_ = true;
            last_ = number - step_;
            return {serial, ++onward_, SoundPlace::next};
        }
        GiveUpStepFor(number);
        const uint32_t ahead = number - last_;
        if (ahead != step_ && last_ - number <= uint64_t(kLateFrames) * step_)
            return {serial, onward_, SoundPlace::late};
        const uint32_t onward = ++onward_;
        if (ahead == step_)
            return {serial, onward, SoundPlace::next};
        if (ahead < 0x80000000u && ahead <= uint64_t(window_ + 1) * step_)
            return {serial, onward, SoundPlace::ahead};
        return {serial, onward, SoundPlace::jump};
    }

    // The stream took the payload numbered `number` (arrived as `serial`):
    // it is the last now, and its move counts where the one taken before it
    // came right before it.
    void Take(uint32_t number, uint32_t serial)
    {
        if (took_ && serial == tookSerial_ + 1)
            Count(number - tookNumber_, serial);
        took_ = true;
        tookNumber_ = number;
        tookSerial_ = serial;
        Seen(number);
        last_ = number;
        recent_[recentAt_] = number;
        recentAt_ = (recentAt_ + 1) % kLateFrames;
        recentCount_ = recentCount_ < kLateFrames ? recentCount_ + 1 : kLateFrames;
    }

    // A payload put in order to go on later (center mode) before the
    // device showed its step: its move from the one put in order right
    // before it counts, so that a numbering by 2 shows its step before its
    // payloads can go on. Once the step is steady, only payloads taken
    // count: numbers that came late are never taken right after the one
    // before them, so reordering teaches no step.
    void Saw(uint32_t number, uint32_t serial)
    {
        if (!steady_ && saw_ && serial == sawSerial_ + 1)
            Count(number - sawNumber_, serial);
        Seen(number);
        saw_ = true;
        sawNumber_ = number;
        sawSerial_ = serial;
    }

    // The stream goes on at `number` (a gap before it given up, a jump
    // confirmed): the payload numbered `number` is its next.
    void SkipTo(uint32_t number) { last_ = number - step_; }

    // Whether the payload `number` (arrived as `serial`) came right after a
    // held one (`held`, arrived as `heldSerial`) and follows it by the step:
    // the two are a run of one numbering. Onward serials let copies and late
    // ones come between; a jump takes serials, so that another sender's
    // payloads cannot confirm each other across the device's own, whatever
    // the device's look like (one of a numbering that started again lower
    // carries the number of one taken).
    bool Follows(uint32_t held, uint32_t heldSerial, uint32_t number, uint32_t serial) const
    {
        return serial == heldSerial + 1 && number - held == step_;
    }
    // Whether it came right after it as far past it as
    // the held one lies past the last taken: two moves by one step, which a
    // numbering of that step shows (or the loss of every other payload).
    bool Repeats(uint32_t held, uint32_t heldSerial, uint32_t number, uint32_t serial) const
    {
        const uint32_t gap = number - held;
        return serial == heldSerial + 1 && gap >= 2 && gap < 0x80000000u && gap == held - last_;
    }
    // Whether it came right after it and lies past it: up to the window,
    // where the held one lies within it, or as Repeats says. The numbering
    // went on past the held one, whatever came before it.
    bool Passes(uint32_t held, uint32_t heldSerial, uint32_t number, uint32_t serial) const
    {
        const uint64_t window = uint64_t(window_ + 1) * step_;
        const uint32_t gap = number - held;
        return serial == heldSerial + 1 && gap != 0 && gap < 0x80000000u &&
               ((held - last_ <= window && gap <= window) || gap == held - last_);
    }

    // Whether a payload numbered `number` may go on next: past the last
    // taken by at most the step.
    bool Due(uint32_t number) const { return number - last_ - 1 < step_; }

    uint32_t Last() const { return last_; }
    uint32_t Step() const { return step_; }
    // A move of the device's own showed the step itself: a larger move is a
    // loss, not another step, until three moves in a row show one.
    bool Steady() const { return steady_; }

private:
    bool TakenLately(uint32_t number) const
    {
        for (uint32_t i = 0; i < recentCount_; ++i) {
            if (recent_[i] == number)
                return true;
        }
        return false;
    }
    void GiveUpStepFor(uint32_t number)
    {
        const uint32_t distance = uint32_t(std::abs(int64_t(int32_t(number - last_))));
        if (distance % step_ == 0 || distance > uint64_t(kLateFrames) * step_)
            return;
        step_ = std::gcd(step_, distance);
        steady_ = false;
    }
    void Seen(uint32_t number)
    {
        seen_[seenAt_] = number;
        seenAt_ = (seenAt_ + 1) % kLateFrames;
        seenCount_ = seenCount_ < kLateFrames ? seenCount_ + 1 : kLateFrames;
    }
    // Whether every number seen lately lies a whole number of `step`s from
    // the others: a number between shows a smaller step.
    bool SeenBy(uint32_t step) const
    {
        for (uint32_t i = 1; i < seenCount_; ++i) {
            if ((seen_[i] - seen_[0]) % step != 0)
                return false;
        }
        return true;
    }
    // A move counts once, by the arrival it ends at.
    void Count(uint32_t move, uint32_t serial)
    {
        if (move == 0 || move >= 0x80000000u || (counted_ && serial - countedSerial_ - 1 >= 0x80000000u))
            return;
        counted_ = true;
        countedSerial_ = serial;
        moveAt_[2] = moveAt_[1];
        moveAt_[1] = moveAt_[0];
        moveAt_[0] = move;
        moves_ = moves_ < 3 ? moves_ + 1 : 3;
        if (move % step_ != 0) {
            step_ = std::gcd(step_, move);
            steady_ = move == step_;
            return;
        }
        if (move == step_) {
            steady_ = true;
            return;
        }
        const uint32_t need = steady_ ? 3 : 2;
        if (moves_ < need)
            return;
        uint32_t shown = std::gcd(moveAt_[0], moveAt_[1]);
        if (need == 3)
            shown = std::gcd(shown, moveAt_[2]);
        if (shown > step_ && shown <= maxStep_ && SeenBy(shown)) {
            step_ = shown;
            steady_ = moveAt_[0] == shown;
        }
    }

    uint32_t window_;
    uint32_t maxStep_;
    bool started_ = false;
    uint32_t last_ = 0;  // the last payload taken (before the first: the first arrival less the step)
    uint32_t step_ = 1;
    bool steady_ = false;
    uint32_t serial_ = 0;  // arrivals counted
    uint32_t onward_ = 0;  // arrivals but copies and late ones
    bool saw_ = false;     // the payload put in order last, and its arrival
    uint32_t sawNumber_ = 0;
    uint32_t sawSerial_ = 0;
    bool counted_ = false;  // the arrival the last move counted ended at
    uint32_t countedSerial_ = 0;
    bool took_ = false;  // the payload taken last, and its arrival
    uint32_t tookNumber_ = 0;
    uint32_t tookSerial_ = 0;
    uint32_t moveAt_[3] = {};  // the last moves counted, newest first
    uint32_t moves_ = 0;
    uint32_t seen_[kLateFrames] = {};  // the numbers of the last payloads taken or put in order (a ring)
    uint32_t seenCount_ = 0;
    uint32_t seenAt_ = 0;
    uint32_t recent_[kLateFrames] = {};  // the numbers of the last payloads taken (a ring)
    uint32_t recentCount_ = 0;
    uint32_t recentAt_ = 0;
};

}  // namespace devlink
