#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A lock of the caller's own (not recursive) that it holds around its NET_
// calls and that its callbacks take too. It is not bound to a thread: a test
// whose call hangs lets go of it from another thread, so that a callback
// waiting for it goes on and the test ends by itself.
class CallerLock {
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        free_.wait(guard, [&] { return !held_; });
        held_ = true;
    }
    bool try_lock_for(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!free_.wait_for(guard, bound, [&] { return !held_; }))
            return false;
        held_ = true;
        return true;
    }
    void unlock()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
        free_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
};
