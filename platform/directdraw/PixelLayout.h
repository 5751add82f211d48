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
    // Drawn straight into, with channels narrower than 8 bits (565, 555):
    // SDL's own conversion into them keeps each channel's top bits, so a
    // picture of 8-bit channels (YUY2) is drawn in 32-bit RGB and rounded
    // into the images by the converter. Pictures in the window's own format
    // are copied as they are.
    bool rounded = false;
};
Drawing drawingFor(const PixelLayout& layout);

// Writes 32-bit RGB pixels (0x00RRGGBB in this machine's byte order; the
// top byte is ignored) in a layout: each 8-bit channel is scaled to its
// mask's width -- when wider, its high bits repeated below it, so that full
// stays full; when narrower, rounded to the nearest of the mask's levels
// (at most half a level off: 18.2 of 255 in 3 bits, 42.5 in 2) -- the
// opaque bits are set, and the bytes follow the layout's byte order.
// Layouts whose channels are 8 bits or wider in a 32-bit pixel (ARGB,
// 10-bit channels, BGR, the other byte order) take a line without a
// multiply; where the channels already lie as in the 32-bit RGB only the
// opaque bits are set. 16-bit layouts of narrower channels (565, 555) take
// a line of multiplies and shifts, without a division.
class PixelConverter {
public:
    // `layout` is one drawingFor accepts.
    explicit PixelConverter(const PixelLayout& layout);
    // `count` pixels from `from` to `to`; the two do not overlap.
    void Line(const uint8_t* from, uint8_t* to, int count) const;
    // True when the layout is SDL's ARGB8888 (8-bit channels where the
    // 32-bit RGB has them, the whole top byte opaque, this machine's byte
    // order): SDL then draws in the image itself, in ARGB8888, and sets the
    // alpha on every picture it copies there, so that no line need be
    // converted; a raw fill sets the opaque bits in its colour.
    bool SdlDrawsIt() const { return path_ == Path::Opaque && !swap_ && opaque_ == 0xFF000000u; }
    // The nearest of the levels 0 to `max` (below 256) of the 8-bit value
    // `c`: (c * max + 127) / 255 in a multiply and shifts (c * max / 255 is
    // never halfway between two levels).
    static uint32_t NearestLevel(uint32_t c, uint32_t max)
    {
        const uint32_t x = c * max;
        return (x + 128 + ((x + 127) >> 8)) >> 8;
    }
    // The layout's pixel value of one 32-bit RGB pixel.
    uint32_t Pixel(uint32_t rgb) const
    {
        return opaque_ | Channel(rgb >> 16, red_) | Channel(rgb >> 8, green_) | Channel(rgb, blue_);
    }

private:
    struct Place {
        uint32_t width = 0;  // the mask's width, 1 to 16
        uint32_t shift = 0;  // the mask's lowest bit
    };
    static uint32_t Channel(uint32_t value, Place p)
    {
        const uint32_t c = value & 0xFF;
        if (p.width < 8)
            return NearestLevel(c, (1u << p.width) - 1) << p.shift;
        // The 8-bit value repeated to 16 bits, cut to the mask's width.
        return ((c << 8 | c) >> (16 - p.width)) << p.shift;
    }
    // Which line the layout takes.
    enum class Path { General, Wide, Opaque, Narrow };
    Place red_;
    Place green_;
    Place blue_;
    uint32_t opaque_ = 0;
    int bytes_ = 0;
    bool msbFirst_ = false;
    bool swap_ = false;  // the layout's byte order is not this machine's
    Path path_ = Path::General;
};

}  // namespace detail
}  // namespace ddraw
