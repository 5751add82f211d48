// Type-2 video decoding speed against libavcodec's MPEG-4 Part 2 decoder on
// the same source pictures, each encoded at the same quantiser (t2enc for
// type 2, libavcodec's mpeg4 encoder with a fixed qscale for the baseline),
// single thread, in the same run; and the SIMD kernels against their scalar
// twins. Items are frames (or blocks, rows for the kernels).
#include <benchmark/benchmark.h>

#include <time.h>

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

// Each stream holds exactly this many pictures, so the decoders' loops may index frames 0 to 7; a
// larger frame argument would run past the end of the vectors.
constexpr int kGop = 8;  // one I picture and seven P pictures
// Goes to the type-2 encoder as it stands and to libavcodec scaled by FF_QP2LAMBDA, so both sides
// quantise alike.
constexpr int kQ = 6;

struct Size {
    int width, height;
};
// Benchmarks take an index into this table as range(0). The widths must differ, because streams()
// caches by width alone.
const Size kSizes[] = {{352, 288}, {704, 576}, {1920, 1080}};

struct Streams {
    std::vector<std::vector<uint8_t>> type2;
    std::vector<std::vector<uint8_t>> mpeg4;
};

// Returns one byte vector per packet, or an empty result if the encoder does not open; callers
// compare the size with the frames they need before decoding. The packet count matches the picture
// count because B-frames are off and the encoder is flushed at the end.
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
    // Makes the encoder hold a constant quantiser from global_quality instead of steering towards
    // a bit rate, which would change the quantiser from picture to picture.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // libavcodec keeps quality in lambda units: quantiser 6 becomes 6 * 118 = 708.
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
    // Takes packets until the encoder wants more input or has ended. The bytes are copied out
    // because unreferencing the packet may release its buffer.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before the copy below overwrites it.
        av_frame_make_writable(frame);
        const t2enc::Picture& p = pictures[i];
        // Copied row by row, since libavcodec's line size can exceed the width: a 352-wide picture
        // has chroma rows of 176 bytes, which are padded for the 32-byte alignment, while the
        // source planes are packed.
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
    // A null frame puts the encoder into draining mode, so the last drain collects whatever it
    // held back; no further picture can be sent after this.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// Encodes once per width and keeps the result for the whole run, since the benchmark library may
// enter a function several times while it settles the iteration count. The returned reference
// stays good because a std::map does not move its elements on insertion.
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
        // Affects only the encoding, which happens outside the timed loops: 1920 wide searches
        // with 2, the two smaller sizes with 4.
        o.searchRange = w > 1000 ? 2 : 4;
        s.type2.push_back(enc.encode(pictures[t], o));
    }
    s.mpeg4 = encodeMpeg4(pictures, w, h);
    return cache.emplace(w, std::move(s)).first->second;
}

// Counts CPU time of the calling thread only, so time spent waiting for a processor is left out.
// Work on other threads would be missed too, which is why the libavcodec contexts are held to one
// thread.
int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The cast comes before the multiplication so that the product is 64-bit whatever the width of
    // tv_sec: 2 s and 5 ns give 2000000005.
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times `slow` and `fast` in blocks of `block` calls, the order swapped every
// iteration; sets `ratio` to slow's time over fast's, and each side's time per
// call in nanoseconds.
struct Sides {
    // The three strings are keys into state.counters. Code that later reads a counter back must
    // spell the key the same way, as a lookup of an unknown key creates a zero counter.
    const char* ratio;
    const char* slowNs;
    const char* fastNs;
};

