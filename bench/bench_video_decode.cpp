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

void paint(AVFrame* f, int index)
{
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] =
                static_cast<uint8_t>(16 + ((x + 3 * index) ^ (y + index)) % 200 + ((x * y) >> 9) % 20);
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(64 + (x * 2 + index) % 128);
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(64 + (y * 2 + index) % 128);
        }
}

struct Stream {
    int width, height;
    std::vector<std::vector<uint8_t>> units;
};

// A stream of `frames` frames, key frame first, no B-frames.
Stream encode(int width, int height, int frames)
{
    Stream s{width, height, {}};
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = 25;
    c->max_b_frames = 0;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "crf", "23", 0);
    avcodec_open2(c, codec, nullptr);
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(c, p) == 0) {
            s.units.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    };
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(f);
        paint(f, i);
        f->pts = i;
        avcodec_send_frame(c, f);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return s;
}

void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The stream packet of one access unit, with a media header or without.
std::vector<uint8_t> packet(const std::vector<uint8_t>& unit, bool key, int width, int height, bool header)
{
    std::vector<uint8_t> b(header ? 44 : 12, 0);
    b[2] = 1;
    b[3] = key ? 0x0E : 0x0B;
    if (header) {
        putLe32(b, 12, 0x06070809);
        b[16] = 1;
        b[18] = 32;
        b[20] = 1;
        b[22] = static_cast<uint8_t>(width), b[23] = static_cast<uint8_t>(width >> 8);
        b[24] = static_cast<uint8_t>(height), b[25] = static_cast<uint8_t>(height >> 8);
        putLe32(b, 40, 0x0A0B0C0D);
    }
    b.insert(b.end(), unit.begin(), unit.end());
    putLe32(b, 4, static_cast<uint32_t>(b.size() - 12));
    return b;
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
    static Stream d1 = encode(704, 576, 50);
    static Stream full = encode(1920, 1080, 25);
    const Stream& s = hd ? full : d1;
    std::vector<std::vector<uint8_t>> packets, padded;
    for (size_t i = 0; i < s.units.size(); ++i) {
        packets.push_back(packet(s.units[i], i % 25 == 0, width, height, hd));
        padded.push_back(s.units[i]);
        padded.back().resize(s.units[i].size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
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
            for (size_t i = 0; i < s.units.size(); ++i)
                raw.decode(padded[i], s.units[i].size(), outB.data(), stride, width, height);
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
    paint(f, 3);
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
