/*
 * Serves time from the steady clock through one atomic pointer, read without a lock. The pointer
 * starts at the built-in clock, and a null is replaced by it on installing, so there is always a
 * clock to call. An installed clock must outlive its use here.
 */
#include "player/PlayClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vidplay {
namespace {

class SystemPlayClock final : public PlayClock {
public:
    uint64_t nowMs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void sleepMs(uint64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override
    {
        if (deadlineMs == kNoDeadline) {
            cv.wait(lock, pred);
            return true;
        }
        // The time left is unsigned, so a deadline already passed is answered before the
        // subtraction, which would wrap into a very long wait.
        uint64_t now = nowMs();
        if (deadlineMs <= now)
            return pred();
        return cv.wait_for(lock, std::chrono::milliseconds(deadlineMs - now), pred);
    }
};

SystemPlayClock systemClock;
std::atomic<PlayClock*> current{&systemClock};

}  // namespace

PlayClock& playClock()
{
    return *current.load(std::memory_order_acquire);
}

PlayClock* setPlayClock(PlayClock* clock)
{
    return current.exchange(clock ? clock : &systemClock, std::memory_order_acq_rel);
}

}  // namespace vidplay
