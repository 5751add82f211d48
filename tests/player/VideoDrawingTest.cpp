// On-video drawing through the PLAY_ exports, read back from the memory
// desktop: each case adds elements to a port's renderer, shows a grey
// picture through it and looks at the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

constexpr int kPort = 21;
// The window and the picture share this size, so a drawing coordinate is also a window coordinate
// and no scaling blurs the compared pixels.
constexpr int kWidth = 352;
constexpr int kHeight = 288;
// The low three bits are clear, so 5-bit and 6-bit channels hold the value without loss: 0x60 >> 3
// << 3 is 0x60 again.
constexpr uint8_t kGrey = 0x60;
// A colour every surface depth holds exactly (red 0xF8, green 0, blue 0x08).
constexpr uint32_t kPenColour = 0x0800F8;
// Blue 0xF8, green 0x08, red 0 in the 0x00BBGGRR order of Pixel(). It also survives the 16-bit
// depths unchanged.
constexpr uint32_t kOtherColour = 0xF80800;
constexpr uint32_t kGreyColour = kGrey | kGrey << 8 | kGrey << 16;

// A picture colour as a 16-bit desktop holds it.
uint32_t quantised(uint32_t c, int depth)
{
    // Green, the middle byte, keeps six bits here and five at depth 15: 0x070707 becomes 0x000400
    // at 16 and 0 at 15.
    if (depth == 16)
        return c & 0xF8FCF8;
    if (depth == 15)
        return c & 0xF8F8F8;
    return c;
}

