// The window pixel layouts of true-colour visuals, in either image byte
// order: which are drawn straight into and which converted from 32-bit RGB,
// and the bytes the conversion writes. The screen tests can only reach this
// machine's byte order; these cases cover the other one too.
#include "platform/directdraw/PixelLayout.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ddraw::detail::drawingFor;
using ddraw::detail::PixelConverter;
using ddraw::detail::visualLayout;

constexpr bool kMachineMsbFirst = SDL_BYTEORDER == SDL_BIG_ENDIAN;

struct VisualCase {
    const char* name;
    uint32_t red, green, blue;
    int depth;
    int bitsPerPixel;
    bool msbFirst;
    // The format drawn in straight when the server's byte order is this
    // machine's; 0 when the pixels are always converted.
    Uint32 direct;
    // The pixels 0x00FF8040 and 0 (black) in the window's images.
    std::vector<uint8_t> bytes;
};

TEST(PixelLayout, EveryTrueColourLayoutGetsThePicturesColoursInItsByteOrder)
{
    const VisualCase cases[] = {
        {"24 in 32, LSB",
         0xFF0000,
         0xFF00,
         0xFF,
         24,
         32,
         false,
         SDL_PIXELFORMAT_RGB888,
         {0x40, 0x80, 0xFF, 0x00, 0, 0, 0, 0}},
        {"24 in 32, MSB",
         0xFF0000,
         0xFF00,
         0xFF,
         24,
         32,
         true,
         SDL_PIXELFORMAT_RGB888,
         {0x00, 0xFF, 0x80, 0x40, 0, 0, 0, 0}},
        {"ARGB, LSB", 0xFF0000, 0xFF00, 0xFF, 32, 32, false, 0, {0x40, 0x80, 0xFF, 0xFF, 0, 0, 0, 0xFF}},
        {"ARGB, MSB", 0xFF0000, 0xFF00, 0xFF, 32, 32, true, 0, {0xFF, 0xFF, 0x80, 0x40, 0xFF, 0, 0, 0}},
        // 0x3FF, 0x202, 0x101: the high bits repeated below.
        {"30 bits, LSB", 0x3FF00000, 0xFFC00, 0x3FF, 30, 32, false, 0, {0x01, 0x09, 0xF8, 0x3F, 0, 0, 0, 0}},
        {"30 bits, MSB", 0x3FF00000, 0xFFC00, 0x3FF, 30, 32, true, 0, {0x3F, 0xF8, 0x09, 0x01, 0, 0, 0, 0}},
        {"BGR in 32, LSB", 0xFF, 0xFF00, 0xFF0000, 24, 32, false, 0, {0xFF, 0x80, 0x40, 0x00, 0, 0, 0, 0}},
        {"24 in 24, LSB",
         0xFF0000,
         0xFF00,
         0xFF,
         24,
         24,
         false,
         kMachineMsbFirst ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24,
         {0x40, 0x80, 0xFF, 0, 0, 0}},
        {"24 in 24, MSB",
         0xFF0000,
         0xFF00,
         0xFF,
         24,
         24,
         true,
         kMachineMsbFirst ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24,
         {0xFF, 0x80, 0x40, 0, 0, 0}},
        {"565, LSB", 0xF800, 0x7E0, 0x1F, 16, 16, false, SDL_PIXELFORMAT_RGB565, {0x08, 0xFC, 0, 0}},
        {"565, MSB", 0xF800, 0x7E0, 0x1F, 16, 16, true, SDL_PIXELFORMAT_RGB565, {0xFC, 0x08, 0, 0}},
        {"555, LSB", 0x7C00, 0x3E0, 0x1F, 15, 16, false, SDL_PIXELFORMAT_RGB555, {0x08, 0x7E, 0, 0}},
        {"555, MSB", 0x7C00, 0x3E0, 0x1F, 15, 16, true, SDL_PIXELFORMAT_RGB555, {0x7E, 0x08, 0, 0}},
        {"332", 0xE0, 0x1C, 0x03, 8, 8, false, 0, {0xF1, 0}},
    };
    const uint32_t rgb[2] = {0x00FF8040, 0};
    for (const VisualCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = visualLayout(c.red, c.green, c.blue, c.depth, c.bitsPerPixel, c.msbFirst);
        const auto drawing = drawingFor(layout);
        const bool direct = c.direct != 0 && c.msbFirst == kMachineMsbFirst;
        EXPECT_EQ(drawing.converted, !direct);
        EXPECT_EQ(drawing.format, direct ? c.direct : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888));
        uint8_t from[8];
        std::memcpy(from, rgb, sizeof from);
        std::vector<uint8_t> to(c.bytes.size(), 0xAA);
        PixelConverter(layout).Line(from, to.data(), 2);
        EXPECT_EQ(to, c.bytes);
    }
}

TEST(PixelLayout, MasksNoPixelCanBeWrittenInAreRefused)
{
    struct Refused {
        const char* name;
        uint32_t red, green, blue;
        int depth;
        int bitsPerPixel;
    };
    const Refused cases[] = {
        {"no blue", 0xFF0000, 0xFF00, 0, 24, 32},
        {"overlapping", 0xFF0000, 0x1FF00, 0xFF, 24, 32},
        {"a hole", 0xF0F000, 0xF00, 0xFF, 24, 32},
        {"17 bits", 0x1FFFF, 0x7E0000, 0xF800000, 32, 32},
        {"beyond the pixel", 0xFF0000, 0xFF00, 0xFF, 24, 16},
        {"4 bits a pixel", 0x8, 0x6, 0x1, 4, 4},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drawing = drawingFor(visualLayout(c.red, c.green, c.blue, c.depth, c.bitsPerPixel, false));
        EXPECT_EQ(drawing.format, static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN));
    }
}

}  // namespace
