#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "netclient/FrameNumbering.h"

// Which sound payloads of a live stream belong to its numbering, and the
// step the device numbers them by: the one rule of every transport whose
// datagrams may come twice, out of order or never (UDP and multicast, which
// hand payloads on as they come with at most one held back, and center
// mode, which puts them in order first). Every payload it sees is the
// device's, or a forgery of the device's address and port: datagrams of
// other ports never reach it (StreamSource.h).
//
// The head's frame word numbers the payloads by a steady step, one by one
// until the device's payloads show another. The numbers of the payloads
// that came (copies aside) show it: a loss only doubles a distance between
// two and reordering only turns one round, so the step is the largest
// common divisor of the distances among the last kLateFrames that came,
// taken once it is above the step (and at most maxStep) and at least four
// came. A payload near the last taken at a number between two steps gives
// the step up at once for the divisor it shows. So a device numbering by 2
// goes on by 2 from its fourth payload whatever was lost, a step the device
// changes is learnt again once kLateFrames payloads came by it, a jump only
// keeps a larger step from being taken for as long, and a one-by-one
// numbering takes a larger step only where every payload between was lost
// over kLateFrames payloads (and gives it up again at the next one
// between). Numbers wrap at 32 bits.
//
// An arrival is the stream's next (the last taken plus the step), a copy of
// one taken lately, late (up to kLateFrames steps behind the last taken),
// ahead (up to `window` steps past the next: early, or behind a loss), or a
// jump (anywhere else: the device's numbering jumped or started again, or
// a forgery). A jump goes on only where the payload right after it follows
// it (Follows): by the step, or as far again as it lies past the last taken
// (a numbering by that step). Pure: no I/O, no time, no allocation.

namespace devlink {

enum class SoundPlace { next, copy, late, ahead, jump };

// What goes on of a payload that came, over a transport that hands sound on
// as it comes with one payload held back (AsItComes): up to two payloads,
// in order, each the held one or the one that came; and whether the one
// that came is held now (after those went on, in place of the held one).
struct SoundMove {
    enum Item : uint8_t { none, held, arrived };
    Item first = none, second = none;
    bool hold = false;
};

class SoundNumbering {
public:
    // window: steps past the next payload that are ahead rather than a
    // jump; maxStep: the largest step taken; verify: the arrivals (at most
    // kLateFrames) that must lie whole steps apart for a larger step.
    SoundNumbering(uint32_t window, uint32_t maxStep, uint32_t verify = 4)
        : window_(window), maxStep_(maxStep), verify_(verify)
    {
    }

    // A new stream: nothing taken, nothing held, numbered one by one.
    void Forget()
    {
        started_ = false;
        holding_ = false;
        step_ = 1;
        cameCount_ = 0;
        run_ = 0;
        stepShown_ = false;
        recentCount_ = 0;
    }

    // Where a payload numbered `number` lies; the first of a stream is its
    // next. Learns the step from the move since the arrival before.
    SoundPlace Arrive(uint32_t number)
    {
        if (started_ && TakenLately(number))
            return SoundPlace::copy;
        if (!started_) {
            started_ = true;
            last_ = number - step_;
            front_ = last_;
        }
        GiveUpStepFor(number);
        Learn(number);
        const SoundPlace place = PlaceOf(number);
        if ((place == SoundPlace::next || place == SoundPlace::ahead) && FrameBefore(front_, number))
            front_ = number;
        return place;
    }

    // The stream took the payload numbered `number`: it is the last now.
    void Take(uint32_t number)
    {
        if (!started_ || FrameBefore(front_, number))
            front_ = number;
        started_ = true;
        last_ = number;
        recent_[recentAt_] = number;
        recentAt_ = (recentAt_ + 1) % kLateFrames;
        recentCount_ = recentCount_ < kLateFrames ? recentCount_ + 1 : kLateFrames;
    }

    // The stream goes on at `number` (a gap before it given up, a jump
    // confirmed): the payload numbered `number` is its next.
    void SkipTo(uint32_t number)
    {
        last_ = number - step_;
        if (FrameBefore(front_, last_))
            front_ = last_;
    }

    // Whether the payload `number` that came right after a held one `held`
    // goes on from it: by the step, or as far again as the held one lies
    // past the last taken (a numbering by that step, or every other
    // payload lost). A move of half the range or more goes back, not on.
    bool Follows(uint32_t held, uint32_t number) const
    {
        const uint32_t gap = number - held;
        return gap == step_ || (gap >= 2 && gap < 0x80000000u && gap == held - last_);
    }

    // Whether a payload numbered `number` may go on next: past the last
    // taken by at most the step.
    bool Due(uint32_t number) const { return number - last_ - 1 < step_; }

