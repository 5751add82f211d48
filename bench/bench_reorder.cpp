// Reordering of a UDP preview under loss and reordering, beside the same
// packets fed in order through the same engine in the same run. A simulated
// device answers every resend request 20 ms later (the answer can be lost
// again); packets arrive 10 ms apart, four packets to a 40 ms frame. Sound
// alone: payloads 20 ms apart, lost and reordered the same ways.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "netclient/Reorder.h"

namespace {

constexpr uint32_t kFrames = 1000;
constexpr uint32_t kPerFrame = 4;
constexpr uint32_t kGop = 25;
constexpr uint32_t kStepMs = 10;

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::vector<std::vector<uint8_t>> MakePackets()
{
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t f = 1; f <= kFrames; ++f) {
        for (uint32_t i = 0; i < kPerFrame; ++i) {
            std::vector<uint8_t> p(devlink::kMediaHeadSize + 1024, uint8_t(f));
            uint8_t type = (f - 1) % kGop == 0 ? devlink::kFrameTypeKey : devlink::kFrameTypeVideo;
            uint32_t head[8] = {devlink::kMediaMagic, f, i, kPerFrame, uint32_t(type) << 24, 0, 0, 1024};
            std::memcpy(p.data(), head, sizeof head);
            p[devlink::kMediaHeadSize + 28] = 0;  // 25 frames per second
            packets.push_back(std::move(p));
        }
    }
    return packets;
}

// Which of the packets and answers, in the order they come, the network
// loses: drawn before the clock starts. A draw through the library's
// uniform_real_distribution costs about 100 ns built with clang (it takes a
// long double logarithm at every call) against 5 with gcc: timed, it was
// more than the engine's own work on a packet, and most of what the sound
// figures of a clang build measured.
class Losses {
public:
    Losses(uint32_t seed, double loss) : rng_(seed), loss_(loss) { Draw(kAhead); }
    bool Next()
    {
        if (loss_ <= 0)
            return false;
        if (next_ == lost_.size())
            Draw(kAhead);  // more answers than drawn for: not in these runs
        return lost_[next_++] != 0;
    }

private:
    // More than the packets and answers of any run here (at most about 7300).
    static constexpr size_t kAhead = 8192;
    void Draw(size_t count)
    {
        for (size_t i = 0; i < count && loss_ > 0; ++i)
            lost_.push_back(std::uniform_real_distribution<double>(0, 1)(rng_) < loss_ ? 1 : 0);
    }
    std::mt19937 rng_;
    double loss_;
    std::vector<uint8_t> lost_;
    size_t next_ = 0;
};

struct Run : devlink::IReorderSink {
    const std::vector<std::vector<uint8_t>>& packets;
    Losses losses;
    uint64_t frames = 0;
    uint64_t resends = 0;
    uint64_t lost = 0;
    struct Due {
        uint32_t at;
        size_t id;
    };
    std::vector<Due> due;
    uint32_t now = 0;

    Run(const std::vector<std::vector<uint8_t>>& p, double l) : packets(p), losses(7, l) {}
    bool Lose() { return losses.Next(); }
    void OnVideoFrame(const uint8_t*, size_t) override { ++frames; }
    void OnAudio(const uint8_t*, size_t) override {}
    void SendResend(const uint8_t* request, size_t) override
    {
        ++resends;
        uint32_t frame, index;
        std::memcpy(&frame, request + 8, 4);
        std::memcpy(&index, request + 12, 4);
        if (frame >= 1 && frame <= kFrames && index < kPerFrame)
            due.push_back({now + 20, size_t(frame - 1) * kPerFrame + index});
    }

    void Feed(devlink::CReorder& engine, const std::vector<size_t>& order)
    {
        for (size_t j = 0; j < order.size() + 300; ++j) {  // then 3 s to drain
            now = uint32_t(j) * kStepMs;
            std::vector<Due> ready;
            for (size_t k = 0; k < due.size();) {
                if (due[k].at > now) {
                    ++k;
                    continue;
                }
                ready.push_back(due[k]);
                due[k] = due.back();
                due.pop_back();
            }
            for (const Due& d : ready)
                if (!Lose())
                    engine.OnPacket(packets[d.id].data(), packets[d.id].size(), now);
            if (j < order.size()) {
                if (Lose())
                    ++lost;
                else
                    engine.OnPacket(packets[order[j]].data(), packets[order[j]].size(), now);
            }
            engine.Pace(now);
        }
    }
};

std::vector<size_t> Shuffled(int depth)
{
    std::mt19937 rng(11);
    std::vector<std::pair<double, size_t>> keyed;
    for (size_t i = 0; i < size_t(kFrames) * kPerFrame; ++i)
        keyed.push_back({double(i) + std::uniform_int_distribution<int>(0, depth)(rng), i});
    std::stable_sort(keyed.begin(), keyed.end());
    std::vector<size_t> order;
    for (auto& k : keyed)
        order.push_back(k.second);
    return order;
}

