#pragma once

// Drawing onto a locked RGB picture surface, shaped like the few GDI calls
// the on-video drawing makes: pixels in a colour reference, pens (style,
// width, colour) drawing lines whose end point is left out, filled boxes and
// device-independent bitmaps blitted at their own size. Every operation
// clips to the surface; coordinates may lie anywhere in the int range.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi {

// A colour as 0x00BBGGRR (red in the low byte).
using COLORREF = uint32_t;
inline uint8_t RedOf(COLORREF c)
{
    return static_cast<uint8_t>(c);
}
inline uint8_t GreenOf(COLORREF c)
{
    return static_cast<uint8_t>(c >> 8);
}
inline uint8_t BlueOf(COLORREF c)
{
    return static_cast<uint8_t>(c >> 16);
}
inline COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// Pixel layouts a canvas can have (the renderer's RGB surface kinds).
enum class Layout { kRgb555 = 1, kRgb565 = 2, kRgb24 = 3, kRgb32 = 4 };

// A locked surface: `height` rows of `pitch` bytes at `bits`. Not owned;
// valid while the surface stays locked.
struct Canvas {
    uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    Layout layout = Layout::kRgb32;
};

// Bytes per pixel of a layout.
int BytesPerPixel(Layout layout);
// Writes one pixel; nothing outside the canvas. The fourth byte of a 32-bit
// pixel is written 0.
void PutPixel(const Canvas& canvas, int x, int y, COLORREF colour);
// The pixel's colour as the layout holds it (16-bit layouts expand their low
// bits as zero); 0 outside the canvas.
COLORREF GetPixel(const Canvas& canvas, int x, int y);
// Mixes `colour` into a pixel by `coverage` of 255 (0 leaves it, 255
// replaces it).
void BlendPixel(const Canvas& canvas, int x, int y, COLORREF colour, uint8_t coverage);
// Fills left <= x < right, top <= y < bottom.
void FillBox(const Canvas& canvas, int left, int top, int right, int bottom, COLORREF colour);

// Pen styles.
enum PenStyle {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6
};
// Pens wider than this draw this wide: a caller's width must not make one
// stroke cost the square of any int.
constexpr int kMaxPenWidth = 64;
struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 255;
};
// Draws from (x1, y1) towards (x2, y2), the end point left out, as LineTo
// does. Widths below 1 draw one pixel wide; a wider pen paints a round dot
// of its width at every point and is always solid (dashes are for one-pixel
// pens); style PS_NULL draws nothing; an unknown style draws solid.
void DrawLine(const Canvas& canvas, const Pen& pen, int x1, int y1, int x2, int y2);

// A packed device-independent bitmap: a 40-byte information header followed
// directly by its rows (no colour table, no masks).
struct Dib {
    int width = 0;
    int height = 0;  // rows, always positive
    bool bottomUp = true;
    int bitCount = 0;  // 16 (5-5-5), 24 or 32
    size_t stride = 0;
    const uint8_t* rows = nullptr;  // the first stored row
};
// Reads and checks a packed bitmap of `length` bytes: false unless the
// header says 40 bytes, one plane, no compression, 16, 24 or 32 bits,
// sides of 1 to 32767 (height of either sign) and the rows fit the length.
bool ParseDib(const uint8_t* data, size_t length, Dib& out);
// Copies the bitmap with its top-left corner at (x, y), at its own size,
// upright whichever way its rows are stored.
void BlitDib(const Canvas& canvas, int x, int y, const Dib& dib);

}  // namespace gdi
