#pragma once

// The on-video drawing of one renderer: images, texts, lines and rectangles
// painted over every picture after it is in the offscreen surface and
// before the surface is shown. Elements stay until cleared or until the
// renderer goes; a new renderer starts with none and the default pen, unless
// the player hands it those of the renderer it replaces (TakeOver).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/FontCache.h"
#include "platform/gdi/FontText.h"
#include "platform/gdi/Raster.h"

namespace vidplay {

// What a caller hands over for one text.
struct TextRecord {
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
    gdi::LogFont font;  // height in points
    uint32_t textColour = 0;
    uint32_t backColour = 0;  // 0xFFFFFFFF: transparent
};

class VideoDrawing {
public:
    static constexpr uint32_t kTransparent = 0xFFFFFFFFu;
    enum ClearKind { kClearAll = 0, kClearImages = 1, kClearTexts = 2, kClearLines = 3 };
    // What one renderer keeps at most: elements per list, and bytes of
    // image copies and texts in all. A caller adding more learns it from -1.
    static constexpr size_t kMaxElements = 4096;
    static constexpr size_t kMaxBytes = size_t{64} << 20;

    // Texts take their fonts from `fonts`, which outlives the drawing and
    // may be shared by every renderer of the library.
    explicit VideoDrawing(gdi::FontCache& fonts);
    ~VideoDrawing();
    VideoDrawing(const VideoDrawing&) = delete;
    VideoDrawing& operator=(const VideoDrawing&) = delete;

    // Keeps a copy of a packed bitmap (40-byte header, then its rows) to
    // show at (x, y). -1 for a null image, one whose header or length does
    // not hold together, or one beyond the bounds (nothing is kept); else 0,
    // also when no memory could be had for the copy.
    int AddImage(int x, int y, const uint8_t* image, int length);
    // Keeps a text; its font is taken at the first painting. 0; -1 beyond
    // the bounds.
    int AddText(const TextRecord& record);
    // The pen of every line and rectangle, those already kept included. 0.
    int SetPen(int style, int width, uint32_t colour);
    // 0; -1 when the line list is full.
    int AddLine(int x1, int y1, int x2, int y2);
    // Left, top, right, bottom: four strokes through the corners. 0; -1
    // when the line list is full.
    int AddRect(int left, int top, int right, int bottom);
    // 0 all, 1 images, 2 texts, 3 lines and rectangles; another value
    // changes nothing. 0.
    int Clear(int kind);
    // Takes `from`'s elements and pen; `from` is left with none and the
    // default pen. Both draw with the same font cache.
    void TakeOver(VideoDrawing& from);

    // Paints every element on a locked RGB picture: images, then texts,
    // then lines and rectangles, each kind oldest first.
    void Paint(const gdi::Canvas& canvas);

    size_t ImageCount();
    size_t TextCount();
    size_t LineCount();
    gdi::Pen CurrentPen();

private:
    struct ImageElement {
        int x = 0;
        int y = 0;
        std::vector<uint8_t> bytes;
        gdi::Dib dib;
    };
    struct TextElement {
        TextRecord record;
        std::shared_ptr<gdi::Font> font;  // shared with texts of the same font
        bool fontTried = false;
    };
    struct LineElement {
        int kind = 0;  // 0 line, 1 rectangle
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
    };

    void PaintText(const gdi::Canvas& canvas, TextElement& text);
    void PaintLine(const gdi::Canvas& canvas, const LineElement& line);
    bool Fits(size_t listSize, size_t bytes) const;

    gdi::FontCache& fonts_;
    std::mutex lock_;  // guards the pen and the three lists
    gdi::Pen pen_;
    std::vector<ImageElement> images_;
    std::vector<TextElement> texts_;
    std::vector<LineElement> lines_;
    size_t bytes_ = 0;  // image copies and texts kept
};

}  // namespace vidplay
