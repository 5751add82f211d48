// The MJPEG frame decoder against libjpeg-turbo's TurboJPEG decompression to
// planar YUV (accurate integer transform) of the same frames in the same
// run: D1 and 1080p, 4:2:0 and 4:2:2, without restart intervals and with
// one interval per MCU row. The planes are compared first.
#include <benchmark/benchmark.h>
#include <time.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/mjpeg/JpegDecoder.h"
#include "tests/player/mjpeg/JpegTestSupport.h"

using namespace vidplay::mjpeg;

namespace {

// lumaH and lumaV are the luma sampling factors, so one MCU covers 8 * lumaH by 8 * lumaV pixels:
// 16 x 16 for 4:2:0 and 16 x 8 for 4:2:2.
struct Case {
    const char* name;
    int width;
    int height;
    int lumaH;
    int lumaV;
    bool restartPerRow;
};

const Case kCases[] = {
    {"D1_420", 704, 576, 2, 2, false},      {"D1_420_DRI", 704, 576, 2, 2, true},
    {"D1_422", 704, 576, 2, 1, false},      {"D1_422_DRI", 704, 576, 2, 1, true},
    {"1080p_420", 1920, 1080, 2, 2, false}, {"1080p_420_DRI", 1920, 1080, 2, 2, true},
    {"1080p_422", 1920, 1080, 2, 1, false}, {"1080p_422_DRI", 1920, 1080, 2, 1, true},
};

// One encoded frame with a decoder of each kind ready to decode it again and again, so that
// encoding and set-up stay outside the timed loops. It owns both handles and releases them in the
// destructor, so it must be passed by reference and not copied.
struct Sides {
    std::vector<uint8_t> jpeg;
    JpegDecHandle ours = nullptr;
    tjhandle turbo = nullptr;
    std::vector<uint8_t> planes[3];
    int strides[3] = {};

    explicit Sides(const Case& c)
    {
        jpegtest::FrameSpec s;
        s.width = c.width;
        s.height = c.height;
        s.lumaH = c.lumaH;
        s.lumaV = c.lumaV;
        s.quality = 80;
        // The interval is counted in MCUs, so one row's worth is the width divided by the MCU
        // width, rounded up: (704 + 15) / 16 gives 44 for D1 and (1920 + 15) / 16 gives 120 for
        // 1080p. Zero leaves restart intervals out.
        s.restartInterval = c.restartPerRow ? (c.width + 8 * c.lumaH - 1) / (8 * c.lumaH) : 0;
        jpeg = jpegtest::encodeFrame(s);
        JpegDecCreateRecord record;
        record.maxWidth = c.width;
        record.maxHeight = c.height;
        ours = JpegDecCreate(&record);
        turbo = tjInitDecompress();
        // The cases differ in lumaV only, so it alone tells the two layouts apart; a case with
        // another sampling needs its own choice here.
        int subsamp = c.lumaV == 2 ? TJSAMP_420 : TJSAMP_422;
        for (int i = 0; i < 3; ++i) {
            strides[i] = tjPlaneWidth(i, c.width, subsamp);
            // A stride of 0 means the plane's own width without padding, which agrees with
            // strides[i]. For D1 4:2:0 that gives 704 x 576 luma and 352 x 288 for each chroma
            // plane.
            planes[i].resize(static_cast<size_t>(tjPlaneSizeYUV(i, c.width, 0, c.height, subsamp)));
        }
    }
    ~Sides()
    {
        JpegDecRelease(ours);
        tjDestroy(turbo);
    }

    bool decodeOurs(JpegFrameOutput* out)
    {
        return JpegDecFrame(ours, jpeg.data(), jpeg.size(), 0, 0, out) == 0;
    }
    bool decodeTurbo(int width, int height)
    {
        unsigned char* dst[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        // With no flags set, TurboJPEG decompresses with its accurate transform; a fast-transform
        // flag would change both its speed and its samples.
        return tjDecompressToYUVPlanes(turbo, jpeg.data(), static_cast<unsigned long>(jpeg.size()), dst,
                                       width, strides, height, 0) == 0;
    }
};

// Largest difference between the two luma planes.
int lumaDifference(const JpegFrameOutput& out, const Sides& s, int width, int height)
{
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each side is indexed with its own stride, as the two may pad rows differently. The
            // samples are promoted to int, so the difference can be negative until abs.
            int d = out.y[static_cast<size_t>(y) * out.lumaStride + x] -
                    s.planes[0][static_cast<size_t>(y) * s.strides[0] + x];
            worst = std::max(worst, std::abs(d));
        }
    return worst;
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void BM_Mjpeg(benchmark::State& state, Case c)
{
    Sides s(c);
    JpegFrameOutput out;
    for (auto _ : state) {
        if (!s.decodeOurs(&out))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.y);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TurboJpeg(benchmark::State& state, Case c)
{
    Sides s(c);
    for (auto _ : state) {
        if (!s.decodeTurbo(c.width, c.height))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(s.planes[0].data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Speed against TurboJPEG: its time over ours for the same frames, timed in
// alternating blocks on the thread's CPU clock (goal: at least 0.7).
void BM_RatioToTurboJpeg(benchmark::State& state, Case c)
{
    Sides s(c);
    JpegFrameOutput out;
    // One checked decode on each side before the timing also fills the planes that are compared
    // next.
    if (!s.decodeOurs(&out) || !s.decodeTurbo(c.width, c.height)) {
        state.SkipWithError("decoding failed");
        return;
    }
    int difference = lumaDifference(out, s, c.width, c.height);
    // A difference of exactly 2 still passes; from 3 on no ratio is reported, since the two sides
    // would not be doing the same work.
    if (difference > 2) {
        state.SkipWithError("planes differ by more than 2");
        return;
    }
    // An iteration decodes the frame 8 times on each side, so the clock is read three times for 16
    // decodes and its cost hardly counts.
    constexpr int kBlock = 8;
    double oursTime = 0, turboTime = 0;
    for (auto _ : state) {
        double t0 = cpuSeconds();
        for (int i = 0; i < kBlock; ++i)
            s.decodeOurs(&out);
        double t1 = cpuSeconds();
        for (int i = 0; i < kBlock; ++i)
            s.decodeTurbo(c.width, c.height);
        double t2 = cpuSeconds();
        oursTime += t1 - t0;
        turboTime += t2 - t1;
    }
    // Both sides decode equally many frames, so the totals can be divided directly: 8 ms for
    // TurboJPEG against 10 ms for ours gives 0.8, and a higher value means ours is faster.
    state.counters["ratio"] = turboTime / oursTime;
    state.counters["ours_ms"] = 1000 * oursTime / (kBlock * static_cast<double>(state.iterations()));
    state.counters["turbo_ms"] = 1000 * turboTime / (kBlock * static_cast<double>(state.iterations()));
    state.counters["max_luma_diff"] = difference;
}

int registerAll()
{
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_Mjpeg/") + c.name).c_str(), BM_Mjpeg, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_TurboJpeg/") + c.name).c_str(), BM_TurboJpeg, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_RatioToTurboJpeg/") + c.name).c_str(),
                                     BM_RatioToTurboJpeg, c)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    return 0;
}
// The variable exists for its initializer, which registers the cases before main runs them.
const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
