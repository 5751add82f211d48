#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A flag that one thread raises and another waits for, at most a bound of
// real time (tests never sleep to wait).
class Latch {
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return open_;
    }
    bool WaitFor(int realTimeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Polls a condition until it holds, at most realTimeoutMs; for states that
// another thread changes without telling anyone (bounded, not a sleep).
inline bool Eventually(const std::function<bool()>& condition, int realTimeoutMs = 5000)
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        never.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}