// Open() builds desktop, window, library and player in that order; a test then adds elements and
// calls Show(), which sends one picture through the renderer and takes a copy of the desktop.
// Pixel() and ChangedBox() read that copy, so an element or pen change becomes visible to them
// after the next Show().
class VideoDrawing : public ::testing::Test {
protected:
    // The defaults give the RGB surfaces that the drawing tests need; the YUY2 test passes false
    // and mode 0 instead. The desktop has to be in place before the window is created on it, and
    // the window before the player that shows in it.
    void Open(int depth = 32, bool declineYuy2 = true, int mode = 1)
    {
        depth_ = depth;
        playertest::useMemoryDesktop(depth, declineYuy2);
        window_ = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
        ASSERT_EQ(PLAY_InitLib(0), 0);
        ASSERT_EQ(PLAY_InitPlayer2(kPort, window_, mode), 0);
        player_ = vidplay::library().slots[kPort];
        ASSERT_NE(player_, nullptr);
    }
    void TearDown() override
    {
        // The fixture's share of the player goes first, so that it cannot keep the player alive
        // past PLAY_ReleasePlayer.
        player_.reset();
        PLAY_ReleasePlayer(kPort);
        // Runs until the count is back at 0, however many initialisations a test made, so that the
        // next test starts with an uninitialised library.
        while (vidplay::library().initCount > 0)
            PLAY_ReleaseLib();
        // The handle is 0 in a test that makes no window, such as the one without a renderer.
        if (window_ != 0)
            ddraw::MemoryDestroyWindow(window_);
    }
    // Shows a grey picture (as the display loop does) with the elements.
    void Show()
    {
        // Held until the end of the function, because the renderer pointer may be used only while
        // the lock keeps the renderer from being replaced.
        std::lock_guard<std::recursive_mutex> lock(player_->RenderLock());
        vidplay::Renderer* r = player_->RendererUnderLock();
        ASSERT_NE(r, nullptr);
        // Filling every byte with the grey value already gives grey pixels at 24 and 32 bits; the
        // 16-bit layouts need the packed word below.
        std::vector<uint8_t> picture(static_cast<size_t>(r->Pitch()) * r->Height(), kGrey);
        // 16-bit pixels: the grey's word in the surface's layout.
        uint16_t word = 0;
        // For 0x60 this is 12 << 11 | 24 << 5 | 12 = 0x630C; the 555 form below is 12 << 10 | 12
        // << 5 | 12 = 0x318C. A word left at 0 means the surface is not one of these two kinds.
        if (r->SurfaceKind() == vidplay::Renderer::kRgb565)
            word = (kGrey >> 3) << 11 | (kGrey >> 2) << 5 | kGrey >> 3;
        if (r->SurfaceKind() == vidplay::Renderer::kRgb555)
            word = (kGrey >> 3) << 10 | (kGrey >> 3) << 5 | kGrey >> 3;
        if (word != 0)
            for (size_t i = 0; i + 1 < picture.size(); i += 2) {
                // Low byte first, as Pixel() reads it back: 0x630C is stored as 0C 63.
                picture[i] = static_cast<uint8_t>(word);
                picture[i + 1] = static_cast<uint8_t>(word >> 8);
            }
        ASSERT_TRUE(r->Display(picture.data(), r->Pitch(), r->Height(), nullptr));
        desktop_ = ddraw::MemoryReadDesktop();
    }
    // The window's pixel at (x, y) as 0x00BBGGRR.
    uint32_t Pixel(int x, int y) const
    {
        // The window lies at the desktop's origin, so window coordinates index the desktop
        // directly. There is no range check: x and y must lie on the desktop.
        const uint8_t* p = desktop_.pixels.data() + static_cast<size_t>(y) * desktop_.pitch +
                           static_cast<size_t>(x) * desktop_.bytesPerPixel;
        uint32_t r, g, b;
        if (desktop_.bytesPerPixel >= 3) {
            b = p[0];
            g = p[1];
            r = p[2];
        } else {
            const uint32_t w = p[0] | p[1] << 8;
            // Depths 15 and 16 both take two bytes per pixel, so the byte count cannot tell them
            // apart and the depth given to Open() decides. The channels are shifted back up with
            // zero low bits, which matches what quantised() returns.
            if (depth_ == 16) {
                r = (w >> 11 & 0x1F) << 3;
                g = (w >> 5 & 0x3F) << 2;
            } else {
                r = (w >> 10 & 0x1F) << 3;
                g = (w >> 5 & 0x1F) << 3;
            }
            b = (w & 0x1F) << 3;
        }
        return r | g << 8 | b << 16;
    }
    uint32_t Grey() const { return quantised(kGreyColour, depth_); }
    // The smallest box holding every pixel that is not the picture's grey;
    // false when there is none.
    bool ChangedBox(ddraw::RECT& box) const
    {
        // The box starts inside out, so the first differing pixel sets all four sides. Right and
        // bottom are exclusive: a single pixel at (10, 20) gives {10, 20, 11, 21}. With no such
        // pixel, left keeps INT_MAX, which is the test for the false result.
        box = ddraw::RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Pixel(x, y) != Grey()) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.left != INT_MAX;
    }
    // The lock covers the lookup, not the use of the result. The reference is reached through the
    // current renderer, so fetch it again after RecreateRenderer instead of keeping it.
    vidplay::VideoDrawing& Drawing()
    {
        std::lock_guard<std::recursive_mutex> lock(player_->RenderLock());
        return player_->RendererUnderLock()->Drawing();
    }

    int depth_ = 32;
    ddraw::HWND window_ = 0;
    std::shared_ptr<vidplay::Player> player_;
    ddraw::DesktopImage desktop_;
};

// The height is in points. A background of 0xFFFFFFFF asks for no box behind the text, and quality
// 3 for glyphs without grey edges. The record holds the caller's text pointer, not a copy, so the
// string must outlive the record's use.
PLAY_DRAW_TEXT textRecord(int x, int y, const char* text, int points, uint32_t colour, uint32_t back,
                          uint8_t quality = 0)
{
    PLAY_DRAW_TEXT t;
    std::memset(&t, 0, sizeof t);
    t.x = x;
    t.y = y;
    t.text = text;
    t.font.height = points;
    t.font.weight = 400;
    t.font.quality = quality;
    std::strcpy(t.font.faceName, "DejaVu Sans");
    t.textColour = colour;
    t.backColour = back;
    return t;
}