// One iteration runs both sides, so the library's own time column covers the two together; the
// counters hold the separate results. The first callable is the numerator of the ratio, even where
// it is not scalar code.
template <class Slow, class Fast>
void alternate(benchmark::State& state, int block, const Sides& names, Slow scalar, Fast simd)
{
    int64_t scalarNs = 0, simdNs = 0;
    // The clock is read only around the whole block, which spreads its cost over `block` calls and
    // keeps short kernels measurable.
    auto timeBlock = [block](auto& call) {
        int64_t start = threadCpuNs();
        for (int i = 0; i < block; ++i) {
            call();
        }
        return threadCpuNs() - start;
    };
    bool scalarFirst = true;
    for (auto _ : state) {
        if (scalarFirst) {
            scalarNs += timeBlock(scalar);
            simdNs += timeBlock(simd);
        } else {
            simdNs += timeBlock(simd);
            scalarNs += timeBlock(scalar);
        }
        // Swapping the order evens out what one side leaves behind for the other, such as warm
        // caches or a changed clock speed.
        scalarFirst = !scalarFirst;
    }
    // Calls made by each side, not by both: 10 iterations with blocks of 8 give 80.
    double calls = static_cast<double>(state.iterations()) * block;
    // A fast side that measured no time at all is counted as 1 ns, which avoids a division by
    // zero.
    state.counters[names.ratio] =
        static_cast<double>(scalarNs) / static_cast<double>(simdNs > 0 ? simdNs : 1);
    state.counters[names.slowNs] = static_cast<double>(scalarNs) / calls;
    state.counters[names.fastNs] = static_cast<double>(simdNs) / calls;
}

const Sides kScalarSides{"scalar_over_simd", "scalar_ns", "simd_ns"};

// A type-2 decoder on a kernel set (null: the one it picks itself) and
// libavcodec's mpeg4 decoder, each decoding the first `frames` frames of a
// stream per call, planar output without the post filter for type 2 (as the
// player asks for it).
class Type2Decoder {
public:
    Type2Decoder(const Size& sz, const vdec2::Kernels* kernels)
        : d_(VDEC2_CreateWith(sz.width, sz.height, Vdec2KernelSet::Sse, false))
    {
        // The kernel set is swapped before the first decode, so no picture is decoded with a
        // mixture. The decoder keeps only the pointer, so the set must outlive it.
        if (kernels != nullptr) {
            d_->kernels = kernels;
        }
        Vdec2Geometry g = VDEC2_GetGeometry(d_);
        VDEC2_SetOutput(d_, g.width16, 0x0601);
        // One byte of luma per pixel plus two quarter-size chroma planes: a geometry of 352 by 288
        // takes 101376 * 3 / 2 = 152064 bytes.
        out_.resize(static_cast<size_t>(g.width16) * g.height16 * 3 / 2);
    }
    ~Type2Decoder() { VDEC2_Destroy(d_); }
    // The decoder handle is owned through a raw pointer, so a copy would destroy it twice.
    Type2Decoder(const Type2Decoder&) = delete;
    Type2Decoder& operator=(const Type2Decoder&) = delete;
    void decode(const Streams& s, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const auto& f = s.type2[i];
            benchmark::DoNotOptimize(
                VDEC2_DecodeFrame(d_, f.data(), f.size(), out_.data(), kVdec2SkipFilter));
        }
    }

private:
    Vdec2* d_;
    std::vector<uint8_t> out_;
};

class Mpeg4Decoder {
public:
    Mpeg4Decoder()
    {
        ctx_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MPEG4));
        // Must be set before avcodec_open2, which reads it when it sets up threading.
        ctx_->thread_count = 1;
        ok_ = avcodec_open2(ctx_, ctx_->codec, nullptr) == 0;
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~Mpeg4Decoder()
    {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
    }
    Mpeg4Decoder(const Mpeg4Decoder&) = delete;
    Mpeg4Decoder& operator=(const Mpeg4Decoder&) = delete;
    bool ok() const { return ok_; }
    void decode(const Streams& s, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // The packet only borrows the stream's bytes; the cast is needed because AVPacket has
            // no const data pointer.
            pkt_->data = const_cast<uint8_t*>(s.mpeg4[i].data());
            pkt_->size = static_cast<int>(s.mpeg4[i].size());
            avcodec_send_packet(ctx_, pkt_);
            // One packet need not give exactly one picture. The decoder is not drained with a null
            // packet, which would end decoding, so a picture it holds back comes out after a later
            // packet, possibly in the next call.
            while (avcodec_receive_frame(ctx_, frame_) == 0) {
                benchmark::DoNotOptimize(frame_->data[0]);
            }
        }
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool ok_ = false;
};

