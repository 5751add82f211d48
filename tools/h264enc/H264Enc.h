#pragma once

// H.264 made with libx264 through libavcodec, as a camera sends it: no
// B-frames and no delay, so every picture put in comes out at once as one
// access unit. Header only: the record file writer (tools/mkrec) and the
// tests that already link libavcodec share it without a library of its own.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <vector>

namespace h264enc {

struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

struct Options {
    int gop = 10;  // a key frame every `gop` pictures
    const char* preset = "ultrafast";
    int crf = 18;
};

// One stream of width x height pictures (4:2:0, even sides).
class Encoder {
public:
    Encoder(int width, int height, const Options& options)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr)
            return;
        context_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr)
            return;
        context_->width = width;
        context_->height = height;
        context_->pix_fmt = AV_PIX_FMT_YUV420P;
        context_->time_base = AVRational{1, 25};
        context_->gop_size = options.gop;
        context_->max_b_frames = 0;
        context_->thread_count = 1;
        av_opt_set(context_->priv_data, "preset", options.preset, 0);
        av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
        av_opt_set_double(context_->priv_data, "crf", options.crf, 0);
        if (avcodec_open2(context_, codec, nullptr) < 0)
            return;
        frame_->width = width;
        frame_->height = height;
        frame_->format = AV_PIX_FMT_YUV420P;
        open_ = av_frame_get_buffer(frame_, 0) == 0;
    }
    ~Encoder()
    {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // False when libx264 is missing or refused the settings.
    bool ok() const { return open_; }

    // The picture of the next frame, to fill before encode(): planes
    // data[0..2] with line sizes linesize[0..2].
    AVFrame* picture()
    {
        av_frame_make_writable(frame_);
        return frame_;
    }

    // Encodes the filled picture as frame `index`; `key` asks for a key
    // frame there (the encoder also starts one every `gop` pictures).
    // Answers the access units that came out: one, as there is no delay.
    std::vector<AccessUnit> encode(int64_t index, bool key = false)
    {
        frame_->pts = index;
        frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        std::vector<AccessUnit> units;
        if (open_ && avcodec_send_frame(context_, frame_) == 0)
            drain(units);
        return units;
    }

    // Whatever the encoder still holds, at the end of the stream.
    std::vector<AccessUnit> flush()
    {
        std::vector<AccessUnit> units;
        if (open_ && avcodec_send_frame(context_, nullptr) == 0)
            drain(units);
        return units;
    }

private:
    void drain(std::vector<AccessUnit>& units)
    {
        while (avcodec_receive_packet(context_, packet_) == 0) {
            units.push_back({std::vector<uint8_t>(packet_->data, packet_->data + packet_->size),
                             (packet_->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet_);
        }
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool open_ = false;
};

}  // namespace h264enc
