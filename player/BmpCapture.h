#pragma once

// The picture capture's file image: a 24-bit BMP (54 header bytes, then the
// rows bottom row first, B, G, R per pixel) made from a picture in one of
// the renderer's surface layouts. Pure code over caller memory.

#include <cstddef>
#include <cstdint>

namespace vidplay {

constexpr size_t kBmpHeaderBytes = 54;

// A picture as the player keeps it: `height` rows of `lineSize` bytes in
// `bytes` bytes, `width` pixels each, in a surface kind (1 RGB555, 2 RGB565,
// 3 24-bit B, G, R, 4 32-bit B, G, R, x, 5 packed YUV 4:2:2 Y0 U Y1 V).
struct CaptureSource {
    const uint8_t* pixels = nullptr;
    size_t bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineSize = 0;
    int kind = 0;
};

// The surface kind of an output pixel format code; 0 for none.
int SurfaceKindOfFormat(uint32_t format);
// Bytes of one stored row: width x 3, padded with zero bytes to a multiple
// of 4 as every BMP reader expects.
uint64_t BmpRowBytes(uint32_t width);
// Bytes of the whole file image: 54 + rows x row bytes (width x height x 3
// + 54 when width is a multiple of 4).
uint64_t BmpFileBytes(uint32_t width, uint32_t height);
// Writes the file image of `source` to `out` (BmpFileBytes of its size).
// False, with nothing promised of `out`, for an unknown kind, a side of 0,
// a line size too short for the width, rows beyond `source.bytes`, or an
// `out` that is too small.
bool WriteBmp(const CaptureSource& source, uint8_t* out, size_t outBytes);

// One packed YUV pixel as the capture converts it: 16-bit fixed point from
// studio-range BT.601, each channel clamped to 0 to 255.
struct Bgr {
    uint8_t b, g, r;
};
Bgr YuvToBgr(uint8_t y, uint8_t u, uint8_t v);

}  // namespace vidplay
