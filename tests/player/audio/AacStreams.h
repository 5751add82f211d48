/*
 * Makes AAC input in memory and measures what a decoder returns, so the tests need no sample
 * files. EncodeFrames gives one byte vector per coded frame without any header; Adts puts a header
 * before every frame, while Adif writes a single one at the start. The channel count and rate
 * passed to them must be those given to EncodeFrames, since nothing here checks that they agree.
 * On the way back, StrongestTone picks the candidate frequency with the highest ToneLevel.
 */
#pragma once
// AAC streams made for the tests by libavcodec's own AAC encoder (LC): raw
// frames, wrapped by the test in ADTS headers, an ADIF header, an ID3v2 tag
// or a trailing "TAG" block. Each channel c of EncodeFrames carries a tone
// of tones[c] Hz; ToneLevel measures a tone in decoded samples (Goertzel).
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace aactest {
namespace detail {

// Writes fields with the highest bit first, as AAC headers need. bit is the next free position in
// the last byte, and 0 means that a new byte has to be started: put(0xFFF, 12) leaves FF F0 with
// bit at 4.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int bit = 0;
    void put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (bit == 0)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> bit);
            bit = (bit + 1) % 8;
        }
    }
    // The unused bits of the last byte are already zero, so resetting the position is enough to
    // pad it. On a byte boundary this adds nothing.
    void align() { bit = 0; }
};

// Takes packets until the encoder wants more input or has ended. The bytes are copied because the
// packet's buffer is released before the next one is received.
inline void drain(AVCodecContext* ctx, std::vector<std::vector<uint8_t>>& out)
{
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

}  // namespace detail

// tones needs at least one entry per channel. The result can hold more entries than the frames
// asked for, because the encoder's delay is flushed out at the end.
inline std::vector<std::vector<uint8_t>> EncodeFrames(int channels, int sampleRate, int frames,
                                                      const std::vector<double>& tones)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
        throw std::runtime_error("no AAC encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = sampleRate;
    ctx->bit_rate = 24000 * channels;
    ctx->profile = FF_PROFILE_AAC_LOW;
    if (channels == 6) {
        // Naming the layout fixes the order of the planes, and so of tones: front left, front
        // right, centre, LFE, back left, back right.
        AVChannelLayout layout = AV_CHANNEL_LAYOUT_5POINT1_BACK;
        av_channel_layout_copy(&ctx->ch_layout, &layout);
    } else {
        av_channel_layout_default(&ctx->ch_layout, channels);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("AAC encoder refused the format");

    std::vector<std::vector<uint8_t>> out;
    AVFrame* frame = av_frame_alloc();
    long n = 0;
    for (int f = 0; f < frames; ++f) {
        frame->nb_samples = ctx->frame_size;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        frame->sample_rate = sampleRate;
        // Sample count, format and layout must be set before this call, which sizes the planes
        // from them. The unref below drops the buffer, so every round needs a new one.
        av_frame_get_buffer(frame, 0);
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame->data[c]);
            // n + i counts samples from the start of the stream, which keeps the sine continuous
            // across frames; restarting it would put a click at each boundary.
            for (int i = 0; i < ctx->frame_size; ++i)
                plane[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * tones[c] * (n + i) / sampleRate));
        }
        frame->pts = n;
        n += ctx->frame_size;
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        detail::drain(ctx, out);
    }
    // A null frame tells the encoder that the input has ended; without it the frames it still
    // holds would be lost.
    avcodec_send_frame(ctx, nullptr);
    detail::drain(ctx, out);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// The position in the table is the MPEG-4 rate index: 16000 gives 8 and 8000 gives 11. A rate
// outside the table gives 15, which no ADTS header can use as a rate.
inline int SampleRateIndex(int sampleRate)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                 24000, 22050, 16000, 12000, 11025, 8000};
    for (int i = 0; i < 12; ++i) {
        if (kRates[i] == sampleRate)
            return i;
    }
    return 15;
}

