// Feeds packed bitmaps, as a caller hands them to the on-video drawing, to
// the bitmap reader and blits what it accepts onto a small picture at a
// place the input picks, on every pixel layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/Raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Three option bytes: layout, x and y (signed, doubled); then the
    // bitmap, its header first.
    if (size < 3)
        return 0;
    const auto layout = static_cast<gdi::Layout>(1 + data[0] % 4);
    const int x = static_cast<int8_t>(data[1]) * 2;
    const int y = static_cast<int8_t>(data[2]) * 2;
    gdi::Dib dib;
    if (!gdi::ParseDib(data + 3, size - 3, dib))
        return 0;
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    const int pitch = kWidth * gdi::BytesPerPixel(layout);
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * kHeight);
    gdi::Canvas canvas{pixels.data(), pitch, kWidth, kHeight, layout};
    gdi::BlitDib(canvas, x, y, dib);
    return 0;
}
