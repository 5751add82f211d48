#pragma once

// H.264 streams made by the tests with libx264 through libavcodec (no
// B-frames, as cameras send; the encoder is the record file writer's,
// tools/h264enc) and libavcodec's own decoding of the same bytes; the
// stream packets that carry them are in StreamPackets.h.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/video/ColourConversion.h"
#include "tests/player/video/StreamPackets.h"
#include "tools/h264enc/H264Enc.h"

namespace h264test {

using AccessUnit = h264enc::AccessUnit;

// A picture that moves from frame to frame, so that P frames carry changes.
// Fine detail adds a slow texture over the whole picture, which costs a
// decoder about what a camera's picture does.
inline void paint(AVFrame* f, int index, bool fineDetail = false)
{
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(
                16 + ((x + 3 * index) ^ (y + index)) % 200 + (fineDetail ? ((x * y) >> 9) % 20 : 0));
    for (int y = 0; y < (f->height + 1) / 2; ++y)
        for (int x = 0; x < (f->width + 1) / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(64 + (x * 2 + index) % 128);
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(64 + (y * 2 + index) % 128);
        }
}

// How libx264 makes a stream: the tests' default is small and near
// lossless; the benchmarks ask for what a camera sends.
struct EncodeOptions {
    int gop = 10;  // a key frame every `gop` frames
    const char* preset = "ultrafast";
    int crf = 18;
    bool fineDetail = false;
};

// `frames` access units of a width x height stream, key frame first.
inline std::vector<AccessUnit> encode(int width, int height, int frames, const EncodeOptions& options)
{
    std::vector<AccessUnit> units;
    h264enc::Encoder encoder(width, height, h264enc::Options{options.gop, options.preset, options.crf});
    if (!encoder.ok())
        return units;
    auto take = [&](std::vector<AccessUnit> more) { units.insert(units.end(), more.begin(), more.end()); };
    for (int i = 0; i < frames; ++i) {
        paint(encoder.picture(), i, options.fineDetail);
        take(encoder.encode(i));
    }
    take(encoder.flush());
    return units;
}

// A key frame every `gop` frames, as the tests make them.
inline std::vector<AccessUnit> encode(int width, int height, int frames, int gop = 10)
{
    EncodeOptions options;
    options.gop = gop;
    return encode(width, height, frames, options);
}

// The source picture of frame `index` in RGB32, through the same conversion.
inline std::vector<uint8_t> sourceRgb32(int width, int height, int index)
{
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    paint(f, index);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    vidplay::video::ConvertPicture(
        {f->data[0], f->data[1], f->data[2], width, height, f->linesize[0], f->linesize[1]}, out.data(),
        width * 4, vidplay::video::kOutRgb32);
    av_frame_free(&f);
    return out;
}

// libavcodec's own decoding of the access units, each picture converted to
// RGB32 at width * 4 bytes a line (cropped as the stream says).
inline std::vector<std::vector<uint8_t>> referenceRgb32(const std::vector<AccessUnit>& units)
{
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto take = [&]() {
        while (avcodec_receive_frame(c, f) == 0) {
            std::vector<uint8_t> out(static_cast<size_t>(f->width) * f->height * 4);
            vidplay::video::ConvertPicture(
                {f->data[0], f->data[1], f->data[2], f->width, f->height, f->linesize[0], f->linesize[1]},
                out.data(), f->width * 4, vidplay::video::kOutRgb32);
            pictures.push_back(std::move(out));
        }
    };
    for (const AccessUnit& unit : units) {
        std::vector<uint8_t> padded(unit.bytes);
        padded.resize(unit.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        p->data = padded.data();
        p->size = static_cast<int>(unit.bytes.size());
        avcodec_send_packet(c, p);
        take();
    }
    avcodec_send_packet(c, nullptr);
    take();
    p->data = nullptr;
    p->size = 0;
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return pictures;
}

// Peak signal-to-noise ratio of the colour bytes of two RGB32 pictures of
// `pixels` pixels; 100 for equal pictures.
inline double psnrRgb32(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k) {
            double d = static_cast<double>(a[4 * i + k]) - b[4 * i + k];
            sum += d * d;
        }
    if (sum == 0)
        return 100;
    return 10 * std::log10(255.0 * 255.0 * 3 * static_cast<double>(pixels) / sum);
}

}  // namespace h264test
