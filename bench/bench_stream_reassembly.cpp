// Stream reassembly throughput: 100 MB of mixed packets fed to the stream
// buffer in chunks of 1, 188, 1400 and 65536 bytes and as whole packets,
// against a plain memcpy of the same chunks into a 2 MiB ring, both timed
// in every iteration (counter "ratio" = reassembly time / memcpy time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "player/StreamBuffer.h"

namespace {

constexpr size_t kBlock = 4 << 20;  // one block of packets, fed 25 times
constexpr int kRepeats = 25;        // 100 MB in all

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> packetSizes;
};

const Stream& mixedStream()
{
    static Stream s = [] {
        Stream out;
        std::mt19937 random(1);
        const uint8_t types[3] = {0x0E, 0x0B, 0x0D};
        while (out.bytes.size() < kBlock) {
            uint8_t type = types[random() % 3];
            uint32_t payload = type == 0x0D ? 160 + random() % 500 : 500 + random() % 60000;
            size_t at = out.bytes.size();
            out.bytes.resize(at + 12 + payload, static_cast<uint8_t>(1 + random() % 250));
            uint8_t* p = out.bytes.data() + at;
            p[0] = 0;
            p[1] = 0;
            p[2] = 1;
            p[3] = type;
            std::memcpy(p + 4, &payload, 4);
            std::memset(p + 8, 0, 4);
            out.packetSizes.push_back(12 + payload);
        }
        return out;
    }();
    return s;
}

class CountSink : public vidplay::PacketSink {
public:
    void onPacket(const uint8_t* packet, uint32_t length, uint8_t, int) override
    {
        bytes += length;
        benchmark::DoNotOptimize(packet[length - 1]);
    }
    uint64_t bytes = 0;
};

// Calls fn(offset, length) for each chunk of the block: fixed size, or each
// packet when chunk is 0.
template <class F>
void forEachChunk(const Stream& s, size_t chunk, F&& fn)
{
    if (chunk == 0) {
        size_t at = 0;
        for (uint32_t size : s.packetSizes) {
            fn(at, size);
            at += size;
        }
        return;
    }
    for (size_t at = 0; at < s.bytes.size(); at += chunk)
        fn(at, std::min(chunk, s.bytes.size() - at));
}

void BM_ReassemblyVersusMemcpy(benchmark::State& state)
{
    const Stream& s = mixedStream();
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> ring(vidplay::StreamBuffer::kCapacity);
    double reassemblySeconds = 0;
    double memcpySeconds = 0;
    uint64_t delivered = 0;
    bool reassemblyFirst = true;
    for (auto _ : state) {
        vidplay::StreamBuffer buffer;
        CountSink sink;
        auto reassemble = [&] {
            auto t0 = std::chrono::steady_clock::now();
            for (int r = 0; r < kRepeats; ++r)
                forEachChunk(s, chunk, [&](size_t at, size_t n) {
                    buffer.Append(s.bytes.data() + at, static_cast<int>(n), 0, sink);
                });
            reassemblySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        auto copy = [&] {
            auto t0 = std::chrono::steady_clock::now();
            size_t end = 0;
            for (int r = 0; r < kRepeats; ++r)
                forEachChunk(s, chunk, [&](size_t at, size_t n) {
                    // The same bytes into a ring of the buffer's size, wrapping.
                    size_t first = std::min(n, ring.size() - end);
                    std::memcpy(ring.data() + end, s.bytes.data() + at, first);
                    std::memcpy(ring.data(), s.bytes.data() + at + first, n - first);
                    end = (end + n) % ring.size();
                });
            benchmark::DoNotOptimize(ring.data());
            benchmark::ClobberMemory();
            memcpySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        // Each goes first every other iteration, so neither always meets
        // the other's warm cache.
        if (reassemblyFirst) {
            reassemble();
            copy();
        } else {
            copy();
            reassemble();
        }
        reassemblyFirst = !reassemblyFirst;
        delivered += sink.bytes;
    }
    const double total = static_cast<double>(s.bytes.size()) * kRepeats * state.iterations();
    state.counters["reassembly_MBps"] = total / reassemblySeconds / 1e6;
    state.counters["memcpy_MBps"] = total / memcpySeconds / 1e6;
    state.counters["ratio"] = reassemblySeconds / memcpySeconds;
    state.counters["delivered_share"] = static_cast<double>(delivered) / total;
}

}  // namespace

BENCHMARK(BM_ReassemblyVersusMemcpy)
    ->ArgName("chunk")
    ->Arg(1)
    ->Arg(188)
    ->Arg(1400)
    ->Arg(65536)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

BENCHMARK_MAIN();
