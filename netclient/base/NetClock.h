#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "netclient/base/SocketUtil.h"

// The one source of time of the network library base. Thread stop time-outs,
// event and semaphore waits, receive time stamps and the current date all go
// through the installed clock, so that a test can install a CFakeNetClock and
// decide when time passes. Socket readiness waits are the kernel's and are not
// affected, except those made through WaitReadableUntil.
class CNetClock {
public:
    virtual ~CNetClock() = default;

    // Milliseconds since a fixed origin; never goes back.
    virtual uint64_t NowMs() = 0;

    // Milliseconds since 1970-01-01 00:00 UTC (the wall clock).
    virtual int64_t WallMs() = 0;

    // With `lock` held on the mutex that guards what `pred` reads, waits on
    // `cv` until `pred()` is true or this clock reaches `deadlineMs`. Returns
    // the last value of `pred()`; `lock` is held again on return.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadlineMs, const std::function<bool()>& pred) = 0;

    // Waits until fd is readable (a hang-up or error counts, so the read
    // reports it), wakeFd (unless -1) is readable, or this clock reaches
    // deadlineMs. For a caller that waits on a socket for an answer with a
    // time-out of the library's time.
    virtual netbase::Wait WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs) = 0;
};

// The installed clock (the system clock unless a test installed another).
CNetClock& NetClock();

// Installs `clock` (not owned; it must outlive its use; nullptr reinstalls the
// system clock) and returns the one it replaces.
CNetClock* SetNetClock(CNetClock* clock);

// The millisecond tick of the library: the clock's time cut to 32 bits, so it
// wraps after about 49.7 days like the tick count devices and peers expect.
inline uint32_t NetTickCount()
{
    return static_cast<uint32_t>(NetClock().NowMs());
}

// Blocks the calling thread for `ms` of the installed clock's time.
void NetSleepMs(uint32_t ms);

class CSystemNetClock final : public CNetClock {
public:
    uint64_t NowMs() override;
    int64_t WallMs() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override;
    netbase::Wait WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs) override;
};

// A clock whose time moves only when a test says so. A timed wait returns
// when its condition holds (or its descriptors are ready) or when `Advance`
// has moved the time past its deadline; `WaitForWaiters` lets a test meet a thread inside such a wait
// before moving the time. No real time passes except in the bounded waits of
// the helpers.
class CFakeNetClock final : public CNetClock {
public:
    explicit CFakeNetClock(uint64_t startMs = 0, int64_t wallMs = 0) : now_(startMs), wall_(wallMs) {}

    uint64_t NowMs() override;
    int64_t WallMs() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override;
    netbase::Wait WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs) override;

    // Moves both the time and the wall clock forward by `ms`.
    void Advance(uint64_t ms);
    void SetWallMs(int64_t wallMs);

    // Threads now inside a timed wait whose deadline lies ahead.
    int Waiters();
    // Waits at most `realTimeoutMs` of real time until `count` threads are in
    // a timed wait. Returns whether they are.
    bool WaitForWaiters(int count, int realTimeoutMs = 5000);
    // Timed waits begun so far (those that had to wait at all). Waits at most
    // `realTimeoutMs` of real time until more than `count` have begun, so
    // that a test learns that a thread went on to its next wait. Returns
    // whether they have.
    uint64_t WaitsBegun();
    bool WaitForWaitsBegun(uint64_t count, int realTimeoutMs = 5000);

private:
    // Calls waitSlice until done() holds or the time passes deadlineMs,
    // counted among the waiters meanwhile; the last answer of done().
    bool Slices(uint64_t deadlineMs, const std::function<bool()>& done,
                const std::function<void()>& waitSlice);

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t now_;
    int64_t wall_;
    int waiters_ = 0;
    uint64_t begun_ = 0;
};

// Installs a clock for the lifetime of this object.
class CScopedNetClock {
public:
    explicit CScopedNetClock(CNetClock* clock) : previous_(SetNetClock(clock)) {}
    ~CScopedNetClock() { SetNetClock(previous_); }
    CScopedNetClock(const CScopedNetClock&) = delete;
    CScopedNetClock& operator=(const CScopedNetClock&) = delete;

private:
    CNetClock* previous_;
};
