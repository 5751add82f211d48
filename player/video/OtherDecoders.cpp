/*
 * Connects the type-2 and MJPEG engines to the VideoDecoder interface. Open makes a fresh engine
 * for the stored size; Decode then either lets the engine write the output itself or converts the
 * planes it returns.
 */
#include "player/video/OtherDecoders.h"

namespace vidplay::video {

int Codec2Decoder::Open(int codecType)
{
    codecType_ = codecType;
    engine_.reset();
    if (maker_)
        engine_ = maker_(width_, height_);
    if (engine_ == nullptr)
        return -1;
    // The engine learns stride and format only here, so a later SetOutput needs another Open to
    // reach it.
    engine_->SetOutput(stride_, format_);
    return 0;
}

int Codec2Decoder::Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize)
{
    if (engine_ == nullptr || data == nullptr || out == nullptr || length <= 0)
        return -1;
    if (engine_->DecodeFrame(data, length, out, capacity, options_[0]) == 0)
        return -1;
    if (outSize != nullptr)
        *outSize = height_ * stride_;
    return 0;
}

int MjpegDecoder::Open(int codecType)
{
    codecType_ = codecType;
    engine_.reset();
    if (maker_)
        engine_ = maker_(codecType, width_, height_);
    return engine_ != nullptr ? 0 : -1;
}

int MjpegDecoder::Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize)
{
    if (engine_ == nullptr || data == nullptr || out == nullptr || length <= 0)
        return -1;
    DecodedPicture picture;
    // The planes belong to the engine until its next call, hence the conversion within this
    // Decode.
    if (engine_->DecodeFrame(data, length, picture) != 0)
        return -1;
    if (outSize != nullptr)
        *outSize = 0;
    return ConvertClipped(picture, out, capacity);
}

}  // namespace vidplay::video