// A 24-bit 16 x 16 packed bitmap whose pixel (x, y) of the upright picture
// is colourAt(x, y); rows stored bottom-up for a positive height.
std::vector<uint8_t> bitmap24(bool bottomUp)
{
    // A 40-byte header and 16 rows of 48 bytes, 808 in all. 48 is a multiple of four, so the rows
    // need no padding.
    std::vector<uint8_t> b(40 + 16 * 16 * 3, 0);
    playertest::putLe32(b, 0, 40);
    playertest::putLe32(b, 4, 16);
    // A negative height marks rows stored top-down; as an unsigned word, -16 is 0xFFFFFFF0.
    playertest::putLe32(b, 8, bottomUp ? 16 : static_cast<uint32_t>(-16));
    playertest::putLe16(b, 12, 1);
    playertest::putLe16(b, 14, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // In the bottom-up form the upright picture's row 0 is stored last, as row 15.
            const int row = bottomUp ? 15 - y : y;
            uint8_t* p = b.data() + 40 + row * 48 + x * 3;
            p[0] = static_cast<uint8_t>(x * 16);  // blue
            p[1] = static_cast<uint8_t>(y * 16);  // green
            p[2] = 0xC0;                          // red
        }
    return b;
}
// Must stay in step with the bytes that bitmap24 writes. The colour differs at each of the 256
// positions, so an image that is flipped or moved by one pixel is noticed: (7, 8) gives 0x7080C0.
uint32_t colourAt(int x, int y)
{
    return 0xC0u | static_cast<uint32_t>(y * 16) << 8 | static_cast<uint32_t>(x * 16) << 16;
}

TEST_F(VideoDrawing, RectangleEdgesTakeThePenColourOnEveryDepth)
{
    for (int depth : {32, 24, 16, 15}) {
        SCOPED_TRACE(depth);
        Open(depth);
        ASSERT_EQ(PLAY_SetDrawPen(kPort, 0, 1, kPenColour), 0);
        ASSERT_EQ(PLAY_DrawRect(kPort, 10, 20, 100, 80), 0);
        Show();
        int wrong = 0;
        // Both corners belong to the rectangle, so the loops include 100 and 80, and the box below
        // ends at 101 and 81. Mismatches are summed to give one failure instead of hundreds.
        for (int x = 10; x <= 100; ++x)
            wrong += (Pixel(x, 20) != kPenColour) + (Pixel(x, 80) != kPenColour);
        for (int y = 20; y <= 80; ++y)
            wrong += (Pixel(10, y) != kPenColour) + (Pixel(100, y) != kPenColour);
        EXPECT_EQ(wrong, 0);
        ddraw::RECT box;
        ASSERT_TRUE(ChangedBox(box));
        EXPECT_TRUE(ddraw::EqualRect(box, ddraw::RECT{10, 20, 101, 81}));
        // One pixel in from the corner is still picture: the pen is one pixel wide and the
        // rectangle is not filled.
        EXPECT_EQ(Pixel(11, 21), Grey());
        EXPECT_EQ(Pixel(55, 50), Grey());
        // The next depth needs a new desktop, library and player, so this round's are released
        // before Open() runs again.
        TearDown();
    }
}

TEST_F(VideoDrawing, LinesLeaveOutTheirEndPointAndFollowThePen)
{
    Open();
    ASSERT_EQ(PLAY_DrawLine(kPort, 5, 5, 15, 5), 0);
    Show();
    // The default pen: solid, one pixel, red.
    for (int x = 5; x < 15; ++x)
        EXPECT_EQ(Pixel(x, 5), 0x0000FFu) << x;
    // The line from 5 to 15 covers x 5 to 14; a rectangle, in contrast, includes its far edge.
    EXPECT_EQ(Pixel(15, 5), Grey());
    EXPECT_EQ(Pixel(5, 6), Grey());

    // A new pen recolours the lines already added, on the next picture.
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 0, 5, kOtherColour), 0);
    Show();
    EXPECT_EQ(Pixel(10, 5), kOtherColour);
    // The width is centred on the line: five pixels around y 5 are rows 3 to 7, so row 8 stays
    // grey.
    EXPECT_EQ(Pixel(10, 7), kOtherColour);  // five pixels wide
    EXPECT_EQ(Pixel(10, 3), kOtherColour);
    EXPECT_EQ(Pixel(10, 8), Grey());

    struct Style {
        int style;
        std::vector<int> onOff;  // from the start of the stroke
    };
    // Run lengths in pixels, drawn and blank by turns. Style 3, for example, draws 9, skips 6,
    // draws 3 and skips 6, a period of 24.
    const Style styles[] = {{1, {18, 6}}, {2, {3, 3}}, {3, {9, 6, 3, 6}}, {4, {9, 3, 3, 3, 3, 3}}};
    for (const Style& s : styles) {
        SCOPED_TRACE(s.style);
        ASSERT_EQ(PLAY_ClearDraw(kPort, 3), 0);
        ASSERT_EQ(PLAY_SetDrawPen(kPort, s.style, 1, kPenColour), 0);
        ASSERT_EQ(PLAY_DrawLine(kPort, 0, 40, 200, 40), 0);
        Show();
        int x = 0;
        // Two rounds show that the pattern repeats without a gap. x runs on through the rounds and
        // reaches at most 48, well inside the 200-pixel line.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < s.onOff.size(); ++i)
                for (int n = 0; n < s.onOff[i]; ++n, ++x)
                    ASSERT_EQ(Pixel(x, 40), i % 2 == 0 ? kPenColour : Grey()) << "x " << x;
    }
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 5, 1, kPenColour), 0);  // no pen
    // The line is still in the list; style 5 leaves it unpainted.
    Show();
    ddraw::RECT box;
    EXPECT_FALSE(ChangedBox(box));
}

