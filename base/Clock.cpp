/*
 * Holds the process-wide clock pointer and two clocks: one that reads the system's boot time and
 * one whose time is a plain number guarded by a mutex. Callers reach whichever is installed
 * through processClock. In the fake clock, sleepers register a deadline and wait on one condition
 * variable until the time reaches it or auto-advance starts, while a second one tells a test that
 * a sleep has begun.
 */
#include "base/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

namespace {

std::atomic<Clock*> g_processClock{nullptr};

Clock& systemClock()
{
    // Never destroyed: threads may still read the clock while the process ends.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

// A timed wait on a fake clock looks at the fake time again after this much
// real time, since `advance` cannot notify a condition variable it does not know.
constexpr std::chrono::milliseconds kFakeWaitSlice{1};

}  // namespace

Clock& processClock()
{
    // Acquire pairs with the release in setProcessClock, so a thread that sees a new pointer also
    // sees the constructed clock behind it.
    Clock* clock = g_processClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock();
}

Clock* setProcessClock(Clock* clock)
{
    Clock* previous = g_processClock.exchange(clock, std::memory_order_acq_rel);
    return previous ? previous : &systemClock();
}

uint64_t SystemClock::nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SystemClock::sleepMs(uint64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            uint64_t deadlineMs, const std::function<bool()>& pred)
{
    uint64_t now = nowMs();
    // The remaining time is carried over, not the deadline, because steady_clock need not share
    // this clock's origin. A past deadline gives 0; without the test the unsigned subtraction
    // would wrap to a huge wait.
    auto left = std::chrono::milliseconds(deadlineMs > now ? deadlineMs - now : 0);
    return cv.wait_until(lock, std::chrono::steady_clock::now() + left, pred);
}

uint64_t FakeClock::nowMs()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

void FakeClock::sleepMs(uint64_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t deadline = now_ + ms;
    ++sleepsBegun_;
    if (autoAdvance_) {
        if (now_ < deadline)
            now_ = deadline;
        timeMoved_.notify_all();
        sleeperCame_.notify_all();
        return;
    }
    // The iterator lets the thread later erase its own entry alone; erasing by value would also
    // drop other sleepers with the same deadline.
    auto pending = deadlines_.insert(deadline);
    sleeperCame_.notify_all();
    timeMoved_.wait(lock, [&] { return now_ >= deadline || autoAdvance_; });
    // Auto-advance may have ended the wait early. The time then jumps to this deadline but not
    // backwards: with sleepers due at 50 and 100 it ends at 100, whichever runs first.
    if (now_ < deadline)
        now_ = deadline;
    deadlines_.erase(pending);
}

bool FakeClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint64_t deadlineMs, const std::function<bool()>& pred)
{
    for (;;) {
        // Called without mutex_ held, so pred may itself read this clock.
        if (pred())
            return true;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (autoAdvance_ && now_ < deadlineMs)
                now_ = deadlineMs;
            if (now_ >= deadlineMs)
                break;
        }
        cv.wait_for(lock, kFakeWaitSlice);
    }
    return pred();
}

void FakeClock::advance(uint64_t ms)
{
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    timeMoved_.notify_all();
}

void FakeClock::advanceTo(uint64_t ms)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (now_ < ms)
        now_ = ms;
    timeMoved_.notify_all();
}

void FakeClock::setAutoAdvance(bool on)
{
    std::lock_guard<std::mutex> guard(mutex_);
    autoAdvance_ = on;
    timeMoved_.notify_all();
}

// Callers must hold mutex_. At time 100, deadlines of 100, 100 and 250 count as one blocked
// sleeper.
size_t FakeClock::blockedSleepers() const
{
    if (autoAdvance_)
        return 0;
    // A sleeper whose deadline has passed is on its way out, not blocked.
    return size_t(std::distance(deadlines_.upper_bound(now_), deadlines_.end()));
}

size_t FakeClock::sleepers()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return blockedSleepers();
}

uint64_t FakeClock::sleepsBegun()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return sleepsBegun_;
}

bool FakeClock::waitForSleepers(size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return sleeperCame_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                 [&] { return blockedSleepers() >= count; });
}

bool FakeClock::waitForSleepsBegun(uint64_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return sleeperCame_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                 [&] { return sleepsBegun_ >= count; });
}
