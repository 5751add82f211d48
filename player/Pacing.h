#pragma once

#include <cstddef>
#include <cstdint>

// The timing decisions of a player's loops as pure functions of counts,
// time stamps and literal times: the loops read the clock and the queues and
// ask these what to do, so every rule is tested without a clock.
namespace vidplay {
namespace pacing {

// A picture's duration is replaced (and the pacing restarted) outside this.
constexpr int32_t kMaxDurationMs = 5000;
// The duration of a record file's pictures, and of a picture whose own
// duration cannot be used.
constexpr int32_t kDefaultDurationMs = 40;
// More queued packets than this shorten every duration to four fifths.
constexpr size_t kSpeedUpAbove = 8;
// Consecutive empty audio steps after which the sound output plays what it
// holds and then stops.
constexpr int kStarvedSteps = 26;
// Audio steps of a starving stream: 32 ms for audio that plays in 32 ms
// steps (audio type 8), else 40 ms.
constexpr uint64_t kAudioStepMs32 = 32;
constexpr uint64_t kAudioStepMs40 = 40;

// What the fetch of the decode loop reads.
struct FetchSettings {
    bool live = true;          // live stream (else record file)
    bool smoothStart = false;  // library's smooth-start flag
    int32_t bufferSize = 5;    // library's video buffer size
};
struct FetchDecision {
    bool take = false;                // take the oldest packet
    bool clearNeedBuffering = false;  // the smooth start has its packets
    bool speedUp = false;             // shorten the duration to 0.8
};
// The fetch rule for `queued` video packets. A live packet's duration comes
// from the next packet's time stamp, so live mode needs two; a smooth start
// waits for the larger of the buffer size and 2 and then never speeds up.
FetchDecision fetchRule(size_t queued, const FetchSettings& settings, bool needBuffering);

// A packet's display duration: live, the next time stamp minus this one
// (negative when the stamps go back); a file picture 40 ms. With the
// speed-up, four fifths of it, truncated toward zero.
int32_t frameDuration(bool live, uint32_t timeStamp, uint32_t nextTimeStamp, bool speedUp);

// True for a duration that restarts the pacing: below 0 or above 5000 ms.
inline bool durationNeedsResync(int32_t durationMs)
{
    return durationMs < 0 || durationMs > kMaxDurationMs;
}

// The duration at a speed level (-3 to 3): halved per faster level, doubled
// per slower one.
int32_t speedDuration(int32_t durationMs, int level);

// How much of a picture's duration `durationMs` the display takes off when it
// runs `latenessMs` late: nothing when not late, all of it above 4000 ms,
// 0.6 above 3000, 0.3 above 300, else 0.2 (truncated); never more than the
// lateness.
int32_t catchUp(int32_t durationMs, int64_t latenessMs);

// The display loop's pacing state.
struct ShowState {
    uint64_t lastShowMs = 0;
    int32_t lastDurationMs = 0;
    int64_t latenessMs = 0;
};
// True when the next picture may be shown at `nowMs`: at once for the first
// picture, else once the last picture's duration has passed.
bool showDue(const ShowState& state, bool first, uint64_t nowMs);
// The time at which a picture that waits becomes due (not first).
uint64_t showDueAt(const ShowState& state);
// Records the show of a picture of `durationMs` at speed `level` at `nowMs`
// and answers the duration it is shown for: the time beyond the last
// duration counts as lateness, which the catch-up works off. A first (or
// resynchronising) picture starts without lateness.
int32_t showPicture(ShowState& state, int32_t durationMs, int level, bool first, uint64_t nowMs);

// The audio loop: steps back to back while packets come; after an empty
// step the next one is due one audio step (32 or 40 ms) after the last.
uint64_t audioStepMs(bool steps32);
bool audioStepDue(bool lastFoundPacket, uint64_t lastStepMs, bool steps32, uint64_t nowMs);
// Counts one empty step of the audio port and answers whether the sound
// output is to be finished (from the 26th consecutive empty step on).
bool starvedStep(int& counter);
// The sound output holds this much written sound at most before the audio
// port decodes its next packet: the ring (4 s) keeps room for the largest
// packet, and a feed faster than real time waits in the packet queue, whose
// limit it meets there, instead of overwriting sound not yet played.
constexpr uint32_t kSoundAheadMs = 3000;
// Milliseconds until the audio port may decode its next packet, with
// aheadMs of sound not yet played: 0 when it may now.
uint32_t soundHoldMs(uint32_t aheadMs);

}  // namespace pacing
}  // namespace vidplay
