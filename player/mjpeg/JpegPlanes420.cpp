/*
 * Presents a decoded frame as 4:2:0 planes. Luma, and chroma that is already 4:2:0, is passed on
 * by pointer; other chroma is averaged or filled with a neutral value in two buffers owned by the
 * object. Those buffers are reused, so a later assign may overwrite chroma handed out earlier.
 */
#include "player/mjpeg/JpegPlanes420.h"

#include <cstring>

namespace vidplay::mjpeg {

namespace {

// Averages `in` (chroma of `format`, `stride` bytes a row) down to the
// 4:2:0 chroma plane `out` of cw x ch samples, cw bytes a row.
void downsample(const uint8_t* in, int stride, int format, uint8_t* out, int cw, int ch)
{
    // Halves round up, so 10 and 11 average to 11. With an odd picture size the last pair reaches
    // one sample past the picture: width 5 gives cw = 3 and, at full chroma width, reads columns 4
    // and 5, so the input rows must be padded.
    for (int y = 0; y < ch; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * cw;
        if (format == kChroma422) {
            const uint8_t* a = in + static_cast<size_t>(2 * y) * stride;
            const uint8_t* b = a + stride;
            for (int x = 0; x < cw; ++x)
                o[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
        } else if (format == kChroma411) {
            const uint8_t* a = in + static_cast<size_t>(2 * y) * stride;
            const uint8_t* b = a + stride;
            for (int x = 0; x < cw; ++x)
                o[x] = static_cast<uint8_t>((a[x / 2] + b[x / 2] + 1) >> 1);
        } else if (format == kChroma440) {
            const uint8_t* a = in + static_cast<size_t>(y) * stride;
            for (int x = 0; x < cw; ++x)
                o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + 1) >> 1);
        } else {
            const uint8_t* a = in + static_cast<size_t>(2 * y) * stride;
            const uint8_t* b = a + stride;
            for (int x = 0; x < cw; ++x)
                o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        }
    }
}

}  // namespace

// v_ takes its size from u_, so u_ must stay declared first.
Planes420::Planes420(int maxWidth, int maxHeight)
    : maxWidth_(maxWidth),
      maxHeight_(maxHeight),
      u_(static_cast<size_t>((maxWidth + 1) / 2) * ((maxHeight + 1) / 2), 128),
      v_(u_.size(), 128)
{
}

bool Planes420::assign(const JpegFrameOutput& frame)
{
    // The range test relies on the numeric order of the format constants.
    const bool picture = (frame.chromaFormat >= kChroma420 && frame.chromaFormat <= kChromaGrey) ||
                         frame.chromaFormat == kChroma411;
    // Checked before anything is stored, so a refused frame leaves the previous planes in place.
    // The size limits also guarantee that cw * ch fits the buffers.
    if (frame.y == nullptr || !picture || frame.width > maxWidth_ || frame.height > maxHeight_)
        return false;
    y = frame.y;
    width = frame.width;
    height = frame.height;
    lumaStride = frame.lumaStride;
    if (frame.chromaFormat == kChroma420) {
        u = frame.u;
        v = frame.v;
        chromaStride = frame.chromaStride;
        return true;
    }
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    chromaStride = cw;
    if (frame.chromaFormat == kChromaGrey) {
        // Refilled each time because an earlier colour frame may have left its averages here.
        std::memset(u_.data(), 128, static_cast<size_t>(cw) * ch);
        std::memset(v_.data(), 128, static_cast<size_t>(cw) * ch);
    } else {
        downsample(frame.u, frame.chromaStride, frame.chromaFormat, u_.data(), cw, ch);
        downsample(frame.v, frame.chromaStride, frame.chromaFormat, v_.data(), cw, ch);
    }
    u = u_.data();
    v = v_.data();
    return true;
}

}  // namespace vidplay::mjpeg