TEST_F(VideoDrawing, LinesFarOutsideThePictureDrawOnlyWhatMeetsIt)
{
    Open();
    // The distance between these ends is 2^32 - 1, too large for a 32-bit int, so clipping has to
    // work in a wider type. The second line runs upwards to cover the other direction.
    ASSERT_EQ(PLAY_DrawLine(kPort, INT_MIN, 7, INT_MAX, 7), 0);
    ASSERT_EQ(PLAY_DrawLine(kPort, 30, INT_MAX, 30, INT_MIN), 0);
    ASSERT_EQ(PLAY_DrawLine(kPort, -100000, -100000, 100000, 100000), 0);
    Show();
    int row = 0, column = 0, diagonal = 0;
    for (int x = 0; x < kWidth; ++x)
        row += Pixel(x, 7) == 0x0000FFu;
    for (int y = 0; y < kHeight; ++y) {
        column += Pixel(30, y) == 0x0000FFu;
        // The diagonal passes through (0, 0), and the picture is wider than high, so it crosses
        // each of the 288 rows at x = y.
        diagonal += Pixel(y, y) == 0x0000FFu;
    }
    EXPECT_EQ(row, kWidth);
    EXPECT_EQ(column, kHeight);
    EXPECT_EQ(diagonal, kHeight);
}

TEST_F(VideoDrawing, ImagesShowUprightAtTheirPlace)
{
    Open();
    const auto bottomUp = bitmap24(true);
    const auto topDown = bitmap24(false);
    // The same upright picture in both row orders, so both must match colourAt().
    ASSERT_EQ(PLAY_DrawImage(kPort, 30, 40, bottomUp.data(), static_cast<int>(bottomUp.size())), 0);
    ASSERT_EQ(PLAY_DrawImage(kPort, 200, 100, topDown.data(), static_cast<int>(topDown.size())), 0);
    // Partly outside: only what meets the picture is drawn.
    ASSERT_EQ(PLAY_DrawImage(kPort, kWidth - 8, -8, bottomUp.data(), static_cast<int>(bottomUp.size())), 0);
    Show();
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            wrong += Pixel(30 + x, 40 + y) != colourAt(x, y);
            wrong += Pixel(200 + x, 100 + y) != colourAt(x, y);
        }
    EXPECT_EQ(wrong, 0);
    // The image's left edge is at 344 and its top at -8, so the window's top right pixel (351, 0)
    // is the image's (7, 8).
    EXPECT_EQ(Pixel(kWidth - 1, 0), colourAt(7, 8));
    // The neighbours just left, right and below the first image are untouched: it covers x 30 to
    // 45 and y 40 to 55.
    EXPECT_EQ(Pixel(29, 40), Grey());
    EXPECT_EQ(Pixel(46, 40), Grey());
    EXPECT_EQ(Pixel(30, 56), Grey());
}

