/*
 * Supplies the library's time from whichever clock a global atomic pointer names, with null
 * standing for a system clock made on first use. The system clock reads the kernel's clocks and
 * blocks on real condition variables or descriptors. The fake one keeps its time in fields under
 * its own mutex and turns a timed wait into a loop of short real waits, rereading that time
 * between them. Its wait counters let another thread learn that a wait has begun before it moves
 * the time.
 */
#include "netclient/base/NetClock.h"

#include <time.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<CNetClock*> g_clock{nullptr};

CNetClock& SystemClock()
{
    // Never destroyed: detached threads may read it while the process ends.
    static CSystemNetClock* clock = new CSystemNetClock;
    return *clock;
}

// A fake timed wait looks at the fake time again after this much real time:
// `Advance` does not know the condition variables it would have to notify.
constexpr std::chrono::milliseconds kFakeSlice{1};

}  // namespace

CNetClock& NetClock()
{
    CNetClock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : SystemClock();
}

CNetClock* SetNetClock(CNetClock* clock)
{
    // The result is never null, so it can be passed back here later to restore the earlier state,
    // even when that was the system clock.
    CNetClock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous != nullptr ? previous : &SystemClock();
}

void NetSleepMs(uint32_t ms)
{
    // Mutex and condition variable are local and the predicate stays false, so no notification can
    // end the sleep; only the deadline does.
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    CNetClock& clock = NetClock();
    clock.WaitUntil(lock, never, clock.NowMs() + ms, [] { return false; });
}

uint64_t CSystemNetClock::NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

int64_t CSystemNetClock::WallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool CSystemNetClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                uint64_t deadlineMs, const std::function<bool()>& pred)
{
    // The deadline is on this clock's scale, so only the remainder is carried over to
    // steady_clock: deadline 1500 at time 1200 leaves 300 ms. A passed deadline gives 0 instead of
    // wrapping the unsigned subtraction.
    uint64_t now = NowMs();
    auto left = std::chrono::milliseconds(deadlineMs > now ? deadlineMs - now : 0);
    return cv.wait_until(lock, std::chrono::steady_clock::now() + left, pred);
}

netbase::Wait CSystemNetClock::WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs)
{
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadlineMs)
            return netbase::Wait::timeout;
        const uint64_t left = deadlineMs - now;
        // The wait takes an int, so a remainder above 0x7FFFFFFF ms (about 24.8 days) is waited in
        // parts; a time-out of one part only leads back to the deadline check.
        const netbase::Wait ready =
            netbase::WaitReadable(fd, left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left), wakeFd);
        if (ready != netbase::Wait::timeout)
            return ready;
    }
}

uint64_t CFakeNetClock::NowMs()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

int64_t CFakeNetClock::WallMs()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return wall_;
}

bool CFakeNetClock::Slices(uint64_t deadlineMs, const std::function<bool()>& done,
                           const std::function<void()>& waitSlice)
{
    bool counted = false;
    bool result = false;
    for (;;) {
        // Asked before the time is compared, so a condition that holds at the deadline still
        // counts as met. It runs without mutex_ held, which lets a predicate read this clock
        // without deadlock.
        if (done()) {
            result = true;
            break;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (now_ >= deadlineMs)
                break;
            // Counted once per wait, not per slice, and not at all if the condition held or the
            // deadline had passed at the start. With time 100 and deadline 150 the wait is
            // counted; after Advance(50) the next round leaves with false.
            if (!counted) {
                counted = true;
                ++waiters_;
                ++begun_;
                changed_.notify_all();
            }
        }
        waitSlice();
    }
    if (counted) {
        std::lock_guard<std::mutex> guard(mutex_);
        --waiters_;
    }
    return result;
}

bool CFakeNetClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                              uint64_t deadlineMs, const std::function<bool()>& pred)
{
    // Each slice releases the caller's lock, so other threads can change what the predicate reads.
    return Slices(deadlineMs, pred, [&] { cv.wait_for(lock, kFakeSlice); });
}

netbase::Wait CFakeNetClock::WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs)
{
    netbase::Wait ready = netbase::Wait::timeout;
    Slices(
        deadlineMs, [&] { return ready != netbase::Wait::timeout; },
        [&] { ready = netbase::WaitReadable(fd, int(kFakeSlice.count()), wakeFd); });
    return ready;
}

void CFakeNetClock::Advance(uint64_t ms)
{
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    wall_ += int64_t(ms);
    changed_.notify_all();
}

void CFakeNetClock::SetWallMs(int64_t wallMs)
{
    std::lock_guard<std::mutex> guard(mutex_);
    wall_ = wallMs;
}

int CFakeNetClock::Waiters()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waiters_;
}

uint64_t CFakeNetClock::WaitsBegun()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return begun_;
}

bool CFakeNetClock::WaitForWaitsBegun(uint64_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // begun_ never falls, so a wait that began and ended before this call is still noticed, which
    // waiters_ would not show.
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return begun_ > count; });
}

bool CFakeNetClock::WaitForWaiters(int count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return waiters_ >= count; });
}
