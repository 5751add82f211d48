// What a host's call costs when several threads call at once, each on a
// port of its own: PLAY_DrawLine and PLAY_ClearDraw (lines only) on ports
// with a renderer on the memory desktop and no stream. Such calls take the
// port's locks and nothing the other threads take, so the rate of calls
// should grow with the threads up to the cores. Compare items_per_second
// between builds in one run (alternating), at 4 and 16 threads.
#include <benchmark/benchmark.h>

#include "platform/directdraw/DirectDraw.h"
#include "player/Vidplay.h"

namespace {

constexpr int kMostThreads = 16;

// Once for the process: the library with kMostThreads ports, each with a
// renderer (an RGB one, which drawing needs) on a window of its own.
bool portsReady()
{
    static const bool ready = [] {
        ddraw::LayerSettings settings;
        settings.memoryBackend = true;
        ddraw::SetLayerSettings(settings);
        if (PLAY_InitLib(0) != 0)
            return false;
        for (int port = 0; port < kMostThreads; ++port) {
            const ddraw::RECT r{(port % 4) * 200, (port / 4) * 150, (port % 4) * 200 + 176,
                                (port / 4) * 150 + 144};
            if (PLAY_InitPlayer2(port, ddraw::MemoryCreateWindow(r), 1) != 0)
                return false;
        }
        return true;
    }();
    return ready;
}

void BM_DrawingCallsOnOwnPorts(benchmark::State& state)
{
    if (!portsReady()) {
        state.SkipWithError("the ports could not be made");
        return;
    }
    const int port = state.thread_index();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PLAY_DrawLine(port, 10, 10, 100, 100));
        benchmark::DoNotOptimize(PLAY_ClearDraw(port, 3));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DrawingCallsOnOwnPorts)->Threads(1)->Threads(4)->Threads(kMostThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
