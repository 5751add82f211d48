#pragma once

#include <cstddef>
#include <cstdint>

#include "player/video/ColourConversion.h"

namespace vidplay::video {

// The one interface of Vidplay's video decoders. A decoder is built closed,
// given its picture size, output and options by the dispatcher, and opened;
// it then decodes one frame's coded data per Decode call straight into the
// caller's buffer in the output format.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // True when stride, format code and codec type all equal the decoder's.
    virtual bool IsSame(int stride, int format, int codecType) const;
    // Stores the first size; a different later size is stored and the
    // decoder reopened at it (Open with its codec type). Answers 0.
    virtual int SetPictureSize(int width, int height);
    // Stores the output stride in bytes and the format code. Answers 0.
    virtual int SetOutput(int stride, int format);
    // Stores three decoding options. Answers 0.
    virtual int SetOptions(int first, int second, int third);
    // Closes what the decoder holds and builds its engine for the stored
    // size and output: 0, or -1 when there is no engine (every Decode then
    // answers -1 until the next Open). The base only records the type.
    virtual int Open(int codecType);
    // Decodes one frame's coded data into `out`, which holds `capacity`
    // bytes, in the stored format and stride, at most the stored picture
    // size. 0 when a picture was written, -1 otherwise. `outSize`, when not
    // null, may receive the bytes written (decoders that report it say so).
    virtual int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) = 0;

    int Stride() const { return stride_; }
    int Format() const { return format_; }
    int CodecType() const { return codecType_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

protected:
    explicit VideoDecoder(int codecType) : codecType_(codecType) {}
    // Converts `picture`, cut to the stored size, into `out`: 0, or -1 when
    // the buffer cannot hold it at the stored stride and format.
    int ConvertClipped(DecodedPicture picture, uint8_t* out, size_t capacity) const;

    int stride_ = 0;
    int format_ = 0;
    int codecType_ = 0;
    int width_ = 0;
    int height_ = 0;
    int options_[3] = {0, 0, 0};
};

}  // namespace vidplay::video