void BM_Reorder(benchmark::State& state)
{
    const double loss = double(state.range(0)) / 100;
    const int depth = int(state.range(1));
    static const auto packets = MakePackets();
    const auto order = Shuffled(depth);
    std::vector<size_t> inOrder(order.size());
    for (size_t i = 0; i < inOrder.size(); ++i)
        inOrder[i] = i;
    int64_t lossyNs = 0, plainNs = 0;
    uint64_t frames = 0, plainFrames = 0, resends = 0, lost = 0;
    for (auto _ : state) {
        std::atomic<uint32_t> counter{0};
        Run lossy(packets, loss);
        devlink::CReorder a(lossy, &counter);
        int64_t start = ThreadCpuNs();
        lossy.Feed(a, order);
        lossyNs += ThreadCpuNs() - start;
        Run plain(packets, 0);
        devlink::CReorder b(plain, &counter);
        start = ThreadCpuNs();
        plain.Feed(b, inOrder);
        plainNs += ThreadCpuNs() - start;
        frames += lossy.frames;
        plainFrames += plain.frames;
        resends += lossy.resends;
        lost += lossy.lost;
    }
    state.counters["frames_per_s"] = double(frames) / (double(lossyNs) / 1e9);
    state.counters["inorder_frames_per_s"] = double(plainFrames) / (double(plainNs) / 1e9);
    state.counters["delivered_share"] = double(frames) / double(plainFrames);
    state.counters["resends_per_lost"] = lost ? double(resends) / double(lost) : 0;
}

BENCHMARK(BM_Reorder)
    ->ArgNames({"loss_pct", "depth"})
    ->ArgsProduct({{1, 5, 10}, {1, 10, 50}})
    ->Unit(benchmark::kMillisecond);

constexpr uint32_t kSounds = 4000;

struct SoundRun : devlink::IReorderSink {
    uint64_t payloads = 0;
    void OnVideoFrame(const uint8_t*, size_t) override {}
    void OnAudio(const uint8_t*, size_t) override { ++payloads; }
    void SendResend(const uint8_t*, size_t) override {}
};

// The CPU time of a payload's way through the sound ordering, payloads
// arriving every 20 ms in `order` (a share lost), then 3 s to drain.
int64_t FeedSound(devlink::CReorder& engine, const std::vector<std::vector<uint8_t>>& payloads,
                  const std::vector<size_t>& order, double loss)
{
    Losses losses(5, loss);
    std::vector<uint8_t> lost(order.size());
    for (uint8_t& one : lost)
        one = losses.Next() ? 1 : 0;
    const int64_t start = ThreadCpuNs();
    uint32_t now = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        now += 20;
        if (lost[k] == 0)
            engine.OnPacket(payloads[order[k]].data(), payloads[order[k]].size(), now);
        engine.Pace(now);
    }
    for (int step = 0; step < 150; ++step)
        engine.Pace(now += 20);
    return ThreadCpuNs() - start;
}

void BM_ReorderSound(benchmark::State& state)
{
    const double loss = double(state.range(0)) / 100;
    const int depth = int(state.range(1));
    static const auto payloads = [] {
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t n = 1; n <= kSounds; ++n) {
            std::vector<uint8_t> p(devlink::kMediaHeadSize + 320, uint8_t(n));
            uint32_t head[8] = {
                devlink::kMediaMagic, n, 0, 1, uint32_t(devlink::kFrameTypeAudio) << 24, 0, 0, 320};
            std::memcpy(p.data(), head, sizeof head);
            out.push_back(std::move(p));
        }
        return out;
    }();
    std::vector<size_t> order(kSounds);
    std::mt19937 rng(13);
    std::vector<std::pair<double, size_t>> keyed;
    for (size_t i = 0; i < kSounds; ++i)
        keyed.push_back({double(i) + std::uniform_int_distribution<int>(0, depth)(rng), i});
    std::stable_sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < kSounds; ++i)
        order[i] = keyed[i].second;
    int64_t ns = 0;
    uint64_t payloadsOut = 0;
    for (auto _ : state) {
        std::atomic<uint32_t> counter{0};
        SoundRun run;
        devlink::CReorder engine(run, &counter);
        ns += FeedSound(engine, payloads, order, loss);
        payloadsOut += run.payloads;
    }
    state.counters["payloads_per_s"] = double(payloadsOut) / (double(ns) / 1e9);
    state.counters["delivered_share"] = double(payloadsOut) / (double(kSounds) * double(state.iterations()));
}

BENCHMARK(BM_ReorderSound)
    ->ArgNames({"loss_pct", "depth"})
    ->ArgsProduct({{0, 5}, {0, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
