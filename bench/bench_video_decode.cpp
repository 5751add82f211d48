// H.264 through the dispatcher and engine layer into RGB32 against raw
// libavcodec decoding of the same access units plus the same conversion; and
// the colour conversion alone against libswscale's conversion of the same
// planes to the same format. Each pair is timed in alternating blocks on the
// thread's CPU clock, in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "player/video/ColourConversion.h"
#include "player/video/DecodeDispatcher.h"
#include "tests/player/video/H264Streams.h"

namespace {

using namespace vidplay::video;

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times a and b in turn, their order swapped every iteration; sets `name` to
// a's time over b's and the two per-call times in microseconds.
template <class A, class B>
void alternate(benchmark::State& state, const char* name, A a, B b)
{
    int64_t timeA = 0, timeB = 0, calls = 0;
    bool aFirst = true;
    auto timed = [](auto& call) {
        const int64_t start = threadCpuNs();
        call();
        return threadCpuNs() - start;
    };
    for (auto _ : state) {
        if (aFirst) {
            timeA += timed(a);
            timeB += timed(b);
        } else {
            timeB += timed(b);
            timeA += timed(a);
        }
        aFirst = !aFirst;
        ++calls;
    }
    state.counters[name] = double(timeA) / double(timeB > 0 ? timeB : 1);
    state.counters["us_a"] = double(timeA) / 1000.0 / double(calls);
    state.counters["us_b"] = double(timeB) / 1000.0 / double(calls);
}

// A camera's kind of stream: a key frame a second at 25 frames a second.
h264test::EncodeOptions cameraLike()
{
    h264test::EncodeOptions options;
    options.gop = 25;
    options.preset = "veryfast";
    options.crf = 23;
    options.fineDetail = true;
    return options;
}

// Raw libavcodec decoding, single thread, each picture converted to RGB32.
class RawDecoder {
public:
    RawDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        c_ = avcodec_alloc_context3(codec);
        c_->thread_count = 1;
        c_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(c_, codec, nullptr);
        p_ = av_packet_alloc();
        f_ = av_frame_alloc();
    }
    ~RawDecoder()
    {
        av_frame_free(&f_);
        av_packet_free(&p_);
        avcodec_free_context(&c_);
    }
    void decode(std::vector<uint8_t>& padded, size_t size, uint8_t* out, int stride, int width, int height)
    {
        p_->data = padded.data();
        p_->size = static_cast<int>(size);
        avcodec_send_packet(c_, p_);
        while (avcodec_receive_frame(c_, f_) == 0) {
            ConvertPicture({f_->data[0], f_->data[1], f_->data[2], std::min(width, f_->width),
                            std::min(height, f_->height), f_->linesize[0], f_->linesize[1]},
                           out, stride, kOutRgb32);
            av_frame_unref(f_);
        }
    }

private:
    AVCodecContext* c_;
    AVPacket* p_;
    AVFrame* f_;
};

// (a) D1 by resolution code 16 (vk_h264dec), 1080p by media header
// (vk_h264dec_w, whole macroblock frame less 8 lines).
void BM_RatioDispatchToRawH264(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const bool hd = state.range(0) == 1;
    const int width = hd ? 1920 : 704, height = hd ? 1080 : 576;
    static const auto d1 = h264test::encode(704, 576, 50, cameraLike());
    static const auto full = h264test::encode(1920, 1080, 25, cameraLike());
    const auto& units = hd ? full : d1;
    if (units.empty()) {
        state.SkipWithError("libx264 through libavcodec is needed");
        return;
    }
    const h264test::MediaHeader header{1, 1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0};
    std::vector<std::vector<uint8_t>> packets, padded;
    for (const h264test::AccessUnit& unit : units) {
        packets.push_back(h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes, hd ? &header : nullptr));
        padded.push_back(unit.bytes);
        padded.back().resize(unit.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    const int stride = width * 4;
    std::vector<uint8_t> outA(static_cast<size_t>(stride) * (height + 16) + 100);
    std::vector<uint8_t> outB(outA.size());
    const uint32_t code = 16;
    DecodeDispatcher dispatcher(704);
    dispatcher.SetOutputFormat(stride, kOutRgb32);
    RawDecoder raw;
    alternate(
        state, "dispatch_over_raw",
        [&] {
            for (const auto& p : packets)
                dispatcher.Decode(p.data(), p.size(), outA.data(), outA.size(), nullptr, &code);
        },
        [&] {
            for (size_t i = 0; i < units.size(); ++i)
                raw.decode(padded[i], units[i].bytes.size(), outB.data(), stride, width, height);
        });
    // Each pass starts at a key frame; both decoders live across passes.
    state.SetLabel(hd ? "1080p" : "D1");
}
BENCHMARK(BM_RatioDispatchToRawH264)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

// (b) libswscale's conversion of the same planes to BGRA over ours to RGB32
// (B, G, R, 0): above 1 means ours is faster.
void BM_RatioSwscaleToConvert(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 32);
    h264test::paint(f, 3, true);
    const int stride = width * 4;
    std::vector<uint8_t> ours(static_cast<size_t>(stride) * height), theirs(ours.size());
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {theirs.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    const DecodedPicture picture{f->data[0], f->data[1],     f->data[2],    width,
                                 height,     f->linesize[0], f->linesize[1]};
    alternate(
        state, "swscale_over_ours",
        [&] {
            for (int i = 0; i < 10; ++i)
                sws_scale(sws, f->data, f->linesize, 0, height, dst, dstStride);
        },
        [&] {
            for (int i = 0; i < 10; ++i)
                ConvertPicture(picture, ours.data(), stride, kOutRgb32);
        });
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
    sws_freeContext(sws);
    av_frame_free(&f);
}
BENCHMARK(BM_RatioSwscaleToConvert)
    ->Args({352, 288})
    ->Args({704, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