    // Over a transport that hands sound on as it comes: what goes on of the
    // payload numbered `number` and the one held back. The stream's next
    // goes on at once; a copy, or one up to kLateFrames steps behind, never.
    // Any other is held (in place of the one held before) and goes on with
    // the payload right after it where that one follows it; right behind
    // the stream's next where the two swapped places on the way (it was held
    // two steps past the last); first where it is the stream's next and the
    // payload that came does not follow it. A held payload the stream
    // passes, or one further than kLateFrames steps off once the stream
    // moved, is dropped. So reordering of two neighbours and loss cost
    // nothing, a lone payload off the numbering never goes on, and a
    // numbering that jumped goes on at its second payload.
    SoundMove AsItComes(uint32_t number)
    {
        SoundMove move;
        if (holding_ && started_ && number == held_)
            return move;
        const SoundPlace place = Arrive(number);
        if (place == SoundPlace::copy || place == SoundPlace::late)
            return move;
        if (holding_ && Follows(held_, number)) {
            holding_ = false;
            Take(held_);
            Take(number);
            move.first = SoundMove::held;
            move.second = SoundMove::arrived;
            return move;
        }
        if (number == last_ + step_) {
            Take(number);
            move.first = SoundMove::arrived;
            if (!holding_)
                return move;
            const uint32_t ahead = held_ - last_;
            if (ahead == step_ && heldFrom_ == 2 * uint64_t(step_)) {
                holding_ = false;
                Take(held_);
                move.second = SoundMove::held;
            } else if (ahead - 1 >= uint64_t(kLateFrames) * step_) {
                holding_ = false;
            }
            return move;
        }
        if (holding_ && (held_ == last_ + step_ || (heldAhead_ && Beyond(held_, number)))) {
            Take(held_);
            move.first = SoundMove::held;
            if (number == last_ + step_) {
                holding_ = false;
                Take(number);
                move.second = SoundMove::arrived;
                return move;
            }
        }
        holding_ = true;
        held_ = number;
        heldFrom_ = number - last_;
        heldAhead_ = place == SoundPlace::ahead;
        move.hold = true;
        return move;
    }

    uint32_t Last() const { return last_; }
    uint32_t Step() const { return step_; }

private:
    // Whether `number` lies past `held` within the window.
    bool Beyond(uint32_t held, uint32_t number) const
    {
        const uint32_t past = number - held;
        return past != 0 && past <= uint64_t(window_ + 1) * step_;
    }
    // Ahead: up to window steps past the next, among the payloads of the
    // numbering that came past the last taken (those that wait behind a
    // gap), or up to window steps past the newest of them.
    SoundPlace PlaceOf(uint32_t number) const
    {
        const uint32_t ahead = number - last_;
        if (ahead != step_ && last_ - number <= uint64_t(kLateFrames) * step_)
            return SoundPlace::late;
        if (ahead == step_)
            return SoundPlace::next;
        const uint64_t window = uint64_t(window_ + 1) * step_;
        const uint32_t past = number - front_;
        if (ahead < 0x80000000u && (ahead <= window || past >= 0x80000000u || past <= window))
            return SoundPlace::ahead;
        return SoundPlace::jump;
    }
    bool TakenLately(uint32_t number) const
    {
        // Every slot is compared, with no way out early: a few vector steps.
        uint32_t found = 0;
        for (uint32_t i = 0; i < kLateFrames; ++i)
            found |= uint32_t(recent_[i] == number) & uint32_t(i < recentCount_);
        return found != 0;
    }
    // A payload near the last taken at a number between two steps shows a
    // smaller one.
    void GiveUpStepFor(uint32_t number)
    {
        const uint32_t distance = uint32_t(std::abs(int64_t(int32_t(number - last_))));
        if (distance % step_ == 0 || distance > uint64_t(kLateFrames) * step_)
            return;
        step_ = std::gcd(step_, distance);
        stepShown_ = false;
    }
    // The step is the largest common divisor of the last three moves on
    // from arrival to arrival since the numbering last turned back (the
    // last two, until a move showed the step itself: at a stream's start),
    // taken where each of the last `verify` arrivals lies whole steps from
    // the newest (a number between shows that the moves skipped payloads
    // that came, or come late).
    void Learn(uint32_t number)
    {
        const uint32_t previous = came_[(cameAt_ + kLateFrames - 1) % kLateFrames];
        const bool on = cameCount_ != 0 && !FrameBefore(number, previous);
        run_ = on ? run_ + 1 : 1;
        if (on && number - previous == step_)
            stepShown_ = true;
        came_[cameAt_] = number;
        cameAt_ = (cameAt_ + 1) % kLateFrames;
        cameCount_ = cameCount_ < kLateFrames ? cameCount_ + 1 : kLateFrames;
        const uint32_t moves = stepShown_ ? 3 : 2;
        // A move of the step itself keeps every common divisor at or below it.
        if (run_ <= moves || (on && number - previous == step_))
            return;
        uint32_t shown = 0;
        for (uint32_t i = 2; i <= moves + 1; ++i)
            shown = std::gcd(shown, number - came_[(cameAt_ + kLateFrames - i) % kLateFrames]);
        if (shown <= step_ || shown > maxStep_)
            return;
        const uint32_t verify = std::min(verify_, cameCount_);
        for (uint32_t i = 2; i <= verify; ++i) {
            if ((number - came_[(cameAt_ + kLateFrames - i) % kLateFrames]) % shown != 0)
                return;
        }
        step_ = shown;
        stepShown_ = false;
    }

    uint32_t window_;
    uint32_t maxStep_;
    uint32_t verify_;
    bool started_ = false;
    uint32_t last_ = 0;   // the last payload taken (before the first: the first arrival less the step)
    uint32_t front_ = 0;  // the newest of the numbering that came: the last taken, or one ahead
    uint32_t step_ = 1;
    bool holding_ = false;  // AsItComes: a payload held back, how far past the last it came, and whether
                            // within the window
    uint32_t held_ = 0;
    uint64_t heldFrom_ = 0;
    bool heldAhead_ = false;
    uint32_t came_[kLateFrames] = {};  // the last arrivals, copies aside (a ring)
    uint32_t cameCount_ = 0;
    uint32_t cameAt_ = 0;
    uint32_t run_ = 0;                   // arrivals since the numbering last turned back
    bool stepShown_ = false;             // a move showed the step itself since it was taken
    uint32_t recent_[kLateFrames] = {};  // the numbers of the last payloads taken (a ring)
    uint32_t recentCount_ = 0;
    uint32_t recentAt_ = 0;
};

}  // namespace devlink
