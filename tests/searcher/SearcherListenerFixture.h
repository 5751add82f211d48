#pragma once

// A discovery listener for tests: keeps every summary it is given and lets
// the test wait, with a bound, for a number of them.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "searcher/IDeviceDiscoveryListener.h"

class RecordingListener : public IDeviceDiscoveryListener {
public:
    void onDeviceFound(const DeviceSummaryInfo& summary) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        found.push_back(summary);
        changed.notify_all();
    }

    bool waitFor(size_t count, int realTimeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                [&] { return found.size() >= count; });
    }

    std::vector<DeviceSummaryInfo> devices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return found;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeviceSummaryInfo> found;
};