TEST_F(VideoDrawing, ImagesThatDoNotHoldTogetherAreRefused)
{
    Open();
    const auto good = bitmap24(true);
    // Copies the good bitmap and overwrites one header field, so that a refusal can be traced to
    // that field. The offsets are those of the 40-byte bitmap header: 4 width, 8 height, 12
    // planes, 14 bits per pixel, 16 compression.
    auto with = [&good](size_t at, uint32_t value, int bytes) {
        auto b = good;
        if (bytes == 4)
            playertest::putLe32(b, at, value);
        else
            playertest::putLe16(b, at, static_cast<uint16_t>(value));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int length;
    };
    const int full = static_cast<int>(good.size());
    // The length is passed apart from the bytes, so short lengths can be tried on an intact
    // bitmap. The huge height aims at the size arithmetic: 48 * 0x7FFFFFFF wraps to -48 in 32
    // bits, which a plain comparison with the length would let through.
    const Case cases[] = {
        {"rows one byte short", good, full - 1},
        {"header only", good, 40},
        {"shorter than the header", good, 39},
        {"negative length", good, -5},
        {"header size 12", with(0, 12, 4), full},
        {"8 bits needs a colour table", with(14, 8, 2), full},
        {"compressed", with(16, 1, 4), full},
        {"two planes", with(12, 2, 2), full},
        {"width 0", with(4, 0, 4), full},
        {"height 0", with(8, 0, 4), full},
        {"height of a huge picture", with(8, 0x7FFFFFFF, 4), full},
        {"width of a huge picture", with(4, 0x10000, 4), full},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, c.bytes.data(), c.length), -1) << c.name;
    EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, nullptr, full), -1);
    // A refused image must leave nothing in the list. The unpatched bitmap is then accepted, which
    // shows that the refusals came from the changes.
    EXPECT_EQ(Drawing().ImageCount(), 0u);
    EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, good.data(), full), 0);
    EXPECT_EQ(Drawing().ImageCount(), 1u);
}

TEST_F(VideoDrawing, TextChangesPixelsInsideItsCellOnly)
{
    Open();
    struct Case {
        const char* name;
        uint32_t back;
        uint8_t quality;
    };
    const Case cases[] = {
        {"transparent, grey edges", 0xFFFFFFFF, 0},
        {"transparent, without grey edges", 0xFFFFFFFF, 3},
        {"on a box", kOtherColour, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's text, which would otherwise be painted under this one.
        ASSERT_EQ(PLAY_ClearDraw(kPort, 0), 0);
        ASSERT_EQ(PLAY_DrawText(kPort, textRecord(50, 60, "Hg", 12, kPenColour, c.back, c.quality)), 0);
        Show();
        ddraw::RECT box;
        ASSERT_TRUE(ChangedBox(box));
        // 12 points at 96 dpi: a 16-pixel character height, in a cell a
        // little higher (ascent and descent); two characters not wider than
        // the height each.
        EXPECT_GE(box.left, 50);
        EXPECT_GE(box.top, 60);
        EXPECT_LE(box.right, 50 + 2 * 16);
        EXPECT_LE(box.bottom, 60 + 22);
        EXPECT_GE(box.bottom - box.top, 14);  // "H" above the base line, "g" below it
        int textPixels = 0, otherPixels = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const uint32_t p = Pixel(x, y);
                textPixels += p == kPenColour;
                // Counts blends of text and picture. Pixel() leaves the top byte 0, so a
                // background of 0xFFFFFFFF equals no pixel and the last comparison excludes
                // nothing in the transparent cases.
                otherPixels += p != kPenColour && p != Grey() && p != c.back;
            }
        // Some pixels must have the full pen colour; a text made of blended edges alone would not
        // pass.
        EXPECT_GT(textPixels, 20);
        if (c.quality == 3) {
            EXPECT_EQ(otherPixels, 0) << "no mixed pixels without grey edges";
        }
        if (c.back != 0xFFFFFFFF) {
            // The box is the whole cell from (x, y): nothing of the picture
            // is left in it.
            EXPECT_EQ(box.left, 50);
            EXPECT_EQ(box.top, 60);
            EXPECT_GE(box.bottom - box.top, 16);
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    ASSERT_NE(Pixel(x, y), Grey()) << x << "," << y;
        } else {
            EXPECT_EQ(Pixel(50, 60), Grey()) << "no box without a background";
        }
    }
}

