// What open ports cost, in CPU-seconds of the whole process per
// wall-second:
// - idle: 128 ports with their three threads each and no data, against a
//   process with no port open;
// - playing: 16 ports each fed a CIF H.264 stream at 25 frames a second
//   through PLAY_PutDecStreamData, decoded and shown by the ports' own
//   threads on the memory desktop, against 16 threads each decoding the same
//   access units at the same pace with libavcodec alone (one thread per
//   decoder), without and with the conversion to RGB32.
// The process counter includes whatever else the process does (the feeding
// thread, the benchmark's own), the same for both sides. Run with
// --benchmark_enable_random_interleaving=true so that the repetitions of the
// two sides alternate on a machine whose load changes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "platform/directdraw/DirectDraw.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "player/video/ColourConversion.h"
#include "tests/player/video/H264Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCifWidth = 352;
constexpr int kCifHeight = 288;
constexpr uint32_t kCifH264Code = 18;  // the resolution code of a 352 x 288 H.264 stream
constexpr auto kFrameTime = std::chrono::milliseconds(40);
constexpr auto kMeasured = std::chrono::milliseconds(1000);
constexpr auto kSettle = std::chrono::milliseconds(1000);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Runs the benchmark's iterations, each `kMeasured` of wall time in which
// the work goes on by itself, and sets the process's CPU-seconds per
// wall-second and `doneName` per wall-second from `done()`, a running count.
template <class Done>
void measure(benchmark::State& state, const char* doneName, Done done)
{
    double cpu = 0, wall = 0, count = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
        const double done0 = static_cast<double>(done());
        std::this_thread::sleep_for(kMeasured);
        const double spentWall = wallSeconds() - wall0;
        cpu += processCpuSeconds() - cpu0;
        count += static_cast<double>(done()) - done0;
        wall += spentWall;
        state.SetIterationTime(spentWall);
    }
    state.counters["cpu_s_per_wall_s"] = wall > 0 ? cpu / wall : 0;
    state.counters[doneName] = wall > 0 ? count / wall : 0;
}

// Calls step(frame) for frame 0, 1, 2 ... one frame time apart, as a
// camera's stream arrives, until `stop` is set; a late step makes the next
// ones follow sooner, so the pace holds on average.
template <class Step>
void paced(const std::atomic<bool>& stop, Step step)
{
    auto due = Clock::now();
    for (uint32_t frame = 0; !stop; ++frame) {
        step(frame);
        due += kFrameTime;
        std::this_thread::sleep_until(due);
    }
}