// Type 2 against mpeg4 on the same pictures, alternating: mpeg4_over_type2
// above 1 means type 2 decodes faster. range(0) size, range(1) frames (1: the
// I picture alone, 8: the group of I and seven P).
void DecodeRatio(benchmark::State& state)
{
    const Size sz = kSizes[state.range(0)];
    const int frames = static_cast<int>(state.range(1));
    // Encoding, when it is needed, happens here, ahead of the timed loop.
    const Streams& s = streams(sz.width, sz.height);
    Mpeg4Decoder mpeg4;
    // An encoder that failed to open leaves mpeg4 empty, and this test keeps decode() from
    // indexing into it.
    if (!mpeg4.ok() || s.mpeg4.size() < static_cast<size_t>(frames)) {
        state.SkipWithError("mpeg4 encoding or decoder failed");
        return;
    }
    Type2Decoder type2(sz, nullptr);
    const Sides sides{"mpeg4_over_type2", "mpeg4_ns", "type2_ns"};
    const int block = sz.width > 1000 ? 2 : 8;
    alternate(
        state, block, sides, [&] { mpeg4.decode(s, frames); }, [&] { type2.decode(s, frames); });
    // Derived from the counters alternate() has just set, so it must follow that call. The time is
    // per call of `frames` frames: 8 frames in 4000000 ns make 2000 frames per second.
    state.counters["type2_fps"] = 1e9 * frames / state.counters["type2_ns"];
    state.counters["mpeg4_fps"] = 1e9 * frames / state.counters["mpeg4_ns"];
}

// The whole decoder on its SSE2 kernels against the same on AVX2.
void DecodeSse2OverAvx2(benchmark::State& state)
{
    // Checked before the AVX2 kernels are used, as their instructions would fault on a processor
    // without them.
    if (!vdec2::hasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const Size sz = kSizes[state.range(0)];
    const int frames = static_cast<int>(state.range(1));
    const Streams& s = streams(sz.width, sz.height);
    // Two separate decoders, so each side predicts from its own earlier pictures and neither
    // disturbs the other.
    Type2Decoder sse2(sz, &vdec2::sse2Kernels()), avx2(sz, &vdec2::avx2Kernels());
    const Sides sides{"sse2_over_avx2", "sse2_ns", "avx2_ns"};
    alternate(
        state, sz.width > 1000 ? 2 : 8, sides, [&] { sse2.decode(s, frames); },
        [&] { avx2.decode(s, frames); });
}

BENCHMARK(DecodeRatio)->ArgsProduct({{0, 1, 2}, {1, kGop}})->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSse2OverAvx2)->ArgsProduct({{0, 1, 2}, {1, kGop}})->Unit(benchmark::kMillisecond);

