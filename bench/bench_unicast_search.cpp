// Time for the unicast IP-range search to find 200 simulated devices on a
// loopback range, beside its reference: the same search over 200 silent
// addresses, which runs the whole paced schedule (requests paced 30 ms after
// every 50th, then the 3-second answer window of the batch). The search is
// meant to report every device well within the reference (target: no more
// than the reference plus 10%).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "searcher/SearchIPRange.h"
#include "searcher/UnicastSearcher.h"
#include "tools/sdkdevice/SdkDevice.h"

namespace {

constexpr uint16_t kPort = 39801;
constexpr int kDevices = 200;

class CountingListener : public IDeviceSearcherListener {
public:
    void onDeviceFound(const SearchDeviceInfo&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++found;
        changed.notify_all();
    }
    bool waitFor(int n, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return found >= n; });
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return found;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int found = 0;
};

// 200 devices on 127.0.20.1 - 127.0.20.200, served by one simulated device.
sdkdevice::SdkDevice& devices()
{
    static sdkdevice::SdkDevice* device = [] {
        sdkdevice::Options options;
        options.searchPort = kPort;
        uint32_t first = 0;
        parseIPv4Text("127.0.20.1", first);
        for (int i = 0; i < kDevices; ++i) {
            sdkdevice::UnicastIdentity id;
            id.address = formatIPv4(first + uint32_t(i));
            id.summary.deviceId = "BENCH-" + std::to_string(i);
            options.unicast.push_back(id);
        }
        auto* d = new sdkdevice::SdkDevice();
        std::string why;
        if (!d->start(options, why))
            std::fprintf(stderr, "simulated devices did not start: %s\n", why.c_str());
        return d;
    }();
    return *device;
}

// One search over the range; the iteration's time runs until every expected
// device was reported (found > 0) or the search ended by itself (found 0).
void runSearch(benchmark::State& state, const char* first, const char* last, int expected)
{
    devices();
    int reported = 0;
    for (auto _ : state) {
        CountingListener listener;
        UnicastSearchThread search;
        search.addSearchDeviceIPRange(first, last);
        search.setSearchPort(kPort);
        search.setDeviceSearcherListener(&listener);
        const auto start = std::chrono::steady_clock::now();
        search.startSearch();
        if (expected > 0) {
            listener.waitFor(expected, 10000);
        } else {
            for (int i = 0; i < 1000 && search.isRunning(); ++i)
                listener.waitFor(1, 10);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        reported = listener.count();
        search.stopSearch();
    }
    state.counters["devices_found"] = reported;
}

void BM_FindDevices(benchmark::State& state)
{
    runSearch(state, "127.0.20.1", "127.0.20.200", kDevices);
}

void BM_PacingReference(benchmark::State& state)
{
    runSearch(state, "127.0.21.1", "127.0.21.200", 0);
}

BENCHMARK(BM_FindDevices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PacingReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