// A thread of its own for body(stop), which runs until `stop` is set: by the
// destructor, which then waits for it to end.
class StoppableThread {
public:
    StoppableThread() = default;
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;
    ~StoppableThread()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    template <class Body>
    void start(Body body)
    {
        thread_ = std::thread([this, body] { body(stop_); });
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Two seconds of a camera's CIF stream, a key frame first and every second,
// so that it can be played round and round.
const std::vector<h264test::AccessUnit>& cifStream()
{
    static const auto units = [] {
        h264test::EncodeOptions options;
        options.gop = 25;
        options.preset = "veryfast";
        options.crf = 23;
        options.fineDetail = true;
        return h264test::encode(kCifWidth, kCifHeight, 50, options);
    }();
    return units;
}

// Whether the stream could be made (libx264 through libavcodec); the
// benchmark is skipped when not.
bool haveCifStream(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    if (!cifStream().empty())
        return true;
    state.SkipWithError("libx264 through libavcodec is needed");
    return false;
}

// Arg: the number of open ports. Each iteration is a second of wall time in
// which the ports have nothing to do.
void BM_IdleOpenPorts(benchmark::State& state)
{
    ddraw::LayerSettings settings;
    settings.memoryBackend = true;
    ddraw::SetLayerSettings(settings);
    ddraw::RECT r{0, 0, kCifWidth, kCifHeight};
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
    measure(state, "nothing_per_s", [] { return 0; });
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
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Feeds every port the next packet of its stream each frame time, as a
// network client's receive thread would, the time stamps going on across
// the rounds of the stream.
class Feeder {
public:
    explicit Feeder(int ports) : ports_(ports)
    {
        for (const h264test::AccessUnit& unit : cifStream())
            packets_.push_back(h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes));
        thread_.start([this](const std::atomic<bool>& stop) { Run(stop); });
    }
    int64_t Refused() const { return refused_; }

private:
    void Run(const std::atomic<bool>& stop)
    {
        paced(stop, [this](uint32_t frame) {
            std::vector<uint8_t>& p = packets_[frame % packets_.size()];
            h264test::putLe32(p, 8, frame * 40);
            for (int port = 0; port < ports_; ++port)
                if (PLAY_PutDecStreamData(port, p.data(), static_cast<int>(p.size()), kCifH264Code) != 0)
                    ++refused_;
        });
    }

    const int ports_;
    std::vector<std::vector<uint8_t>> packets_;
    std::atomic<int64_t> refused_{0};
    StoppableThread thread_;  // last: it stops before the packets go
};

// Args: the number of ports playing; 1 to have the display decline YUY2
// surfaces, so that the decoders write RGB32 as the bare decoders' second
// form does (else YUY2, what a display offers nearly always). The counter
// shown_per_s is the pictures the ports showed per wall-second (16 ports at
// 25 frames: 400).
void BM_PlayingPorts(benchmark::State& state)
{
    if (!haveCifStream(state))
        return;
    ddraw::LayerSettings settings;
    settings.memoryBackend = true;
    settings.declineYuy2 = state.range(1) == 1;
    ddraw::SetLayerSettings(settings);
    state.SetLabel(settings.declineYuy2 ? "RGB32 surfaces" : "YUY2 surfaces");
    const int ports = static_cast<int>(state.range(0));
    std::vector<ddraw::HWND> windows;
    std::vector<std::shared_ptr<vidplay::Player>> players;
    PLAY_InitLib(0);
    for (int port = 0; port < ports; ++port) {
        windows.push_back(ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kCifWidth, kCifHeight}));
        if (PLAY_InitPlayer(port, windows.back()) != 0 || PLAY_OpenStream(port) != 0) {
            state.SkipWithError("a port did not open");
            break;
        }
        vidplay::Library& lib = vidplay::library();
        std::lock_guard<std::recursive_mutex> lock(lib.portLocks[port]);
        players.push_back(lib.slots[port]);
    }
    if (static_cast<int>(players.size()) == ports) {
        Feeder feeder(ports);
        std::this_thread::sleep_for(kSettle);  // the first renderers made, the pacing under way
        measure(state, "shown_per_s", [&] {
            uint64_t shown = 0;
            for (const auto& player : players)
                shown += player->ShownPictures();
            return shown;
        });
        state.counters["refused_packets"] = static_cast<double>(feeder.Refused());
    }
    players.clear();
    for (int port = 0; port < ports; ++port)
        PLAY_ReleasePlayer(port);
    PLAY_ReleaseLib();
    for (ddraw::HWND window : windows)
        ddraw::MemoryDestroyWindow(window);
}
BENCHMARK(BM_PlayingPorts)
    ->Args({16, 0})
    ->Args({16, 1})
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// One stream decoded by libavcodec alone on a thread of its own, one access
// unit each frame time; with `convert`, each picture also goes to RGB32.
class BareDecoder {
public:
    BareDecoder(bool convert, std::atomic<int64_t>& decoded) : convert_(convert), decoded_(decoded)
    {
        for (const h264test::AccessUnit& unit : cifStream()) {
            padded_.push_back(unit.bytes);
            padded_.back().resize(unit.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        }
        rgb_.resize(static_cast<size_t>(kCifWidth) * kCifHeight * 4);
        thread_.start([this](const std::atomic<bool>& stop) { Run(stop); });
    }

private:
    void Run(const std::atomic<bool>& stop)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->thread_count = 1;
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(c, codec, nullptr);
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        const auto& units = cifStream();
        paced(stop, [&](uint32_t frame) {
            const size_t i = frame % units.size();
            p->data = padded_[i].data();
            p->size = static_cast<int>(units[i].bytes.size());
            avcodec_send_packet(c, p);
            while (avcodec_receive_frame(c, f) == 0) {
                if (convert_)
                    vidplay::video::ConvertPicture({f->data[0], f->data[1], f->data[2], f->width, f->height,
                                                    f->linesize[0], f->linesize[1]},
                                                   rgb_.data(), kCifWidth * 4, vidplay::video::kOutRgb32);
                ++decoded_;
                av_frame_unref(f);
            }
        });
        p->data = nullptr;
        p->size = 0;
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&c);
    }

    const bool convert_;
    std::atomic<int64_t>& decoded_;
    std::vector<std::vector<uint8_t>> padded_;
    std::vector<uint8_t> rgb_;
    StoppableThread thread_;  // last: it stops before the buffers go
};

// Args: the number of streams; 1 to convert each picture to RGB32. The
// counter decoded_per_s is the pictures decoded per wall-second.
void BM_BareDecodeSameStreams(benchmark::State& state)
{
    if (!haveCifStream(state))
        return;
    std::atomic<int64_t> decoded{0};
    {
        std::vector<std::unique_ptr<BareDecoder>> decoders;
        for (int64_t i = 0; i < state.range(0); ++i)
            decoders.push_back(std::make_unique<BareDecoder>(state.range(1) == 1, decoded));
        std::this_thread::sleep_for(kSettle);
        measure(state, "decoded_per_s", [&] { return decoded.load(); });
    }
    state.SetLabel(state.range(1) == 1 ? "decode + RGB32" : "decode");
}
BENCHMARK(BM_BareDecodeSameStreams)
    ->Args({16, 0})
    ->Args({16, 1})
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