// Averages the size of the first `count` frames, so that speed can be read beside the bits each
// codec spent. `count` must be at least 1 and no more than the stream holds.
void reportBytes(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames, int count)
{
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        bytes += frames[i].size();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / count;
    // kIsRate makes the library divide the number of decoded frames by the measured time.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}

// Type 2: planar output without the post filter (as the player asks for it).
void Type2(benchmark::State& state, int frames, bool scalar)
{
    const Size sz = kSizes[state.range(0)];
    const Streams& s = streams(sz.width, sz.height);
    // The last argument selects the scalar kernels; everything else matches the set-up in
    // Type2Decoder, so the two runs differ only in the kernels.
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

// Times libavcodec alone on the library's own clock, as the counterpart of Type2; DecodeRatio puts
// the two side by side in one loop instead.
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

// The registered functions take only the state, so these wrappers fix the frame count and the
// kernel choice.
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
// The scalar kernels run at the smallest size only, 352 by 288.
BENCHMARK(BM_Type2_IP_ScalarKernels)->Arg(0)->Unit(benchmark::kMillisecond);

// Kernels against their scalar twins. Each side runs in blocks of calls on
// the thread's CPU clock, the order of the sides swapped every iteration, so
// a loaded machine slows both alike; the counter scalar_over_simd is the
// scalar side's time over the vector side's.
// The vector set of a benchmark argument: 1 SSE2, 2 AVX2 (null where the
// processor lacks it).
const vdec2::Kernels* vectorSet(int arg)
{
    // Any argument other than 1 is taken as a request for AVX2. Callers must test for null and
    // skip the run.
    if (arg == 1) {
        return &vdec2::sse2Kernels();
    }
    return vdec2::hasAvx2() ? &vdec2::avx2Kernels() : nullptr;
}

constexpr int kPlacements = 16;  // blocks per call, at different places of a plane
constexpr int kPlanePitch = 96;

struct KernelInput {
    // Each block is 64 * 2 = 128 bytes, a multiple of 32, so the alignment of the array holds for
    // every block in it.
    alignas(32) int16_t coefficients[kPlacements][64];
    std::vector<uint8_t> plane;
    std::vector<uint8_t> out;
    KernelInput() : plane(kPlanePitch * 40), out(kPlanePitch * 40)
    {
        // A fixed seed gives the same data in each run, so results can be compared between runs.
        std::mt19937 rng(1);
        for (auto& b : coefficients) {
            for (auto& v : b) {
                // rng() is unsigned, so the remainder becomes an int before 256 is taken off; the
                // values run from -256 to 255.
                v = static_cast<int16_t>(static_cast<int>(rng() % 512) - 256);
            }
        }
        for (auto& v : plane) {
            v = static_cast<uint8_t>(rng());
        }
    }
    size_t place(int i) const
    {
        return static_cast<size_t>(i % 4) * 20 + static_cast<size_t>(i / 4) * 3 * kPlanePitch;
    }
};

KernelInput& kernelInput()
{
    static KernelInput input;
    return input;
}

// One call: the kernel on each of the kPlacements blocks.
using KernelCall = void (*)(const vdec2::Kernels&, KernelInput&);

void callIdct(const vdec2::Kernels& k, KernelInput& in)
{
    alignas(32) int16_t work[64];
    for (auto& b : in.coefficients) {
        // The transform works in place, so each call gets a fresh copy; otherwise later calls
        // would transform earlier results. The copy is part of both sides' time and pulls the
        // ratio slightly towards 1.
        std::memcpy(work, b, sizeof work);
        k.idct(work);
        benchmark::DoNotOptimize(work);
    }
}

// The choice between add and put is fixed at compile time, so it costs nothing in the measured
// loop.
template <bool Add>
void callBlock(const vdec2::Kernels& k, KernelInput& in)
{
    for (int i = 0; i < kPlacements; ++i) {
        (Add ? k.add : k.put)(in.coefficients[i], in.out.data() + in.place(i), kPlanePitch);
    }
    benchmark::DoNotOptimize(in.out.data());
}

// Kind indexes the kernel tables: 0 full, 1 H, 2 V, 3 HV, as registered below. The source starts
// one byte to the right of the destination's place, so the two are never equally aligned.
template <int Size, int Kind>
void callPredict(const vdec2::Kernels& k, KernelInput& in)
{
    for (int i = 0; i < kPlacements; ++i) {
        (Size == 16 ? k.predict16 : k.predict8)[Kind](in.plane.data() + in.place(i) + 1,
                                                      in.out.data() + in.place(i), kPlanePitch);
    }
    benchmark::DoNotOptimize(in.out.data());
}

// The nanosecond counters are per call, which means per 16 blocks; the scalar set is always the
// numerator.
void KernelRatio(benchmark::State& state, KernelCall call)
{
    const vdec2::Kernels* simd = vectorSet(static_cast<int>(state.range(0)));
    if (simd == nullptr) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    KernelInput& in = kernelInput();
    alternate(
        state, 256, kScalarSides, [&] { call(vdec2::scalarKernels(), in); }, [&] { call(*simd, in); });
    // Counts one side's blocks only: 256 * 16 = 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * 256 * kPlacements);
}

// Picture-wide kernels: a CIF picture of noise, in the decoder's layout.
struct PictureInput {
    static constexpr int kWidth = 352, kHeight = 288, kPitch = 384;
    // The output sizes are initialised from luma and chroma, so those two must stay declared
    // first. `out` has room for 4 bytes per pixel, the widest format in ConvertRatio.
    std::vector<uint8_t> luma, chroma, outLuma, outChroma, out;
    vdec2::PlanePicture picture;
    PictureInput()
        : luma(kPitch * kHeight),
          chroma(kPitch * kHeight / 2),
          outLuma(luma.size()),
          outChroma(chroma.size()),
          out(static_cast<size_t>(kWidth) * 4 * kHeight)
    {
        std::mt19937 rng(2);
        // Blocks of gentle slopes with small noise, so the filter takes each of its modes.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Within an 8 by 8 block only the noise of 0 to 2 varies, and the base level steps
                // at block edges: the block at x = 8, y = 0 has base 97, the one at x = 32 has 60
                // + 148 % 120 = 88. The maximum, 60 + 119 + 2 = 181, fits a byte.
                luma[y * kPitch + x] = static_cast<uint8_t>(60 + (x / 8 * 37 + y / 8 * 11) % 120 + rng() % 3);
            }
        }
        for (int y = 0; y < kHeight / 2; ++y) {
            // Runs over the full pitch, not the picture width, because both chroma planes share
            // each row: the first starts at byte 0, the second at byte 192.
            for (int x = 0; x < kPitch; ++x) {
                chroma[y * kPitch + x] = static_cast<uint8_t>(100 + (x / 8 * 13) % 60 + rng() % 2);
            }
        }
        // These pointers lead into this object's own vectors, so a copy of the object would still
        // refer to the original's planes.
        picture = vdec2::PlanePicture{luma.data(), chroma.data(), chroma.data() + kPitch / 2, kPitch, kPitch,
                                      kWidth,      kHeight};
    }
};

