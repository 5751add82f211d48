// The window pixel layouts of true-colour visuals, in either image byte
// order: which are drawn straight into and which converted from 32-bit RGB,
// and the bytes the conversion writes. The screen tests can only reach this
// machine's byte order; these cases cover the other one too.
#include "platform/directdraw/PixelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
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
        // 565 and 555 drawn straight into: 8-bit pictures go through the
        // converter, which rounds.
        EXPECT_EQ(drawing.rounded, direct && c.bitsPerPixel == 16);
        EXPECT_EQ(drawing.format, direct ? c.direct : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888));
        uint8_t from[8];
        std::memcpy(from, rgb, sizeof from);
        std::vector<uint8_t> to(c.bytes.size(), 0xAA);
        PixelConverter(layout).Line(from, to.data(), 2);
        EXPECT_EQ(to, c.bytes);
    }
}

// The conversion's rule for one channel, worked out apart from the
// converter: 8 bits or wider, the value's bits repeated below it; narrower,
// the nearest of the mask's levels.
uint32_t expectedChannel(uint32_t value, uint32_t mask)
{
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0)
        ++width;
    const uint32_t c = value & 0xFF;
    if (width >= 8)
        return ((c * 0x101u) >> (16 - width)) << shift;
    const uint32_t max = (1u << width) - 1;
    return static_cast<uint32_t>(std::lround(c * max / 255.0)) << shift;
}

TEST(PixelLayout, EveryLineWritesEachPixelByTheRuleInBothByteOrders)
{
    struct Layout {
        const char* name;
        uint32_t red, green, blue;
        int depth;
        int bitsPerPixel;
    };
    // The fast lines (ARGB, 24 in 32 in the other byte order, channels
    // wider than 8 bits at any place) and the general one.
    const Layout layouts[] = {
        {"ARGB", 0xFF0000, 0xFF00, 0xFF, 32, 32},
        {"24 in 32", 0xFF0000, 0xFF00, 0xFF, 24, 32},
        {"28 in 32", 0xFF0000, 0xFF00, 0xFF, 28, 32},
        {"30 bits", 0x3FF00000, 0xFFC00, 0x3FF, 30, 32},
        {"30 bits, BGR", 0x3FF, 0xFFC00, 0x3FF00000, 30, 32},
        {"BGR in 32", 0xFF, 0xFF00, 0xFF0000, 32, 32},
        {"11-11-10", 0xFFE00000, 0x1FFC00, 0x3FF, 32, 32},
        {"16-8-8", 0xFFFF0000, 0xFF00, 0xFF, 32, 32},
        {"6-6-6 in 32", 0x3F000, 0xFC0, 0x3F, 24, 32},
        {"24 in 24", 0xFF0000, 0xFF00, 0xFF, 24, 24},
        {"565", 0xF800, 0x7E0, 0x1F, 16, 16},
        {"444", 0xF00, 0xF0, 0xF, 12, 16},
        {"332", 0xE0, 0x1C, 0x03, 8, 8},
    };
    // Widths about the vector sizes; the source one byte off alignment and
    // its unused top bytes set.
    constexpr int kWidths[] = {1, 3, 4, 5, 7, 8, 17, 31};
    constexpr int kMost = 31;
    std::vector<uint8_t> source(kMost * 4 + 1);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 73 + 19);
    const uint8_t* from = source.data() + 1;
    for (const Layout& l : layouts) {
        for (const bool msbFirst : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (msbFirst ? ", MSB" : ", LSB"));
            const auto layout = visualLayout(l.red, l.green, l.blue, l.depth, l.bitsPerPixel, msbFirst);
            ASSERT_NE(drawingFor(layout).format, static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN));
            const int bytes = l.bitsPerPixel / 8;
            std::vector<uint8_t> expected(static_cast<size_t>(kMost) * bytes);
            for (int i = 0; i < kMost; ++i) {
                uint32_t rgb = 0;
                std::memcpy(&rgb, from + static_cast<size_t>(i) * 4, 4);
                const uint32_t v = layout.opaque | expectedChannel(rgb >> 16, l.red) |
                                   expectedChannel(rgb >> 8, l.green) | expectedChannel(rgb, l.blue);
                for (int k = 0; k < bytes; ++k)
                    expected[static_cast<size_t>(i) * bytes + k] =
                        static_cast<uint8_t>(v >> (8 * (msbFirst ? bytes - 1 - k : k)));
            }
            const PixelConverter converter(layout);
            // SDL draws ARGB8888 itself, in this machine's byte order only.
            EXPECT_EQ(converter.SdlDrawsIt(),
                      l.depth == 32 && l.red == 0xFF0000 && l.blue == 0xFF && msbFirst == kMachineMsbFirst);
            for (const int width : kWidths) {
                SCOPED_TRACE(width);
                const size_t written = static_cast<size_t>(width) * bytes;
                // One byte past the line shows a write beyond it.
                std::vector<uint8_t> to(written + 1, 0xAA);
                converter.Line(from, to.data(), width);
                EXPECT_EQ(std::vector<uint8_t>(to.begin(), to.end() - 1),
                          std::vector<uint8_t>(expected.begin(), expected.begin() + written));
                EXPECT_EQ(to.back(), 0xAA);
            }
        }
    }
}

