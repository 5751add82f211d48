#pragma once

#include <cstddef>
#include <cstdint>

// The pacing of the unicast search, apart from its sockets: how the address
// list is cut into batches, how long the sender pauses between requests and
// when a batch's listening window is over. Times are milliseconds of the
// process clock, passed in by the caller.
namespace unicast_pacing {

// Addresses asked per batch.
constexpr size_t kBatchSize = 400;
// How long a batch listens for answers after its last request.
constexpr uint64_t kAnswerWindowMs = 3000;
// First pass: a pause after every kFirstPassGroup requests of a batch.
constexpr int kFirstPassGroup = 50;
constexpr uint64_t kFirstPassPauseMs = 30;
// Later passes: a pause after every request.
constexpr uint64_t kLaterPassPauseMs = 15;
// Pause of the listening loop when no answer was waiting.
constexpr uint64_t kIdlePauseMs = 200;
// Longest single wait for answers, in real time, between two looks at the
// clock and the stop request.
constexpr int kReadinessSliceMs = 10;

// Number of batches for count addresses.
inline size_t batchCount(size_t count)
{
    return (count + kBatchSize - 1) / kBatchSize;
}

// Pause after the sent-th request of a batch (counted from 1).
inline uint64_t pauseAfterSend(int sent, bool firstPass)
{
    if (!firstPass)
        return kLaterPassPauseMs;
    return sent % kFirstPassGroup == 0 ? kFirstPassPauseMs : 0;
}

// True once more than the window has passed since startMs.
inline bool answerWindowOver(uint64_t startMs, uint64_t nowMs)
{
    return nowMs > startMs && nowMs - startMs > kAnswerWindowMs;
}

}  // namespace unicast_pacing