PictureInput& pictureInput()
{
    static PictureInput input;
    return input;
}

// Conversion of the picture into format index (range 0), RGB form of the
// kernel set (range 1: 0 Sse, 1 Mmx).
void ConvertRatio(benchmark::State& state)
{
    PictureInput& in = pictureInput();
    int index = static_cast<int>(state.range(0));
    auto set = state.range(1) ? Vdec2KernelSet::Mmx : Vdec2KernelSet::Sse;
    // Bytes per pixel by format index, used for the row pitch: index 3 gives 352 * 3 = 1056. The
    // registered runs use indexes 1 to 5.
    static const int kBytes[7] = {0, 2, 4, 3, 2, 2, 1};
    vdec2::OutputSettings settings{index, PictureInput::kWidth * kBytes[index]};
    // Both sides share this call and differ only in the flag, so format, kernel set and buffers
    // are the same for each.
    auto run = [&](bool simd) {
        vdec2::convertPicture(in.picture, in.out.data(), settings, set, simd);
        benchmark::DoNotOptimize(in.out.data());
    };
    alternate(
        state, 4, kScalarSides, [&] { run(false); }, [&] { run(true); });
    state.SetItemsProcessed(state.iterations() * 4);
}

// The post filter over the picture at quantiser range(1), by the rules of
// the kernel set range(0) (0 Sse, 1 Mmx).
void FilterRatio(benchmark::State& state)
{
    PictureInput& in = pictureInput();
    auto set = state.range(0) ? Vdec2KernelSet::Mmx : Vdec2KernelSet::Sse;
    int q = static_cast<int>(state.range(1));
    const int pitch = PictureInput::kPitch;
    // The filtered picture goes to planes of its own, laid out like the source with the second
    // chroma plane half a pitch in. Filtering in place would feed each call the smoothed result of
    // the one before.
    auto run = [&](bool simd) {
        vdec2::postFilter(in.picture, in.outLuma.data(), in.outChroma.data(), in.outChroma.data() + pitch / 2,
                          q, set, simd);
        benchmark::DoNotOptimize(in.outLuma.data());
    };
    alternate(
        state, 4, kScalarSides, [&] { run(false); }, [&] { run(true); });
    state.SetItemsProcessed(state.iterations() * 4);
}

// Arguments 1 and 2 select SSE2 and AVX2 in vectorSet, so each kernel is measured twice against
// the same scalar twin.
BENCHMARK_CAPTURE(KernelRatio, Idct, callIdct)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Put, callBlock<false>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Add, callBlock<true>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict16Full, callPredict<16, 0>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict16H, callPredict<16, 1>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict16V, callPredict<16, 2>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict16HV, callPredict<16, 3>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict8Full, callPredict<8, 0>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict8H, callPredict<8, 1>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict8V, callPredict<8, 2>)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(KernelRatio, Predict8HV, callPredict<8, 3>)->Arg(1)->Arg(2);
// Formats 1..5 of the Sse form; the Mmx form's RGB formats 2..5.
BENCHMARK(ConvertRatio)->ArgsProduct({{1, 2, 3, 4, 5}, {0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertRatio)->ArgsProduct({{2, 3, 4, 5}, {1}})->Unit(benchmark::kMicrosecond);
// Both rule sets at quantisers 4 and 16, four runs in all.
BENCHMARK(FilterRatio)->ArgsProduct({{0, 1}, {4, 16}})->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to main(), so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
