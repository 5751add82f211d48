#include "tools/mkrec/program/Encoders.h"

extern "C" {
#include <libavutil/log.h>
}
#include <turbojpeg.h>

#include <cstring>

#include "tools/h264enc/H264Enc.h"
#include "tools/t2enc/T2Enc.h"

namespace mkrec {
namespace {

// libx264 through libavcodec. A key frame every 25 pictures, as the file's
// frame numbers expect; the encoder's own scene cuts may add more.
class H264Encoder : public PictureEncoder {
public:
    H264Encoder(int width, int height) : encoder_(width, height, h264enc::Options{25, "ultrafast", 23}) {}
    bool ok() const { return encoder_.ok(); }

    CodedPicture encode(const t2enc::Picture& picture, bool key) override
    {
        AVFrame* f = encoder_.picture();
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(f->data[0] + y * f->linesize[0], &picture.y[static_cast<size_t>(y) * picture.width],
                        static_cast<size_t>(picture.width));
        const int half = picture.width / 2;
        for (int y = 0; y < picture.height / 2; ++y) {
            std::memcpy(f->data[1] + y * f->linesize[1], &picture.u[static_cast<size_t>(y) * half],
                        static_cast<size_t>(half));
            std::memcpy(f->data[2] + y * f->linesize[2], &picture.v[static_cast<size_t>(y) * half],
                        static_cast<size_t>(half));
        }
        std::vector<h264enc::AccessUnit> units = encoder_.encode(index_++, key);
        CodedPicture out;
        // No delay: one picture in, one access unit out.
        if (units.size() == 1) {
            out.bytes = std::move(units[0].bytes);
            out.key = units[0].key;
        }
        return out;
    }

private:
    h264enc::Encoder encoder_;
    int64_t index_ = 0;
};

// The type-2 test encoder: an I picture for a key frame, else a P picture
// predicted from the one before.
class Type2Encoder : public PictureEncoder {
public:
    Type2Encoder(int width, int height) : encoder_(width, height) {}

    CodedPicture encode(const t2enc::Picture& picture, bool key) override
    {
        t2enc::Options options;
        options.q = 5;
        options.predicted = !key;
        // The picture moves by a pixel and a half a frame: a search of one
        // pixel and the half-pixel step after it find that, where the full
        // search costs seconds a frame in a sanitizer build.
        options.searchRange = 1;
        CodedPicture out;
        out.bytes = encoder_.encode(picture, options);
        out.key = key;
        return out;
    }

private:
    t2enc::Encoder encoder_;
};

// Baseline 4:2:0 JPEG pictures from libjpeg-turbo; every one is a key frame.
class MjpegEncoder : public PictureEncoder {
public:
    MjpegEncoder() : handle_(tjInitCompress()) {}
    ~MjpegEncoder() override
    {
        if (handle_ != nullptr)
            tjDestroy(handle_);
    }
    MjpegEncoder(const MjpegEncoder&) = delete;
    MjpegEncoder& operator=(const MjpegEncoder&) = delete;
    bool ok() const { return handle_ != nullptr; }

    CodedPicture encode(const t2enc::Picture& picture, bool) override
    {
        const unsigned char* planes[3] = {picture.y.data(), picture.u.data(), picture.v.data()};
        const int strides[3] = {picture.width, picture.width / 2, picture.width / 2};
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        CodedPicture out;
        out.key = true;
        if (tjCompressFromYUVPlanes(handle_, planes, picture.width, strides, picture.height, TJSAMP_420,
                                    &jpeg, &size, 85, 0) == 0)
            out.bytes.assign(jpeg, jpeg + size);
        tjFree(jpeg);
        return out;
    }

private:
    tjhandle handle_;
};

}  // namespace

bool videoByName(const std::string& name, Video& video)
{
    for (Video v : {Video::H264, Video::Type2, Video::Mjpeg})
        if (name == videoName(v)) {
            video = v;
            return true;
        }
    return false;
}

const char* videoName(Video video)
{
    switch (video) {
    case Video::H264: return "h264";
    case Video::Type2: return "type2";
    case Video::Mjpeg: return "mjpeg";
    }
    return "";
}

uint16_t codecType(Video video)
{
    switch (video) {
    case Video::H264: return 1;
    case Video::Type2: return 2;
    case Video::Mjpeg: return 3;
    }
    return 0;
}

std::unique_ptr<PictureEncoder> makeEncoder(Video video, int width, int height)
{
    switch (video) {
    case Video::H264: {
        // libx264 reports its settings at the information level.
        av_log_set_level(AV_LOG_ERROR);
        auto e = std::make_unique<H264Encoder>(width, height);
        return e->ok() ? std::move(e) : nullptr;
    }
    case Video::Type2: return std::make_unique<Type2Encoder>(width, height);
    case Video::Mjpeg: {
        auto e = std::make_unique<MjpegEncoder>();
        return e->ok() ? std::move(e) : nullptr;
    }
    }
    return nullptr;
}

}  // namespace mkrec
