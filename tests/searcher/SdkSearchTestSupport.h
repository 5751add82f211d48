#pragma once

// Shared pieces of the discovery and modifier tests: the recording listener,
// and a driver that moves a fake clock on while a call runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "tests/searcher/SearcherListenerFixture.h"

// A test thread that runs `body` until its owner goes: the body waits on
// `changed` under `mutex` and ends once `stopped` is set.
class StoppableWorker {
public:
    ~StoppableWorker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }

protected:
    template <class Body>
    void begin(Body body)
    {
        worker = std::thread(std::move(body));
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;

private:
    std::thread worker;
};

// Advances a manual fake clock by stepMs about every real millisecond until
// stopped (at most maxSteps times), so that waits measured on the process
// clock run out while the test waits for a call to return.
class ClockDriver : StoppableWorker {
public:
    ClockDriver(FakeClock& clock, uint64_t stepMs, int maxSteps = 20000)
    {
        begin([this, &clock, stepMs, maxSteps] {
            std::unique_lock<std::mutex> lock(mutex);
            for (int i = 0; i < maxSteps && !stopped; ++i) {
                lock.unlock();
                clock.advance(stepMs);
                lock.lock();
                changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopped; });
            }
        });
    }
};

// Leaves a manual fake clock standing while a call that should be answered
// runs; only when the call has not returned within a generous bound of real
// time does it move the clock on as ClockDriver does, so that the call's
// waits run out. A lost answer then fails the test instead of hanging it,
// and a slow answer on a loaded machine is never taken for a lost one.
class ClockWatchdog : StoppableWorker {
public:
    explicit ClockWatchdog(FakeClock& clock, std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        begin([this, &clock, bound] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (changed.wait_for(lock, bound, [this] { return stopped; }))
                    return;
            }
            ClockDriver driver(clock, 100);
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return stopped; });
        });
    }
};