TEST(PixelLayout, NarrowChannelsTakeTheNearestLevel)
{
    // A channel of n bits shows level v as v * 255 / (2^n - 1) (the high
    // bits repeated, which is that value for 1, 2 and 4 bits and within 1
    // of it for the others). Rounding keeps every 8-bit value within half
    // a step of what shows; cutting the low bits off left it up to 63 of
    // 255 off in 2 bits, 31 in 3.
    struct Channel {
        const char* name;
        uint32_t red, green, blue;  // the channel measured is blue
        int depth;
        int bitsPerPixel;
        double worst;  // half a step
    };
    const Channel channels[] = {
        {"332: 2 bits", 0xE0, 0x1C, 0x03, 8, 8, 42.5},
        {"233: 3 bits", 0xC0, 0x38, 0x07, 8, 8, 255.0 / 14},
        {"565: 5 bits", 0x7E0, 0xF800, 0x1F, 16, 16, 255.0 / 62},
        {"556: 6 bits", 0xF800, 0x7C0, 0x3F, 16, 16, 255.0 / 126},
        {"1 bit", 0xE, 0x10, 0x1, 5, 8, 127.5},
    };
    for (const Channel& c : channels) {
        SCOPED_TRACE(c.name);
        const auto layout = visualLayout(c.red, c.green, c.blue, c.depth, c.bitsPerPixel, kMachineMsbFirst);
        ASSERT_NE(drawingFor(layout).format, static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN));
        const PixelConverter converter(layout);
        const double max = c.blue;
        double worst = 0;
        for (uint32_t value = 0; value < 256; ++value) {
            const uint32_t level = converter.Pixel(value) & c.blue;
            const double error = std::fabs(level * 255.0 / max - value);
            worst = std::max(worst, error);
            // No other level is nearer.
            ASSERT_LE(error, c.worst + 1e-9) << value;
        }
        EXPECT_NEAR(worst, c.worst, 1.0);
        // A line writes each value's pixel as Pixel gives it.
        const int bytes = c.bitsPerPixel / 8;
        std::vector<uint8_t> from(256 * 4);
        std::vector<uint8_t> expected(256 * static_cast<size_t>(bytes));
        for (uint32_t value = 0; value < 256; ++value) {
            std::memcpy(&from[value * 4], &value, 4);
            const uint32_t pixel = converter.Pixel(value);
            for (int k = 0; k < bytes; ++k)
                expected[value * bytes + k] =
                    static_cast<uint8_t>(pixel >> (8 * (kMachineMsbFirst ? bytes - 1 - k : k)));
        }
        std::vector<uint8_t> to(expected.size());
        converter.Line(from.data(), to.data(), 256);
        EXPECT_EQ(to, expected);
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
