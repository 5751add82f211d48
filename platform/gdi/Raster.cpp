/*
 * Draws pixels, boxes, lines and device-independent bitmaps into a canvas of caller-owned memory
 * in one of four pixel layouts. The writing operations all end in PutPixel, which drops points
 * outside the canvas and packs the colour for the layout. The larger shapes also clip before
 * looping, so that their cost follows the visible part and not the coordinates given. ParseDib
 * checks raw bytes and describes them in a Dib, which BlitDib then copies row by row.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstring>

namespace gdi {
namespace {

bool Inside(const Canvas& c, int x, int y)
{
    return c.bits != nullptr && x >= 0 && y >= 0 && x < c.width && y < c.height;
}

// Does no bounds check: callers test Inside first.
uint8_t* PixelAt(const Canvas& c, int x, int y)
{
    return c.bits + static_cast<size_t>(y) * static_cast<size_t>(c.pitch) +
           static_cast<size_t>(x) * static_cast<size_t>(BytesPerPixel(c.layout));
}

// Joined from single bytes, low byte first, so the result depends neither on alignment nor on the
// host's byte order.
uint16_t ReadWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void WriteWord(uint8_t* p, uint16_t w)
{
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// The dash pattern of a one-pixel pen, in pixels on and off from the start
// of each stroke; empty for solid.
std::vector<int> DashPattern(int style)
{
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// `step` must not be negative. Step 40 of PS_DASHDOT (period 24) is at 16; taking off 9 and 6
// leaves 1, inside the third run, which is on.
bool DashOn(const std::vector<int>& pattern, int64_t step)
{
    if (pattern.empty())
        return true;
    int period = 0;
    for (int n : pattern)
        period += n;
    int64_t at = step % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i])
            return i % 2 == 0;
        at -= pattern[i];
    }
    return true;
}

// The offsets a pen of `width` paints around each point of its stroke: a
// round dot, centred as well as whole pixels allow.
std::vector<std::pair<int, int>> PenDot(int width)
{
    std::vector<std::pair<int, int>> dot;
    if (width <= 1) {
        dot.emplace_back(0, 0);
        return dot;
    }
    // Pixel centres within the radius belong to the dot. For width 4 the centre is 1.5 and the
    // radius 2: a corner's squared distance of 4.5 exceeds 4, so the corners drop out and 12
    // pixels remain, at offsets -1 to 2.
    const double centre = (width - 1) / 2.0;
    const double radius = width / 2.0;
    for (int oy = 0; oy < width; ++oy)
        for (int ox = 0; ox < width; ++ox) {
            const double dx = ox - centre;
            const double dy = oy - centre;
            if (dx * dx + dy * dy <= radius * radius)
                dot.emplace_back(ox - (width - 1) / 2, oy - (width - 1) / 2);
        }
    return dot;
}

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates towards zero: -7 / 2 gives -3 with a remainder, so one is taken off
    // to reach -4.
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

int BytesPerPixel(Layout layout)
{
    switch (layout) {
    case Layout::kRgb555:
    case Layout::kRgb565: return 2;
    case Layout::kRgb24: return 3;
    case Layout::kRgb32: return 4;
    }
    return 4;
}

void PutPixel(const Canvas& c, int x, int y, COLORREF colour)
{
    if (!Inside(c, x, y))
        return;
    uint8_t* p = PixelAt(c, x, y);
    const uint8_t r = RedOf(colour);
    const uint8_t g = GreenOf(colour);
    const uint8_t b = BlueOf(colour);
    // Low bits are cut off, not rounded. Red 255, green 128, blue 0 becomes 0x7E00 in 555 and
    // 0xFC00 in 565. The byte layouts store blue first.
    switch (c.layout) {
    case Layout::kRgb555:
        WriteWord(p, static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3));
        return;
    case Layout::kRgb565:
        WriteWord(p, static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
        return;
    case Layout::kRgb24:
        p[0] = b;
        p[1] = g;
        p[2] = r;
        return;
    case Layout::kRgb32:
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0;
        return;
    }
}

// A point outside the canvas reads as 0, the same as black. The 16-bit layouts fill the lost low
// bits with zeros, so a stored 255 comes back as 248 in a five-bit channel.
COLORREF GetPixel(const Canvas& c, int x, int y)
{
    if (!Inside(c, x, y))
        return 0;
    const uint8_t* p = PixelAt(c, x, y);
    switch (c.layout) {
    case Layout::kRgb555: {
        const uint16_t w = ReadWord(p);
        return Rgb(static_cast<uint8_t>((w >> 10 & 0x1F) << 3), static_cast<uint8_t>((w >> 5 & 0x1F) << 3),
                   static_cast<uint8_t>((w & 0x1F) << 3));
    }
    case Layout::kRgb565: {
        const uint16_t w = ReadWord(p);
        return Rgb(static_cast<uint8_t>((w >> 11 & 0x1F) << 3), static_cast<uint8_t>((w >> 5 & 0x3F) << 2),
                   static_cast<uint8_t>((w & 0x1F) << 3));
    }
    case Layout::kRgb24:
    case Layout::kRgb32: return Rgb(p[2], p[1], p[0]);
    }
    return 0;
}

void BlendPixel(const Canvas& c, int x, int y, COLORREF colour, uint8_t coverage)
{
    if (coverage == 0 || !Inside(c, x, y))
        return;
    // Full coverage needs no reading back of the pixel below.
    if (coverage == 255) {
        PutPixel(c, x, y, colour);
        return;
    }
    const COLORREF under = GetPixel(c, x, y);
    auto mix = [coverage](uint8_t over, uint8_t below) {
        // Adding 127 rounds to the nearest value: 200 over 100 at coverage 128 is (25600 + 12700 +
        // 127) / 255 = 150.
        return static_cast<uint8_t>((over * coverage + below * (255 - coverage) + 127) / 255);
    };
    PutPixel(c, x, y,
             Rgb(mix(RedOf(colour), RedOf(under)), mix(GreenOf(colour), GreenOf(under)),
                 mix(BlueOf(colour), BlueOf(under))));
}

void FillBox(const Canvas& c, int left, int top, int right, int bottom, COLORREF colour)
{
    // The right and bottom edges are exclusive, so a box with right <= left or bottom <= top
    // paints nothing.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, c.width);
    bottom = std::min(bottom, c.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            PutPixel(c, x, y, colour);
}

void DrawLine(const Canvas& c, const Pen& pen, int x1, int y1, int x2, int y2)
{
    if (pen.style == PS_NULL || c.bits == nullptr)
        return;
    const int width = std::min(std::max(pen.width, 1), kMaxPenWidth);
    // Only one-pixel pens are dashed; wider ones draw solid whatever their style.
    const std::vector<int> dashes = width == 1 ? DashPattern(pen.style) : std::vector<int>{};
    const std::vector<std::pair<int, int>> dot = PenDot(width);
    // Widened before subtracting, as the distance between two ints can exceed the int range.
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    // A line whose two ends coincide has no steps and paints nothing.
    const int64_t steps = xMajor ? adx : ady;  // the end point is left out
    const int64_t major = xMajor ? adx : ady;
    const int64_t minor = xMajor ? ady : adx;
    const int64_t majorStart = xMajor ? x1 : y1;
    const int64_t minorStart = xMajor ? y1 : x1;
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorLimit = xMajor ? c.width : c.height;
    const int64_t minorLimit = xMajor ? c.height : c.width;
    // The dot reaches less than `width` pixels from its centre, so points farther than this from
    // the canvas cannot mark it.
    const int64_t pad = width;
    // Only the steps whose major coordinate can touch the canvas are walked:
    // a line from one end of the int range to the other costs what its
    // visible part costs.
    int64_t first = 0;
    int64_t last = steps - 1;
    // A line going right from x = -100 with width 1 on a canvas 50 wide walks steps 99 to 151.
    // Steps keep counting from the line's start, so clipping does not shift the dashes.
    if (majorSign > 0) {
        first = std::max(first, -pad - majorStart);
        last = std::min(last, majorLimit + pad - majorStart);
    } else {
        first = std::max(first, majorStart - (majorLimit + pad));
        last = std::min(last, majorStart + pad);
    }
    for (int64_t i = first; i <= last; ++i) {
        if (!DashOn(dashes, i))
            continue;
        const int64_t along = majorStart + majorSign * i;
        // The minor coordinate rounded to the nearest pixel, as a Bresenham
        // walk gives it.
        const int64_t across = major == 0 ? 0 : FloorDiv(2 * i * minor + major, 2 * major);
        const int64_t side = minorStart + minorSign * across;
        // Also keeps the casts to int below within range.
        if (side < -pad || side > minorLimit + pad)
            continue;
        const int px = static_cast<int>(xMajor ? along : side);
        const int py = static_cast<int>(xMajor ? side : along);
        for (const auto& o : dot)
            PutPixel(c, px + o.first, py + o.second, pen.colour);
    }
}

// Accepts only the 40-byte header with one plane and no compression. `out` is written only on
// success, and its rows point into `data`, which must outlive it.
bool ParseDib(const uint8_t* data, size_t length, Dib& out)
{
    constexpr size_t kHeader = 40;
    constexpr int32_t kMaxSide = 32767;
    if (data == nullptr || length < kHeader)
        return false;
    auto le32 = [data](size_t at) {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    };
    const uint32_t headerSize = le32(0);
    const int32_t width = static_cast<int32_t>(le32(4));
    const int32_t height = static_cast<int32_t>(le32(8));
    const uint16_t planes = static_cast<uint16_t>(data[12] | data[13] << 8);
    const uint16_t bitCount = static_cast<uint16_t>(data[14] | data[15] << 8);
    const uint32_t compression = le32(16);
    if (headerSize != kHeader || planes != 1 || compression != 0)
        return false;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    // Bounding the height here makes the negation below valid, and bounding both sides keeps
    // stride * rows under 2^32.
    if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return false;
    const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes.
    const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    if (stride * rows > length - kHeader)
        return false;
    out.width = width;
    out.height = static_cast<int>(rows);
    out.bottomUp = height > 0;
    out.bitCount = bitCount;
    out.stride = stride;
    out.rows = data + kHeader;
    return true;
}

void BlitDib(const Canvas& c, int x, int y, const Dib& dib)
{
    if (c.bits == nullptr || dib.rows == nullptr)
        return;
    // Only the rows and columns that land on the canvas are read.
    const int64_t top = std::max<int64_t>(0, -static_cast<int64_t>(y));
    // At y = -3, rows start at 3 and end at the bitmap's height or the canvas height plus 3,
    // whichever is less. 64 bits keep the subtraction from overflowing.
    const int64_t bottom = std::min<int64_t>(dib.height, static_cast<int64_t>(c.height) - y);
    const int64_t left = std::max<int64_t>(0, -static_cast<int64_t>(x));
    const int64_t right = std::min<int64_t>(dib.width, static_cast<int64_t>(c.width) - x);
    for (int64_t row = top; row < bottom; ++row) {
        // A bottom-up bitmap stores its last row first: with 10 rows, the top one is stored row 9.
        const int64_t stored = dib.bottomUp ? dib.height - 1 - row : row;
        const uint8_t* line = dib.rows + static_cast<size_t>(stored) * dib.stride;
        for (int64_t col = left; col < right; ++col) {
            COLORREF colour;
            if (dib.bitCount == 16) {
                const uint16_t w = ReadWord(line + col * 2);
                colour =
                    Rgb(static_cast<uint8_t>((w >> 10 & 0x1F) << 3),
                        static_cast<uint8_t>((w >> 5 & 0x1F) << 3), static_cast<uint8_t>((w & 0x1F) << 3));
            } else {
                // Pixels take 3 or 4 bytes, blue first; the fourth byte is ignored.
                const uint8_t* p = line + col * (dib.bitCount / 8);
                colour = Rgb(p[2], p[1], p[0]);
            }
            PutPixel(c, static_cast<int>(x + col), static_cast<int>(y + row), colour);
        }
    }
}

}  // namespace gdi
