#include "netclient/base/NetClock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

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

// One poll of fd and wakeFd; the time-out counts as Ready::timeout.
CNetClock::Ready PollReadable(int fd, int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int rc = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (rc < 0)
        return errno == EINTR ? CNetClock::Ready::timeout : CNetClock::Ready::failed;
    if (rc == 0)
        return CNetClock::Ready::timeout;
    if (fds[0].revents & POLLNVAL)
        return CNetClock::Ready::failed;
    if (fds[0].revents != 0)
        return CNetClock::Ready::data;
    return CNetClock::Ready::woken;
}

}  // namespace

CNetClock& NetClock()
{
    CNetClock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : SystemClock();
}

CNetClock* SetNetClock(CNetClock* clock)
{
    CNetClock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous != nullptr ? previous : &SystemClock();
}

void NetSleepMs(uint32_t ms)
{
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
    uint64_t now = NowMs();
    auto left = std::chrono::milliseconds(deadlineMs > now ? deadlineMs - now : 0);
    return cv.wait_until(lock, std::chrono::steady_clock::now() + left, pred);
}

CNetClock::Ready CSystemNetClock::WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs)
{
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadlineMs)
            return Ready::timeout;
        const uint64_t left = deadlineMs - now;
        const Ready ready = PollReadable(fd, wakeFd, left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left));
        if (ready != Ready::timeout)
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
        if (done()) {
            result = true;
            break;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (now_ >= deadlineMs)
                break;
            if (!counted) {
                counted = true;
                ++waiters_;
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
    return Slices(deadlineMs, pred, [&] { cv.wait_for(lock, kFakeSlice); });
}

CNetClock::Ready CFakeNetClock::WaitReadableUntil(int fd, int wakeFd, uint64_t deadlineMs)
{
    Ready ready = Ready::timeout;
    Slices(
        deadlineMs, [&] { return ready != Ready::timeout; },
        [&] { ready = PollReadable(fd, wakeFd, int(kFakeSlice.count())); });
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

bool CFakeNetClock::WaitForWaiters(int count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return waiters_ >= count; });
}
