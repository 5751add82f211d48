// Type-2 video decoding speed against libavcodec's MPEG-4 Part 2 decoder on
// the same source pictures, each encoded at the same quantiser (t2enc for
// type 2, libavcodec's mpeg4 encoder with a fixed qscale for the baseline),
// single thread, in the same run; and the SIMD kernels against their scalar
// twins. Items are frames (or blocks, rows for the kernels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "player/codec2/Vdec2.h"
#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Kernels.h"
#include "tools/t2enc/T2Enc.h"

namespace {

constexpr int kGop = 8;  // one I picture and seven P pictures
constexpr int kQ = 6;

struct Size {
    int width, height;
};
const Size kSizes[] = {{352, 288}, {704, 576}, {1920, 1080}};

struct Streams {
    std::vector<std::vector<uint8_t>> type2;
    std::vector<std::vector<uint8_t>> mpeg4;
};

std::vector<std::vector<uint8_t>> encodeMpeg4(const std::vector<t2enc::Picture>& pictures, int w, int h)
{
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = kGop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * kQ;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 32);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        av_frame_make_writable(frame);
        const t2enc::Picture& p = pictures[i];
        for (int y = 0; y < h; ++y) {
            std::memcpy(frame->data[0] + y * frame->linesize[0], &p.y[static_cast<size_t>(y) * w], w);
        }
        for (int y = 0; y < h / 2; ++y) {
            std::memcpy(frame->data[1] + y * frame->linesize[1], &p.u[static_cast<size_t>(y) * (w / 2)],
                        w / 2);
            std::memcpy(frame->data[2] + y * frame->linesize[2], &p.v[static_cast<size_t>(y) * (w / 2)],
                        w / 2);
        }
        frame->pts = static_cast<int64_t>(i);
        frame->quality = ctx->global_quality;
        frame->pict_type = i % kGop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

const Streams& streams(int w, int h)
{
    static std::map<int, Streams> cache;
    auto it = cache.find(w);
    if (it != cache.end()) {
        return it->second;
    }
    std::vector<t2enc::Picture> pictures;
    for (int t = 0; t < kGop; ++t) {
        pictures.push_back(t2enc::testPicture(w, h, t));
    }
    Streams s;
    t2enc::Encoder enc(w, h);
    for (int t = 0; t < kGop; ++t) {
        t2enc::Options o;
        o.q = kQ;
        o.predicted = t != 0;
        o.searchRange = w > 1000 ? 2 : 4;
        s.type2.push_back(enc.encode(pictures[t], o));
    }
    s.mpeg4 = encodeMpeg4(pictures, w, h);
    return cache.emplace(w, std::move(s)).first->second;
}

void reportBytes(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames, int count)
{
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        bytes += frames[i].size();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / count;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}

// Type 2: planar output without the post filter (as the player asks for it).
void Type2(benchmark::State& state, int frames, bool scalar)
{
    const Size sz = kSizes[state.range(0)];
    const Streams& s = streams(sz.width, sz.height);
    Vdec2* d = VDEC2_CreateWith(sz.width, sz.height, Vdec2KernelSet::Sse, scalar);
    Vdec2Geometry g = VDEC2_GetGeometry(d);
    VDEC2_SetOutput(d, g.width16, 0x0601);
    std::vector<uint8_t> out(static_cast<size_t>(g.width16) * g.height16 * 3 / 2);
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            const auto& f = s.type2[i];
            benchmark::DoNotOptimize(VDEC2_DecodeFrame(d, f.data(), f.size(), out.data(), kVdec2SkipFilter));
        }
    }
    VDEC2_Destroy(d);
    reportBytes(state, s.type2, frames);
    state.SetItemsProcessed(state.iterations() * frames);
}

void Mpeg4(benchmark::State& state, int frames)
{
    const Size sz = kSizes[state.range(0)];
    const Streams& s = streams(sz.width, sz.height);
    if (s.mpeg4.size() < static_cast<size_t>(frames)) {
        state.SkipWithError("mpeg4 encoding failed");
        return;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            pkt->data = const_cast<uint8_t*>(s.mpeg4[i].data());
            pkt->size = static_cast<int>(s.mpeg4[i].size());
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    reportBytes(state, s.mpeg4, frames);
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_Type2_I(benchmark::State& state)
{
    Type2(state, 1, false);
}
void BM_Mpeg4_I(benchmark::State& state)
{
    Mpeg4(state, 1);
}
void BM_Type2_IP(benchmark::State& state)
{
    Type2(state, kGop, false);
}
void BM_Mpeg4_IP(benchmark::State& state)
{
    Mpeg4(state, kGop);
}
void BM_Type2_IP_ScalarKernels(benchmark::State& state)
{
    Type2(state, kGop, true);
}

BENCHMARK(BM_Type2_I)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg4_I)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type2_IP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg4_IP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type2_IP_ScalarKernels)->Arg(0)->Unit(benchmark::kMillisecond);

// Kernels: SIMD (arg 1) against the scalar twin (arg 0).
const vdec2::Kernels& kernels(const benchmark::State& state)
{
    return state.range(0) ? vdec2::sse2Kernels() : vdec2::scalarKernels();
}

void BM_KernelIdct(benchmark::State& state)
{
    const vdec2::Kernels& k = kernels(state);
    std::mt19937 rng(1);
    alignas(16) int16_t blocks[16][64];
    for (auto& b : blocks) {
        for (auto& v : b) {
            v = static_cast<int16_t>(static_cast<int>(rng() % 512) - 256);
        }
    }
    alignas(16) int16_t work[64];
    for (auto _ : state) {
        for (auto& b : blocks) {
            std::memcpy(work, b, sizeof work);
            k.idct(work);
            benchmark::DoNotOptimize(work);
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

void BM_KernelPredict16HalfHalf(benchmark::State& state)
{
    const vdec2::Kernels& k = kernels(state);
    std::vector<uint8_t> src(64 * 20, 7), dst(64 * 20);
    for (auto _ : state) {
        k.predict16[3](src.data(), dst.data(), 64);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KernelAddBlock(benchmark::State& state)
{
    const vdec2::Kernels& k = kernels(state);
    alignas(16) int16_t block[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<int16_t>(i * 7 - 200);
    }
    std::vector<uint8_t> dst(64 * 8, 100);
    for (auto _ : state) {
        k.add(block, dst.data(), 64);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConvertRgb32Cif(benchmark::State& state)
{
    const int w = 352, h = 288, pitch = 384;
    std::vector<uint8_t> y(pitch * h, 90), c(pitch * h / 2, 120);
    vdec2::PlanePicture pic{y.data(), c.data(), c.data() + pitch / 2, pitch, pitch, w, h};
    std::vector<uint8_t> out(static_cast<size_t>(w) * 4 * h);
    for (auto _ : state) {
        vdec2::convertPicture(pic, out.data(), vdec2::OutputSettings{2, w * 4}, Vdec2KernelSet::Sse,
                              state.range(0) != 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_KernelIdct)->Arg(0)->Arg(1);
BENCHMARK(BM_KernelPredict16HalfHalf)->Arg(0)->Arg(1);
BENCHMARK(BM_KernelAddBlock)->Arg(0)->Arg(1);
BENCHMARK(BM_ConvertRgb32Cif)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
