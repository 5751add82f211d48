#pragma once

#include <cstddef>
#include <cstdint>

// Output colour conversion: the pixel format codes that cross from the
// renderer through the player to the decoders, and the conversion of one
// decoded 4:2:0 picture into the player's output buffer in such a format.
namespace vidplay::video {

// Output format codes: the high byte numbers the format, the low byte is the
// bytes per pixel (1 for the planar format: one luma byte per pixel).
enum OutputFormat : int {
    kOutYuy2 = 0x0102,    // packed 4:2:2, Y0 U Y1 V
    kOutRgb32 = 0x0204,   // B, G, R, 0
    kOutRgb24 = 0x0303,   // B, G, R
    kOutRgb565 = 0x0402,  // R>>3 in 15-11, G>>3 in 10-6, bit 5 0, B>>3 in 4-0
    kOutRgb555 = 0x0502,  // R>>3 in 14-10, G>>3 in 9-5, B>>3 in 4-0
    kOutI420 = 0x0601,    // Y plane, then U, then V
};

// The format a code is written in: one of the six; any other code is RGB565.
OutputFormat effectiveFormat(int code);
// Bytes per pixel of a code's luma line (planar: 1).
int bytesPerPixel(int code);
// The least output buffer a width x height picture needs at `stride` bytes
// per line in format `code` (planar: the three planes at stride, stride / 2);
// 0 when the stride is too small for the width or a size is not positive.
size_t outputBytesNeeded(int code, int width, int height, int stride);

// One decoded picture; the decoder keeps the planes. U is Cb, V is Cr, each
// half the width and half the height of Y (rounded up).
struct DecodedPicture {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;
};

enum class Kernel { kScalar, kSse2 };

// Writes `picture` into `out` top line first, one output line every
// `outStride` bytes, in format `code`. The caller makes sure `out` holds
// outputBytesNeeded(code, width, height, outStride) bytes. No result.
void ConvertPicture(const DecodedPicture& picture, uint8_t* out, int outStride, int code);
// The same with a chosen kernel; the two give equal bytes.
void ConvertPictureWith(Kernel kernel, const DecodedPicture& picture, uint8_t* out, int outStride, int code);

// The converters ConvertPicture dispatches to, plain functions of their
// arguments. Widths of any size are converted whole (the tail of a line past
// the last group of eight or sixteen pixels pixel by pixel); an odd last line
// uses the last chroma line. A YUY2 line of odd width is written in whole
// pairs where the stride holds them (the last pair's second Y repeats the
// last pixel's), so that the last column carries its own U and V; at a
// stride of exactly width * 2 the half pair is all that is written.
using Converter = void (*)(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v,
                           int chromaStride, uint8_t* out, int width, int height, int outStride);
Converter converterFor(Kernel kernel, OutputFormat format);

}  // namespace vidplay::video
