/*
 * Works out when packets are fetched, how long pictures stay and when audio steps fall, from
 * values the caller passes in. Nothing here reads a clock, takes a lock or keeps state: the pacing
 * state and the starvation counter belong to the calling loop and are updated in place. A live
 * picture's duration starts as a time stamp difference, is scaled by the speed level and then cut
 * by the catch-up, in that order.
 */
#include "player/Pacing.h"

namespace vidplay {
namespace pacing {

FetchDecision fetchRule(size_t queued, const FetchSettings& settings, bool needBuffering)
{
    FetchDecision d;
    if (queued < (settings.live ? 2u : 1u))
        return d;
    if (settings.smoothStart && settings.live) {
        if (needBuffering) {
            // A size of 2 or less, negative ones included, counts as 2, so the cast never turns a
            // negative number into a huge one.
            size_t wanted = settings.bufferSize > 2 ? static_cast<size_t>(settings.bufferSize) : 2u;
            if (queued < wanted)
                return d;
            d.clearNeedBuffering = true;
        }
    } else {
        d.speedUp = queued > kSpeedUpAbove;
    }
    d.take = true;
    return d;
}

int32_t frameDuration(bool live, uint32_t timeStamp, uint32_t nextTimeStamp, bool speedUp)
{
    // Stamps wrap around 2^32: their difference read as signed is the step.
    int64_t d = live ? static_cast<int32_t>(nextTimeStamp - timeStamp) : kDefaultDurationMs;
    if (speedUp)
        d = d * 4 / 5;  // exact 0.8, truncated toward zero
    return static_cast<int32_t>(d);
}

int32_t speedDuration(int32_t durationMs, int level)
{
    if (level > 3)
        level = 3;
    if (level < -3)
        level = -3;
    int64_t d = durationMs;
    if (level > 0)
        return static_cast<int32_t>(d >> level);
    // In 64 bits the product cannot overflow: 2000000000 at level -1 becomes 4000000000 and is
    // then held at INT32_MAX.
    if (level < 0)
        d *= int64_t{1} << -level;
    if (d > INT32_MAX)
        return INT32_MAX;
    if (d < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

int32_t catchUp(int32_t durationMs, int64_t latenessMs)
{
    if (latenessMs <= 0)
        return 0;
    // Tenths in integers: 0.3 and 0.6 are not exact in binary floating point.
    int64_t d = durationMs;
    int64_t c;
    if (latenessMs > 4000)
        c = d;
    else if (latenessMs > 3000)
        c = d * 6 / 10;
    else if (latenessMs > 300)
        c = d * 3 / 10;
    else
        c = d * 2 / 10;
    if (c > latenessMs)
        c = latenessMs;
    return static_cast<int32_t>(c);
}

bool showDue(const ShowState& state, bool first, uint64_t nowMs)
{
    return first || nowMs >= showDueAt(state);
}

uint64_t showDueAt(const ShowState& state)
{
    return state.lastShowMs + static_cast<uint64_t>(state.lastDurationMs > 0 ? state.lastDurationMs : 0);
}

int32_t showPicture(ShowState& state, int32_t durationMs, int level, bool first, uint64_t nowMs)
{
    int32_t d = speedDuration(durationMs, level);
    if (first) {
        state.latenessMs = 0;
    } else {
        int64_t elapsed = nowMs >= state.lastShowMs ? static_cast<int64_t>(nowMs - state.lastShowMs) : 0;
        // With a last duration of 40 ms and 60 elapsed, lateness grows from 0 to 20; a next
        // picture of 40 ms gives up 8, is shown for 32 and leaves 12.
        if (elapsed > state.lastDurationMs)
            state.latenessMs += elapsed - state.lastDurationMs;
        if (state.latenessMs > 0) {
            int32_t c = catchUp(d, state.latenessMs);
            d -= c;
            state.latenessMs -= c;
        }
    }
    state.lastShowMs = nowMs;
    state.lastDurationMs = d;
    return d;
}

uint64_t audioStepMs(bool steps32)
{
    return steps32 ? kAudioStepMs32 : kAudioStepMs40;
}

bool audioStepDue(bool lastFoundPacket, uint64_t lastStepMs, bool steps32, uint64_t nowMs)
{
    return lastFoundPacket || nowMs >= lastStepMs + audioStepMs(steps32);
}

uint32_t soundHoldMs(uint32_t aheadMs)
{
    return aheadMs > kSoundAheadMs ? aheadMs - kSoundAheadMs : 0;
}

bool starvedStep(int& counter)
{
    // Stopping at the limit keeps the counter from overflowing, and a caller that sets it one
    // lower gets true again at the next empty step.
    if (counter < kStarvedSteps)
        ++counter;
    return counter >= kStarvedSteps;
}

}  // namespace pacing
}  // namespace vidplay
