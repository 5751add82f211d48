#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vidplay {

// A deadline that never comes: the wait lasts until its condition holds.
constexpr uint64_t kNoDeadline = UINT64_MAX;

// The library's one source of time: every tick read, sleep and timed wait of
// the players goes through it, so that a test can install a clock of its own.
class PlayClock {
public:
    virtual ~PlayClock() = default;
    // Milliseconds since a fixed origin; never goes back.
    virtual uint64_t nowMs() = 0;
    virtual void sleepMs(uint64_t ms) = 0;
    // With `lock` held, waits on `cv` until `pred()` holds or the clock reaches
    // `deadlineMs` (never for kNoDeadline); answers the last value of `pred()`.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadlineMs, const std::function<bool()>& pred) = 0;
};

// The clock in force: the monotonic system clock unless a test installed one.
PlayClock& playClock();
// Installs `clock` (not owned; nullptr restores the system clock) and answers
// the former one. Tests install it before starting players.
PlayClock* setPlayClock(PlayClock* clock);

// The 32-bit tick count that packets and pictures carry.
inline uint32_t playTick()
{
    return static_cast<uint32_t>(playClock().nowMs());
}

}  // namespace vidplay
