#pragma once

// How a window's pixels lie in the images an X server takes, and the
// conversion into them from the 32-bit RGB SDL draws in. Pure code: no X
// connection, no SDL state.

#include <SDL.h>

#include <cstdint>

namespace ddraw {
namespace detail {

// A true-colour visual's pixels as its images store them.
struct PixelLayout {
    int bitsPerPixel = 0;  // 8, 16, 24 or 32 can be written
    uint32_t red = 0;      // the channels' masks in a pixel's value
    uint32_t green = 0;
    uint32_t blue = 0;
    // Bits set in every pixel: the alpha of a depth-32 visual, which a
    // compositing manager reads, so that the picture is opaque.
    uint32_t opaque = 0;
    bool msbFirst = false;  // the server's image byte order
};

// The layout of a true-colour (or direct-colour) visual of `depth` whose
// images take `bitsPerPixel` per pixel: the bits of the depth outside the
// colour masks are its alpha.
PixelLayout visualLayout(uint32_t red, uint32_t green, uint32_t blue, int depth, int bitsPerPixel,
                         bool msbFirst);

// How SDL draws for a window of `layout`: straight into the window's images
// when they are in a format the decoders and the on-video drawing write
// (32-bit, 24-bit, 565 or 555 RGB in this machine's byte order, no alpha);
// else in 32-bit RGB, converted into the layout before each put. Format
// SDL_PIXELFORMAT_UNKNOWN for a layout no pixel can be written in (masks
// that are empty, overlap, have holes, are wider than 16 bits or than the
// pixel, or a pixel that is not whole bytes).
struct Drawing {
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    bool converted = false;
};
Drawing drawingFor(const PixelLayout& layout);

// Writes 32-bit RGB pixels (0x00RRGGBB in this machine's byte order) in a
// layout: each 8-bit channel is scaled to its mask's width (its high bits
// repeated below it when wider, so that full stays full), the opaque bits
// are set, and the bytes follow the layout's byte order.
class PixelConverter {
public:
    // `layout` is one drawingFor accepts.
    explicit PixelConverter(const PixelLayout& layout);
    // `count` pixels from `from` to `to`; the two do not overlap.
    void Line(const uint8_t* from, uint8_t* to, int count) const;
    // The layout's pixel value of one 32-bit RGB pixel.
    uint32_t Pixel(uint32_t rgb) const
    {
        return opaque_ | Channel(rgb >> 16, red_) | Channel(rgb >> 8, green_) | Channel(rgb, blue_);
    }

private:
    struct Place {
        uint32_t down = 0;   // 16 minus the mask's width
        uint32_t shift = 0;  // the mask's lowest bit
    };
    // The 8-bit value repeated to 16 bits, cut to the mask's width.
    static uint32_t Channel(uint32_t value, Place p)
    {
        return ((value & 0xFF) * 0x101u >> p.down) << p.shift;
    }
    Place red_;
    Place green_;
    Place blue_;
    uint32_t opaque_ = 0;
    int bytes_ = 0;
    bool msbFirst_ = false;
};

}  // namespace detail
}  // namespace ddraw