TEST_F(VideoDrawing, FontSizeFollowsThePointRule)
{
    Open();
    // The text gets a background box, so the changed area is the full cell and not just the extent
    // of the glyphs. If nothing is drawn the result is 0, which fails the lower bound below.
    auto cellHeight = [&](int points) {
        PLAY_ClearDraw(kPort, 0);
        PLAY_DrawText(kPort, textRecord(10, 10, "Hg", points, kPenColour, kOtherColour, 3));
        Show();
        ddraw::RECT box;
        return ChangedBox(box) ? box.bottom - box.top : 0;
    };
    const int twelve = cellHeight(12);
    const int twentyFour = cellHeight(24);
    EXPECT_GE(twelve, 16);
    EXPECT_LE(twelve, 20);
    // 24 points are 32 pixels at 96 dpi, twice the 16 of 12 points. The tolerance allows for the
    // rounding of ascent and descent at each size.
    EXPECT_NEAR(twentyFour, 2 * twelve, 2);
}

TEST_F(VideoDrawing, DrawingOrderIsImagesTextsThenLines)
{
    Open();
    const auto image = bitmap24(true);
    // Added in the reverse order of painting, all over the same pixels.
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 0, 3, kPenColour), 0);
    ASSERT_EQ(PLAY_DrawLine(kPort, 0, 12, 100, 12), 0);
    ASSERT_EQ(PLAY_DrawText(kPort, textRecord(0, 0, "MMMM", 24, kGreyColour, kOtherColour, 3)), 0);
    ASSERT_EQ(PLAY_DrawImage(kPort, 0, 0, image.data(), static_cast<int>(image.size())), 0);
    Show();
    // (8, 12) lies in the image, in the text's box and on the three-pixel line, which covers rows
    // 11 to 13. (90, 2) is beyond the image's 16 columns and above the line, so the box shows
    // there.
    EXPECT_EQ(Pixel(8, 12), kPenColour);    // the line over all
    EXPECT_EQ(Pixel(90, 2), kOtherColour);  // the text's box where no image is
    EXPECT_NE(Pixel(3, 3), colourAt(3, 3)) << "the text is painted after the image";
}

TEST_F(VideoDrawing, ClearDrawKinds)
{
    Open();
    const auto image = bitmap24(true);
    struct Case {
        int kind;
        size_t images, texts, lines;
    };
    // Kind 0 clears everything, 1 the images, 2 the texts and 3 the lines. A rectangle counts as a
    // line, hence two lines per round. Unknown kinds such as 7 and -1 remove nothing and still
    // answer 0.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 2}, {2, 1, 0, 2},
                          {3, 1, 1, 0}, {7, 1, 1, 2}, {-1, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(PLAY_ClearDraw(kPort, 0), 0);
        ASSERT_EQ(PLAY_DrawImage(kPort, 0, 0, image.data(), static_cast<int>(image.size())), 0);
        ASSERT_EQ(PLAY_DrawText(kPort, textRecord(0, 0, "a", 12, 0, 0xFFFFFFFF)), 0);
        ASSERT_EQ(PLAY_DrawLine(kPort, 0, 0, 5, 5), 0);
        ASSERT_EQ(PLAY_DrawRect(kPort, 0, 0, 5, 5), 0);
        EXPECT_EQ(PLAY_ClearDraw(kPort, c.kind), 0);
        EXPECT_EQ(Drawing().ImageCount(), c.images);
        EXPECT_EQ(Drawing().TextCount(), c.texts);
        EXPECT_EQ(Drawing().LineCount(), c.lines);
    }
}

