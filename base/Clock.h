#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

// The one source of time of the device SDK and of Lanscout. Every time read
// ("now") and every sleep or timed wait of the SDK goes through the process
// clock, so that a test can install a FakeClock and run 60-second keep-alives
// or 10-second search periods in microseconds, without sleeping. Logic that
// decides on time should take `now` as an argument and leave reading the
// clock to its caller. Vidplay and Devlink have clocks of their own
// (player/PlayClock.h, netclient/base/NetClock.h); Vidplay's record readers
// take one of these, which the player makes run on its own clock.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since a fixed origin; never goes back. The system clock's
    // origin is the system's start (up time, suspended time included).
    virtual uint64_t nowMs() = 0;

    // Blocks the calling thread for `ms` milliseconds of this clock's time.
    virtual void sleepMs(uint64_t ms) = 0;

    // With `lock` held on the mutex that guards the state `pred` reads, waits
    // on `cv` until `pred()` is true or this clock reaches `deadlineMs`.
    // Returns the last value of `pred()`; `lock` is held again on return.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadlineMs, const std::function<bool()>& pred) = 0;
};

// The clock that production code uses; the system clock unless a test
// installed another. Safe to call from any thread.
Clock& processClock();

// Installs `clock` (not owned; it must outlive its use) as the process clock
// and returns the one it replaces; nullptr reinstalls the system clock. Meant
// for tests, which install their clock before they start the threads that
// read it and restore the former one after those threads ended.
Clock* setProcessClock(Clock* clock);

// Shorthands for the process clock.
inline uint64_t clockNowMs()
{
    return processClock().nowMs();
}
inline void clockSleepMs(uint64_t ms)
{
    processClock().sleepMs(ms);
}

// The operating system's monotonic up-time clock.
class SystemClock final : public Clock {
public:
    uint64_t nowMs() override;
    void sleepMs(uint64_t ms) override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override;
};

// A clock for tests whose time moves only when told to.
//
// Manual mode (the default): `sleepMs` blocks until `advance` has moved the
// time to or past the sleeper's deadline; `waitUntil` returns when its
// condition holds or `advance` passed its deadline. A test makes a thread run
// one cycle by waiting until the thread sleeps (`waitForSleepers`) and then
// advancing by the cycle's length.
//
// Auto-advance mode: a sleep moves the time to its own deadline and returns at
// once, and a timed wait whose condition is false moves the time to its
// deadline and returns: time passes only as fast as the program asks for it.
// Switching auto-advance on releases every thread that sleeps at that moment.
//
// No real time passes in either mode except in the bounded waits of the
// test helpers below.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint64_t startMs = 0) : now_(startMs) {}

    uint64_t nowMs() override;
    void sleepMs(uint64_t ms) override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override;

    // Moves the time forward and wakes the sleepers whose deadline passed.
    void advance(uint64_t ms);
    // Moves the time to `ms` unless it is already there or later.
    void advanceTo(uint64_t ms);
    void setAutoAdvance(bool on);

    // Threads blocked in sleepMs whose deadline lies ahead of the current time
    // (a sleeper that an advance has released no longer counts, even before it
    // ran again).
    size_t sleepers();
    // Sleeps begun since construction, in either mode.
    uint64_t sleepsBegun();
    // Waits, at most `realTimeoutMs` of real time, until at least `count`
    // sleepers (as counted by sleepers()) are blocked. Returns whether they are.
    bool waitForSleepers(size_t count, int realTimeoutMs = 5000);
    // Waits, at most `realTimeoutMs` of real time, until at least `count`
    // sleeps were begun since construction. Returns whether they were.
    bool waitForSleepsBegun(uint64_t count, int realTimeoutMs = 5000);

private:
    size_t blockedSleepers() const;

    std::mutex mutex_;
    std::condition_variable timeMoved_;
    std::condition_variable sleeperCame_;
    uint64_t now_;
    bool autoAdvance_ = false;
    std::multiset<uint64_t> deadlines_;  // one entry per thread in sleepMs
    uint64_t sleepsBegun_ = 0;
};

// Installs a clock as the process clock for the lifetime of this object.
class ScopedProcessClock {
public:
    explicit ScopedProcessClock(Clock* clock) : previous_(setProcessClock(clock)) {}
    ~ScopedProcessClock() { setProcessClock(previous_); }
    ScopedProcessClock(const ScopedProcessClock&) = delete;
    ScopedProcessClock& operator=(const ScopedProcessClock&) = delete;

private:
    Clock* previous_;
};
