#pragma once

// Shared pieces of the discovery and modifier tests: the recording listener,
// and a driver that moves a fake clock on while a call runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "tests/searcher/SearcherListenerFixture.h"

// Advances a manual fake clock by stepMs about every real millisecond until
// stopped (at most maxSteps times), so that waits measured on the process
// clock run out while the test waits for a call to return.
class ClockDriver {
public:
    ClockDriver(FakeClock& clock, uint64_t stepMs, int maxSteps = 20000)
        : worker([this, &clock, stepMs, maxSteps] {
              std::unique_lock<std::mutex> lock(mutex);
              for (int i = 0; i < maxSteps && !stopped; ++i) {
                  lock.unlock();
                  clock.advance(stepMs);
                  lock.lock();
                  changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopped; });
              }
          })
    {
    }
    ~ClockDriver()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        worker.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::thread worker;
};
