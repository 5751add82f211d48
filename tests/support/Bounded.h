#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Runs call on a thread of its own and waits for it at most limit. A call
// that has not returned by then cannot be stopped and may still use the
// test's objects, so the test program ends at once with a message naming
// what hung: the failure shows in seconds, not at the test runner's limit.
template <class Call>
void runWithin(std::chrono::milliseconds limit, const char* what, Call call)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        call();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return done; })) {
        std::fprintf(stderr, "%s did not return within %lld ms\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    lock.unlock();
    worker.join();
}