TEST_F(VideoDrawing, ElementListsAreBounded)
{
    Open();
    const int most = static_cast<int>(vidplay::VideoDrawing::kMaxElements);
    int refused = 0;
    // Lines and rectangles alternate because they share one list and one limit; afterwards either
    // kind is refused.
    for (int i = 0; i < most; ++i)
        refused += (i % 2 ? PLAY_DrawLine(kPort, i, 0, 0, i) : PLAY_DrawRect(kPort, 0, 0, i, i)) != 0;
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(PLAY_DrawLine(kPort, 0, 0, 1, 1), -1);
    EXPECT_EQ(PLAY_DrawRect(kPort, 0, 0, 1, 1), -1);
    EXPECT_EQ(Drawing().LineCount(), vidplay::VideoDrawing::kMaxElements);
    // Texts have a limit of their own: the full number fits although the line list is still full.
    for (int i = 0; i < most; ++i)
        refused += PLAY_DrawText(kPort, textRecord(0, i, "t", 12, 0, 0)) != 0;
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(PLAY_DrawText(kPort, textRecord(0, 0, "t", 12, 0, 0)), -1);
    ASSERT_EQ(PLAY_ClearDraw(kPort, 3), 0);
    EXPECT_EQ(PLAY_DrawLine(kPort, 0, 0, 1, 1), 0) << "room again after a clear";

    // Image copies count their bytes: three 16 MiB images fit in 64 MiB, a
    // fourth does not.
    std::vector<uint8_t> big(40 + size_t{2048} * 2048 * 4, 0x40);
    playertest::putLe32(big, 0, 40);
    playertest::putLe32(big, 4, 2048);
    playertest::putLe32(big, 8, 2048);
    playertest::putLe16(big, 12, 1);
    playertest::putLe16(big, 14, 32);
    // The buffer was filled with 0x40, so the compression field has to be cleared here, which
    // bitmap24 gets from its zero fill.
    playertest::putLe32(big, 16, 0);
    const int length = static_cast<int>(big.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, big.data(), length), 0) << i;
    // Four times the pixels alone would be exactly 64 MiB; the four 40-byte headers take the sum
    // 160 bytes over it.
    EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, big.data(), length), -1);
    // Clearing the images must also give back their bytes, or the next image would still be
    // refused.
    ASSERT_EQ(PLAY_ClearDraw(kPort, 1), 0);
    EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, big.data(), length), 0);
}

// One instance serves the whole file, so its count carries over between tests; a test that checks
// the calls sets them to 0 first. The lock guards the fields between onDraw and the test's own
// reads.
struct CallbackLog {
    std::mutex lock;
    int calls = 0;
    int port = -1;
    int pitchPixels = 0;
    int height = 0;
    uintptr_t user = 0;
    PLAY_DRAW_SURFACE surface{};
};
CallbackLog callbackLog;

void onDraw(int port, uintptr_t context, int pitchPixels, int height, PLAY_USER user)
{
    std::lock_guard<std::mutex> lock(callbackLog.lock);
    ++callbackLog.calls;
    callbackLog.port = port;
    callbackLog.pitchPixels = pitchPixels;
    callbackLog.height = height;
    callbackLog.user = user;
    // The context is the address of a surface record. The record is copied so that the test can
    // check it after the callback has returned; the pixel pointer in the copy is not followed
    // then.
    const auto* s = reinterpret_cast<const PLAY_DRAW_SURFACE*>(context);
    callbackLog.surface = *s;
    // The caller paints through the surface: one white pixel at (3, 4).
    if (s->format == 0x0204)
        std::memset(s->pixels + 4 * s->pitch + 3 * 4, 0xFF, 3);
}

