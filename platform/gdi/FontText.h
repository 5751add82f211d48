#pragma once

// Text in the manner of CreateFontIndirect and TextOut: a font is found from
// a font description through fontconfig (the face it names, else DejaVu
// Sans) and drawn with FreeType onto a canvas, its character cell's top-left
// corner at the given point.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/Raster.h"

namespace gdi {

// A font description with the LOGFONT layout (60 bytes).
struct LogFont {
    int32_t height = 0;  // < 0 character height, > 0 cell height, 0 default (pixels)
    int32_t width = 0;   // average character width; 0 is the face's own
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 0 normal; 100 to 900, 700 bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;  // NONANTIALIASED_QUALITY (3) draws without grey edges
    uint8_t pitchAndFamily = 0;
    char faceName[32] = {0};
};
static_assert(sizeof(LogFont) == 60, "the font description keeps its 60-byte layout");

constexpr uint8_t NONANTIALIASED_QUALITY = 3;
// The logical resolution of every canvas, in dots per inch.
constexpr int kLogPixelsY = 96;
// Font sizes are held to this many pixels: a caller's height must not make
// one glyph cost the square of any int.
constexpr int kMaxFontPixels = 1024;

// The description reduced to what a font draws with (face name, height,
// weight, italic, underline, strike-out, quality): two descriptions with the
// same key draw alike, whatever else their callers left in them.
LogFont FontKey(const LogFont& description);

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The extent of a text: its width, the cell height and the cell's ascent
// above the base line, in pixels.
struct TextExtent {
    int width = 0;
    int height = 0;
    int ascent = 0;
};

// One font may be drawn with from several threads at once: a font keeps a
// FreeType face whose glyph slot every measure and draw reuses, so each of
// them holds the font's own lock.
class Font {
public:
    // A font for `description` (height in pixels by the LOGFONT rule). Null
    // when fontconfig finds no font file or FreeType cannot read it.
    static std::unique_ptr<Font> Create(const LogFont& description);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The family of the file that was found, e.g. "DejaVu Sans".
    std::string Family() const;
    // The em size in pixels the font draws with.
    int PixelSize() const;
    // `text` is UTF-8 (a byte that is not is taken as Latin-1).
    TextExtent Measure(const std::string& text);
    // Draws `text` with its cell's top-left corner at (x, y) in `colour`;
    // when `opaque`, on a box of `background` as wide and high as the cell.
    void Draw(const Canvas& canvas, int x, int y, const std::string& text, COLORREF colour, bool opaque,
              COLORREF background);

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gdi
