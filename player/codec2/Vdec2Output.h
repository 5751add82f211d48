#pragma once
// Pixel arithmetic of the output formats, for the converters and their tests.
#include <cstdint>

namespace vdec2 {

/// Output format indexes (bits 8..10 of the format word).
enum : int {
    kFormatYuy2 = 1,
    kFormatRgb32 = 2,
    kFormatRgb24 = 3,
    kFormatRgb565 = 4,
    kFormatRgb555 = 5,
    kFormatPlanar = 6,
};

/// One converted pixel; x is the fourth byte of 32-bit RGB.
struct Rgb {
    uint8_t b, g, r, x;
};

/// The fixed-point form in 1/32 units (the one users get).
Rgb rgbSse(int y, int u, int v);
/// The table form in 1/64 units with 16-bit saturating sums.
Rgb rgbMmx(int y, int u, int v);

}  // namespace vdec2