TEST_F(VideoDrawing, DrawCallbackPaintsInsteadOfTheElements)
{
    Open();
    {
        std::lock_guard<std::mutex> lock(callbackLog.lock);
        callbackLog.calls = 0;
    }
    ASSERT_EQ(PLAY_DrawRect(kPort, 10, 10, 20, 20), 0);
    // Wider than 32 bits, so a user value cut down on its way to the callback would show.
    const uintptr_t user = static_cast<uintptr_t>(0x123456789ABCull);
    ASSERT_EQ(PLAY_RegCBOnDraw(kPort, onDraw, user), 0);
    Show();
    {
        // The block releases the lock before the next Show(): onDraw takes the same mutex, which
        // is not recursive, and would block on it.
        std::lock_guard<std::mutex> lock(callbackLog.lock);
        EXPECT_EQ(callbackLog.calls, 1);
        EXPECT_EQ(callbackLog.port, kPort);
        // This argument counts pixels, 352, while the surface's own pitch counts bytes, 1408.
        EXPECT_EQ(callbackLog.pitchPixels, kWidth);
        EXPECT_EQ(callbackLog.height, kHeight);
        EXPECT_EQ(callbackLog.user, user);
        EXPECT_EQ(callbackLog.surface.width, kWidth);
        EXPECT_EQ(callbackLog.surface.height, kHeight);
        EXPECT_EQ(callbackLog.surface.pitch, kWidth * 4);
        EXPECT_EQ(callbackLog.surface.format, 0x0204u);
    }
    EXPECT_EQ(Pixel(3, 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(10, 10), Grey()) << "the elements wait while a callback is set";
    EXPECT_EQ(Drawing().LineCount(), 1u);

    // A new renderer (a new picture size) loses the elements and the pen but
    // keeps the callback.
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 2, 4, kOtherColour), 0);
    // The size is unchanged, yet a new renderer is made, which is enough to lose the elements.
    ASSERT_EQ(player_->RecreateRenderer(kWidth, kHeight), 0);
    EXPECT_EQ(Drawing().LineCount(), 0u);
    EXPECT_EQ(Drawing().CurrentPen().colour, 255u);
    EXPECT_EQ(Drawing().CurrentPen().width, 1);
    Show();
    {
        std::lock_guard<std::mutex> lock(callbackLog.lock);
        EXPECT_EQ(callbackLog.calls, 2);
    }

    // A null callback shows the elements again.
    ASSERT_EQ(PLAY_DrawRect(kPort, 10, 10, 20, 20), 0);
    ASSERT_EQ(PLAY_RegCBOnDraw(kPort, nullptr, 0), 0);
    Show();
    EXPECT_EQ(Pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(Pixel(3, 4), Grey());
    std::lock_guard<std::mutex> lock(callbackLog.lock);
    EXPECT_EQ(callbackLog.calls, 2);
}

TEST_F(VideoDrawing, NothingIsPaintedOnYuy2Pictures)
{
    Open(32, false, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(player_->RenderLock());
        // Confirms the surface kind first: on an RGB surface the comparison below would be testing
        // something else.
        ASSERT_EQ(player_->RendererUnderLock()->SurfaceKind(), vidplay::Renderer::kYuy2);
    }
    {
        std::lock_guard<std::mutex> lock(callbackLog.lock);
        callbackLog.calls = 0;
    }
    ASSERT_EQ(PLAY_DrawRect(kPort, 10, 10, 20, 20), 0);
    Show();
    // A copy, because the next Show() overwrites desktop_. The two pictures must be equal byte for
    // byte, with the rectangle in the list and without it.
    const ddraw::DesktopImage withElements = desktop_;
    ASSERT_EQ(PLAY_ClearDraw(kPort, 0), 0);
    Show();
    EXPECT_EQ(withElements.pixels, desktop_.pixels);
    ASSERT_EQ(PLAY_RegCBOnDraw(kPort, onDraw, 0), 0);
    Show();
    std::lock_guard<std::mutex> lock(callbackLog.lock);
    EXPECT_EQ(callbackLog.calls, 0);
}

TEST_F(VideoDrawing, WithoutARendererEveryDrawingExportAnswersMinusOne)
{
    playertest::useMemoryDesktop();
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, 0), -2);  // the player stays, without a renderer
    const auto image = bitmap24(true);
    EXPECT_EQ(PLAY_DrawImage(kPort, 0, 0, image.data(), static_cast<int>(image.size())), -1);
    EXPECT_EQ(PLAY_DrawText(kPort, textRecord(0, 0, "a", 12, 0, 0)), -1);
    EXPECT_EQ(PLAY_SetDrawPen(kPort, 0, 1, 0), -1);
    EXPECT_EQ(PLAY_DrawLine(kPort, 0, 0, 1, 1), -1);
    EXPECT_EQ(PLAY_DrawRect(kPort, 0, 0, 1, 1), -1);
    EXPECT_EQ(PLAY_ClearDraw(kPort, 0), -1);
    EXPECT_EQ(PLAY_RegCBOnDraw(kPort, onDraw, 0), -1);
    // The codes tell two cases apart: -4 for a valid port that has no player, -1 for a number that
    // is no port, the same answer as for a player without a renderer.
    EXPECT_EQ(PLAY_DrawRect(kPort + 1, 0, 0, 1, 1), -4) << "no player";
    EXPECT_EQ(PLAY_DrawRect(128, 0, 0, 1, 1), -1) << "no port";
}

}  // namespace
