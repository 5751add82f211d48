#include "tools/commdev/CommLive.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

#include "tools/commdev/CommWire.h"

namespace commlive {

namespace {

// Diagonal bands that move to the right and a bar that runs down the
// picture, so that every frame differs from the one before.
void Paint(AVFrame* frame, uint32_t index)
{
    const int bar = int(index * 6) % kHeight;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < kWidth; ++x)
            row[x] = std::abs(y - bar) < 8 ? 235 : uint8_t(16 + ((x + y + int(index) * 4) / 8 % 8) * 27);
    }
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(64 + (x + int(index)) % 128);
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + (y * 2) % 128);
        }
    }
}

std::vector<Coded> EncodeLoop();

std::vector<Coded> Encode()
{
    // The encoder's report lines would only clutter the device's output.
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    std::vector<Coded> units = EncodeLoop();
    av_log_set_level(logLevel);
    return units;
}

std::vector<Coded> EncodeLoop()
{
    std::vector<Coded> units;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return units;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (context == nullptr || frame == nullptr || packet == nullptr) {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        return units;
    }
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 25};
    context->gop_size = int(kKeyEvery);
    context->max_b_frames = 0;  // a camera sends no B-frames
    context->thread_count = 1;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    // Every key frame carries the parameter sets, so that a viewer can start
    // at any of them; no scene cut adds key frames of its own.
    av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0:min-keyint=25", 0);
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUV420P;
    if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                units.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
                                 (packet->flags & AV_PKT_FLAG_KEY) != 0});
                av_packet_unref(packet);
            }
        };
        for (uint32_t i = 0; i < kLoopFrames; ++i) {
            if (av_frame_make_writable(frame) < 0)
                break;
            Paint(frame, i);
            frame->pts = i;
            avcodec_send_frame(context, frame);
            drain();
        }
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    // A loop that does not start every second with a key frame would show
    // broken pictures after its first turn: none rather than that.
    bool keysInPlace = units.size() == kLoopFrames;
    for (size_t i = 0; keysInPlace && i < units.size(); ++i)
        keysInPlace = units[i].key == (i % kKeyEvery == 0);
    if (!keysInPlace)
        units.clear();
    return units;
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    commwire::putLe32(out.data() + at, value);
}

}  // namespace

const std::vector<Coded>& Loop()
{
    static std::once_flag once;
    static std::vector<Coded> units;
    std::call_once(once, [] { units = Encode(); });
    return units;
}

std::vector<uint8_t> VideoPacket(uint32_t n)
{
    const Coded& coded = Loop()[(n - 1) % kLoopFrames];
    const uint32_t timeMs = uint32_t((n - 1) * kFrameMs);
    commwire::CodedHeader header;
    header.codec = kCodecH264;
    header.first = kWidth;
    header.second = kHeight;
    header.timeMs = timeMs;
    std::vector<uint8_t> payload;
    commwire::appendCodedHeader(payload, header);
    payload.insert(payload.end(), coded.bytes.begin(), coded.bytes.end());
    // The packet's stamp is the frame's count from 0, as a record file's
    // index expects it; the header carries the time.
    return commwire::streamPacket(coded.key ? commwire::kStreamKey : commwire::kStreamFrame, n - 1, payload);
}

std::vector<uint8_t> SoundPacket(uint32_t n)
{
    commwire::CodedHeader header;
    header.kind = 0;
    header.codec = kSoundALaw;
    header.first = 1;    // one channel
    header.second = 16;  // of 16-bit samples
    header.rate = 8000;
    header.bitRate = 64000;
    std::vector<uint8_t> payload;
    commwire::appendCodedHeader(payload, header);
    // A 500 Hz tone, continuous from frame to frame.
    const double step = 2 * M_PI * 500 / 8000;
    for (uint32_t i = 0; i < kSoundSamples; ++i) {
        const double phase = step * double(uint64_t(n - 1) * kSoundSamples + i);
        payload.push_back(commwire::alaw(int16_t(8000 * std::sin(phase))));
    }
    return commwire::streamPacket(commwire::kStreamAudio, 0, payload);
}

std::vector<uint8_t> RecordFile(uint32_t frames)
{
    constexpr size_t kHeaderSize = 80;
    std::vector<uint8_t> file(kHeaderSize, 0);
    std::vector<uint8_t> index;
    uint32_t keys = 0;
    uint32_t largest = 0;
    for (uint32_t n = 1; n <= frames; ++n) {
        const std::vector<uint8_t> video = VideoPacket(n);
        const std::vector<uint8_t> sound = SoundPacket(n);
        const bool key = video[3] == commwire::kStreamKey;
        keys += key ? 1 : 0;
        largest = std::max({largest, uint32_t(video.size()), uint32_t(sound.size())});
        index.resize(index.size() + 8);
        PutLe32(index, index.size() - 8, uint32_t(file.size()));
        PutLe32(index, index.size() - 4, uint32_t(video.size()) | (key ? 0x80000000u : 0));
        file.insert(file.end(), video.begin(), video.end());
        file.insert(file.end(), sound.begin(), sound.end());
    }
    const uint32_t indexAt = uint32_t(file.size());
    std::copy(index.begin(), index.end(), std::back_inserter(file));
    const uint8_t magic[4] = {'H', 'H', 'D', 'V'};
    std::copy(magic, magic + 4, file.begin());
    file[4] = kRecordVideoCode;
    PutLe32(file, 16, 0xA0B0C0D0);
    PutLe32(file, 20, 0x2001);
    PutLe32(file, 24, kHeaderSize);
    PutLe32(file, 28, 0);  // 40 ms a frame
    PutLe32(file, 32, frames);
    PutLe32(file, 36, keys);
    PutLe32(file, 40, largest);
    PutLe32(file, 44, frames);
    PutLe32(file, 48, uint32_t(frames * kFrameMs));
    PutLe32(file, 52, uint32_t(index.size()));
    PutLe32(file, 56, indexAt);  // the high word stays 0
    PutLe32(file, 64, uint32_t(file.size()));
    return file;
}

void Pace::CatchUp(int64_t nowMs)
{
    if (nowMs - DueAt() <= kBehindMs)
        return;
    next_ = (next_ + kKeyEvery - 1) / kKeyEvery * kKeyEvery;
    startMs_ = nowMs - int64_t(next_) * kFrameMs;
}

}  // namespace commlive
