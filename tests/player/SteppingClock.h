#pragma once

// A play clock for the player's pacing tests whose time moves only when the
// test steps it. Timed waits end when their condition holds or the time has
// reached their deadline; sleeps block until the time passes their end. The
// test learns that the player's loops are parked from the player itself
// (PlayerThreads::LoopsParked) and steps the time to their next deadline.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "player/PlayClock.h"
#include "player/PlayerThreads.h"

namespace playertest {

class SteppingClock : public vidplay::PlayClock {
public:
    explicit SteppingClock(uint64_t startMs = 1000) : now_(startMs) {}

    uint64_t nowMs() override { return now_.load(); }
    void sleepMs(uint64_t ms) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t end = now_.load() + ms;
        moved_.wait_for(lock, std::chrono::seconds(10), [&] { return now_.load() >= end; });
    }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override
    {
        // The caller's condition variable is notified by the waker, not by a
        // step of this clock: short slices notice a step (bounded to 10 s).
        for (int slice = 0; slice < 10000; ++slice) {
            if (pred())
                return true;
            if (deadlineMs != vidplay::kNoDeadline && now_.load() >= deadlineMs)
                return false;
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return pred();
    }

    void advanceTo(uint64_t ms)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (now_.load() < ms)
                now_.store(ms);
        }
        moved_.notify_all();
    }

    // Waits (at most 30 s of real time: a sanitized build on a loaded
    // machine may take seconds to make the first renderer) until the loops
    // of `threads` wait with nothing to do before the current time.
    bool settle(vidplay::PlayerThreads& threads)
    {
        // The loops say nothing when they park: look in short slices.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!threads.LoopsParked(now_.load())) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            moved_.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::atomic<uint64_t> now_;
};

// Installs a play clock for the lifetime of this object. A thread of a
// released player that outlived its stop (a loaded machine) still reads the
// clock while it ends: it is waited for before the clock goes.
class ScopedPlayClock {
public:
    explicit ScopedPlayClock(vidplay::PlayClock* clock) : previous_(vidplay::setPlayClock(clock)) {}
    ~ScopedPlayClock()
    {
        vidplay::PlayerThreads::WaitForDetachedThreads(60000);
        vidplay::setPlayClock(previous_);
    }
    ScopedPlayClock(const ScopedPlayClock&) = delete;
    ScopedPlayClock& operator=(const ScopedPlayClock&) = delete;

private:
    vidplay::PlayClock* previous_;
};

}  // namespace playertest
