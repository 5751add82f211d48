// What open ports cost while no data comes: 128 ports with their three
// threads each, against a process with no port open, in the same run. The
// counter is CPU-seconds of the whole process per wall-second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/directdraw/DirectDraw.h"
#include "player/Vidplay.h"

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Arg: the number of open ports. Each iteration is a quarter second of
// wall time in which the ports have nothing to do.
void BM_IdleOpenPorts(benchmark::State& state)
{
    ddraw::LayerSettings settings;
    settings.memoryBackend = true;
    ddraw::SetLayerSettings(settings);
    ddraw::RECT r{0, 0, 352, 288};
    ddraw::HWND window = ddraw::MemoryCreateWindow(r);
    PLAY_InitLib(0);
    const int ports = static_cast<int>(state.range(0));
    int opened = 0;
    for (int port = 0; port < ports; ++port)
        if (PLAY_InitPlayer(port, window) == 0 && PLAY_OpenStream(port) == 0)
            ++opened;
    if (opened != ports)
        state.SkipWithError("a port did not open");
    // Let the threads start and settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const double wall0 = wallSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double spentWall = wallSeconds() - wall0;
        cpu += processCpuSeconds() - cpu0;
        wall += spentWall;
        state.SetIterationTime(spentWall);
    }
    state.counters["cpu_s_per_wall_s"] = wall > 0 ? cpu / wall : 0;
    for (int port = 0; port < ports; ++port)
        PLAY_ReleasePlayer(port);
    PLAY_ReleaseLib();
    ddraw::MemoryDestroyWindow(window);
}
BENCHMARK(BM_IdleOpenPorts)
    ->Arg(0)
    ->Arg(1)
    ->Arg(128)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