inline std::vector<uint8_t> Adts(const std::vector<std::vector<uint8_t>>& frames, int channels,
                                 int sampleRate)
{
    std::vector<uint8_t> out;
    for (const auto& f : frames) {
        detail::BitWriter w;
        // The length field counts the 7 header bytes too: a 200-byte frame is written as 207. It
        // has 13 bits, so header and frame together must stay below 8192 bytes.
        int length = static_cast<int>(f.size()) + 7;
        w.put(0xFFF, 12);
        w.put(0, 1);  // MPEG-4
        w.put(0, 2);
        w.put(1, 1);  // no CRC
        // The header stores the object type less one, and LC is type 2.
        w.put(1, 2);  // LC
        w.put(SampleRateIndex(sampleRate), 4);
        w.put(0, 1);
        w.put(channels == 6 ? 6 : channels, 3);
        w.put(0, 4);
        w.put(length, 13);
        // All ones in the buffer fullness field marks a variable rate stream. The zero after it
        // means one data block in the frame, and completes the 56 bits, so no padding is needed.
        w.put(0x7FF, 11);
        w.put(0, 2);
        out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Fits mono and stereo only, as the header describes a single front element. With the ADIF part
// the fields come to 122 bits, which align pads to 16 bytes before the comment length.
inline std::vector<uint8_t> Adif(const std::vector<std::vector<uint8_t>>& frames, int channels,
                                 int sampleRate, int bitRate)
{
    detail::BitWriter w;
    w.put('A', 8);
    w.put('D', 8);
    w.put('I', 8);
    w.put('F', 8);
    w.put(0, 1);  // no copyright id
    w.put(0, 1);
    w.put(0, 1);
    w.put(0, 1);  // constant rate
    w.put(bitRate, 23);
    w.put(0, 4);  // one program config element
    // The buffer fullness field exists only in a constant rate header; marking the stream as
    // variable rate would mean leaving these 20 bits out.
    w.put(0, 20);
    // Program config element.
    w.put(0, 4);
    w.put(1, 2);  // LC
    w.put(SampleRateIndex(sampleRate), 4);
    w.put(1, 4);  // one front element
    w.put(0, 4);
    w.put(0, 4);
    w.put(0, 2);
    w.put(0, 3);
    w.put(0, 4);
    w.put(0, 1);
    w.put(0, 1);
    w.put(0, 1);
    w.put(channels == 2 ? 1 : 0, 1);  // channel pair for stereo
    w.put(0, 4);
    w.align();
    w.put(0, 8);  // no comment
    std::vector<uint8_t> out = w.bytes;
    for (const auto& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// totalBytes includes the 10-byte header and must not be below 10. The size field leaves the
// header out and uses 7 bits of each byte: 1024 gives 1014, stored as 0, 0, 7, 0x76.
inline std::vector<uint8_t> Id3v2Tag(int totalBytes)
{
    std::vector<uint8_t> tag(totalBytes, 0);
    std::memcpy(tag.data(), "ID3", 3);
    tag[3] = 4;
    int size = totalBytes - 10;
    tag[6] = static_cast<uint8_t>(size >> 21 & 0x7F);
    tag[7] = static_cast<uint8_t>(size >> 14 & 0x7F);
    tag[8] = static_cast<uint8_t>(size >> 7 & 0x7F);
    tag[9] = static_cast<uint8_t>(size & 0x7F);
    return tag;
}

inline std::vector<uint8_t> Id3v1Tag()
{
    std::vector<uint8_t> tag(128, ' ');
    std::memcpy(tag.data(), "TAG", 3);
    return tag;
}

// Dividing by the sample count makes buffers of different lengths comparable: a steady tone gives
// about half its amplitude. An empty buffer gives 0.
inline double ToneLevel(const std::vector<int16_t>& samples, double freq, int sampleRate)
{
    double k = 2 * std::cos(2 * M_PI * freq / sampleRate);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / (samples.empty() ? 1 : samples.size());
}

inline double StrongestTone(const std::vector<int16_t>& samples, const std::vector<double>& candidates,
                            int sampleRate)
{
    // Starting below zero lets the first candidate win even on silence or an empty buffer, so the
    // answer means something only when there is sound to measure.
    double best = 0, level = -1;
    for (double f : candidates) {
        double l = ToneLevel(samples, f, sampleRate);
        if (l > level) {
            level = l;
            best = f;
        }
    }
    return best;
}

}  // namespace aactest
