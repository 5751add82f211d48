/*
 * Holds the settings the decoders share and the last step of those that convert planes. Settings
 * are stored first and used by Open and Decode; only a changed picture size reopens the decoder by
 * itself.
 */
#include "player/video/VideoDecoder.h"

#include <algorithm>

namespace vidplay::video {

bool VideoDecoder::IsSame(int stride, int format, int codecType) const
{
    return stride == stride_ && format == format_ && codecType == codecType_;
}

int VideoDecoder::SetPictureSize(int width, int height)
{
    // The first size is just stored, leaving the opening to the caller.
    if (width_ == 0 && height_ == 0) {
        width_ = width;
        height_ = height;
        return 0;
    }
    if (width == width_ && height == height_)
        return 0;
    width_ = width;
    height_ = height;
    // The new size must be stored by now, since the derived Open builds from it. A failed
    // reopening shows in Decode, not in this answer.
    Open(codecType_);
    return 0;
}

int VideoDecoder::SetOutput(int stride, int format)
{
    stride_ = stride;
    format_ = format;
    return 0;
}

int VideoDecoder::SetOptions(int first, int second, int third)
{
    options_[0] = first;
    options_[1] = second;
    options_[2] = third;
    return 0;
}

int VideoDecoder::Open(int codecType)
{
    codecType_ = codecType;
    return 0;
}

int VideoDecoder::ConvertClipped(DecodedPicture picture, uint8_t* out, size_t capacity) const
{
    // An engine may deliver a larger picture than the stream announced; the
    // buffer was sized from the announced one.
    picture.width = std::min(picture.width, width_);
    // A 1088-line picture announced as 1080 loses its last 8 lines.
    picture.height = std::min(picture.height, height_);
    size_t needed = outputBytesNeeded(format_, picture.width, picture.height, stride_);
    if (out == nullptr || picture.y == nullptr || picture.u == nullptr || picture.v == nullptr ||
        needed == 0 || needed > capacity)
        return -1;
    ConvertPicture(picture, out, stride_, format_);
    return 0;
}

}  // namespace vidplay::video
