// Packet collection of Devlink's channels: ChannelBase::OnReceive over a
// recorded mix of COMM_HEAD packets (heads alone and bodies of 1 byte to
// 16 KiB) cut into random blocks, against a plain memcpy of the same bytes
// in the same blocks, in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "netclient/ChannelBase.h"

namespace {

struct Recording {
    std::vector<unsigned char> bytes;
    std::vector<uint32_t> blocks;
};

const Recording& TheRecording()
{
    static const Recording recording = [] {
        Recording r;
        std::mt19937 random(42);
        for (int i = 0; i < 4000; ++i) {
            const uint32_t length = i % 4 == 0 ? 0 : 1 + random() % 16384;
            // Keep-alive packets: collected and dispatched, with no reply slot work.
            COMM_HEAD head{kCommMagic, 1, 0, 0, 0, 0, length};
            const size_t at = r.bytes.size();
            r.bytes.resize(at + kCommHeadSize + length, uint8_t(i));
            EncodeCommHead(head, &r.bytes[at]);
        }
        for (size_t used = 0; used < r.bytes.size();) {
            uint32_t size = 1 + random() % 8192;
            if (used + size > r.bytes.size())
                size = uint32_t(r.bytes.size() - used);
            r.blocks.push_back(size);
            used += size;
        }
        return r;
    }();
    return recording;
}

void BM_ChannelCollect(benchmark::State& state)
{
    const Recording& r = TheRecording();
    ChannelBase channel;
    for (auto _ : state) {
        const unsigned char* at = r.bytes.data();
        for (uint32_t block : r.blocks) {
            if (channel.OnReceive(at, block) != 0) {
                state.SkipWithError("collection broke");
                return;
            }
            at += block;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 4000);
}

void BM_PlainMemcpy(benchmark::State& state)
{
    const Recording& r = TheRecording();
    std::vector<unsigned char> target(kPacketBufferSize);
    for (auto _ : state) {
        const unsigned char* at = r.bytes.data();
        uint32_t filled = 0;
        for (uint32_t block : r.blocks) {
            if (filled + block > target.size())
                filled = 0;
            std::memcpy(target.data() + filled, at, block);
            filled += block;
            at += block;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 4000);
}

}  // namespace

BENCHMARK(BM_ChannelCollect);
BENCHMARK(BM_PlainMemcpy);

BENCHMARK_MAIN();
