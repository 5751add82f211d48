// Fonts found by name through fontconfig and the point rule's arithmetic.
#include "platform/gdi/FontText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

gdi::LogFont described(const char* face, int height, int weight = 400, bool italic = false)
{
    gdi::LogFont f;
    f.height = height;
    f.weight = weight;
    f.italic = italic ? 1 : 0;
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    return f;
}

TEST(GdiMulDiv, RoundsHalfAwayFromZeroAndFailsAsMinusOne)
{
    struct Case {
        int a, b, c, result;
    };
    // Results are rounded to the nearest whole number: 10 * 96 / 72 is 13.33 and gives 13, 11 * 96
    // / 72 is 14.67 and gives 15, 7 / -2 is -3.5 and gives -4. INT_MAX * 96 / 96 comes back whole,
    // so the product needs more room than an int. The -1 for -1 * 1 / 2 is a true result, which a
    // caller cannot tell from a failure by its value.
    const Case cases[] = {
        {12, 96, 72, 16},   {9, 96, 72, 12}, {10, 96, 72, 13},    {11, 96, 72, 15},
        {-10, 96, 72, -13}, {1, 1, 2, 1},    {-1, 1, 2, -1},      {1, 1, 3, 0},
        {7, 1, -2, -4},     {5, 5, 0, -1},   {INT_MAX, 2, 1, -1}, {INT_MAX, 96, 96, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdi::MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(GdiFont, FaceByNameElseDejaVuSans)
{
    struct Case {
        const char* face;
        const char* family;
    };
    // An empty name and an unknown one both end at DejaVu Sans, so Create still gives a font; the
    // named families must be installed for fontconfig to find them.
    const Case cases[] = {
        {"DejaVu Serif", "DejaVu Serif"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"", "DejaVu Sans"},
        {"No Such Face On Any Machine", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        auto font = gdi::Font::Create(described(c.face, -16));
        ASSERT_NE(font, nullptr) << c.face << ": fonts-dejavu-core is needed";
        EXPECT_EQ(font->Family(), c.family) << c.face;
    }
}

TEST(GdiFont, HeightRuleGivesTheEmSize)
{
    struct Case {
        int height;
        int pixels;
    };
    // Negative: the character height; 0: 12 points at 96 dpi; positive: the
    // cell, which is higher than the em; sizes are held to 1024 pixels.
    const Case cases[] = {{-16, 16}, {-32, 32}, {0, 16}, {-5000, 1024}, {INT_MIN, 1024}};
    for (const Case& c : cases) {
        // INT_MIN has no positive counterpart in an int, so the height cannot simply be negated
        // before the limit of 1024 is applied.
        auto font = gdi::Font::Create(described("", c.height));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->PixelSize(), c.pixels) << c.height;
    }
    // A positive height counts the whole cell: 19 gives an em below 19, while the measured height
    // comes back to 19 within one pixel.
    auto cell = gdi::Font::Create(described("", 19));
    ASSERT_NE(cell, nullptr);
    EXPECT_LT(cell->PixelSize(), 19);
    EXPECT_GE(cell->Measure("Hg").height, 18);
    EXPECT_LE(cell->Measure("Hg").height, 20);
}

TEST(GdiFont, TextStaysInItsMeasuredCell)
{
    auto font = gdi::Font::Create(described("", -16));
    ASSERT_NE(font, nullptr);
    std::vector<uint8_t> pixels(100 * 60 * 4, 0);
    gdi::Canvas canvas{pixels.data(), 100 * 4, 100, 60, gdi::Layout::kRgb32};
    // UTF-8 (A with ring, Euro), a byte that starts nothing and a sequence
    // cut at the end: each is one character, none is read past the text.
    const std::string text = "A\xC3\x85\xE2\x82\xAC\xFFZ\xE2\x82";
    // Six characters are measured here: A, A with ring, Euro, the stray byte, Z and the cut
    // sequence.
    const gdi::TextExtent e = font->Measure(text);
    EXPECT_GT(e.width, 5 * 6);
    font->Draw(canvas, 10, 20, text, 0xFFFFFF, false, 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // The text is white, so one byte of each four-byte pixel is enough to look at. Values
            // above 0 count, so even a faint edge outside the cell fails. The cell's first pixel
            // (10, 20) is read at (20 * 100 + 10) * 4 + 1 = 8041.
            const bool lit = pixels[(y * 100 + x) * 4 + 1] != 0;
            const bool inCell = x >= 10 && x < 10 + e.width && y >= 20 && y < 20 + e.height;
            (inCell ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST(GdiFont, TextOffTheCanvasWritesNothing)
{
    auto font = gdi::Font::Create(described("", -40));
    ASSERT_NE(font, nullptr);
    std::vector<uint8_t> pixels(64 * 64 * 2, 0);
    gdi::Canvas canvas{pixels.data(), 64 * 2, 64, 64, gdi::Layout::kRgb565};
    // Near INT_MIN and INT_MAX, adding a glyph's offset or width in plain int could overflow. 64
    // is the first column past the right edge, and from -1000 four letters of this size end long
    // before column 0.
    const int places[][2] = {{INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX}, {-1000, -1000}, {64, 0}};
    for (const auto& p : places)
        font->Draw(canvas, p[0], p[1], "WWWW", 0xFFFFFF, true, 0x00FF00);
    EXPECT_EQ(pixels, std::vector<uint8_t>(64 * 64 * 2, 0));
}

}  // namespace

namespace {

// Lit pixels of a text drawn white on black, per row.
std::vector<int> litRows(const gdi::LogFont& description, const std::string& text, int& width)
{
    auto font = gdi::Font::Create(description);
    EXPECT_NE(font, nullptr);
    // ASSERT_NE returns without a value, so it cannot be used in a function that returns a vector;
    // on this path width keeps its old value.
    if (!font)
        return {};
    std::vector<uint8_t> pixels(120 * 40 * 4, 0);
    gdi::Canvas canvas{pixels.data(), 120 * 4, 120, 40, gdi::Layout::kRgb32};
    font->Draw(canvas, 0, 0, text, 0xFFFFFF, false, 0);
    width = font->Measure(text).width;
    std::vector<int> rows(40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            rows[y] += pixels[(y * 120 + x) * 4] != 0;
    return rows;
}

TEST(GdiFont, UnderlineStrikeOutAndWeight)
{
    // Wide gaps between the characters: a full row can only be a bar.
    const std::string text = "i  i  i";
    gdi::LogFont plain = described("", -16);
    plain.quality = gdi::NONANTIALIASED_QUALITY;
    int width = 0;
    // width is captured by reference because litRows sets it. litRows runs as the argument, before
    // the rows are compared, so the bars are held against the width measured for the same font.
    auto fullRows = [&](const std::vector<int>& rows) {
        std::vector<int> full;
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            if (rows[y] >= width)
                full.push_back(y);
        return full;
    };
    const auto base = litRows(plain, text, width);
    EXPECT_TRUE(fullRows(base).empty());

    gdi::LogFont underlined = plain;
    underlined.underline = 1;
    const auto under = fullRows(litRows(underlined, text, width));
    ASSERT_FALSE(under.empty());
    EXPECT_GE(under.front(), 14) << "below the base line of a 16-pixel font";

    gdi::LogFont struck = plain;
    struck.strikeOut = 1;
    const auto through = fullRows(litRows(struck, text, width));
    ASSERT_FALSE(through.empty());
    EXPECT_LT(through.back(), 14) << "above the base line";
    // Together with the check before it, this holds the whole bar to rows 5 to 13.
    EXPECT_GT(through.front(), 4);

    gdi::LogFont bold = plain;
    bold.weight = 700;
    int boldLit = 0, plainLit = 0;
    for (int n : litRows(bold, "HHHH", width))
        boldLit += n;
    for (int n : litRows(plain, "HHHH", width))
        plainLit += n;
    // Both sums come from the same four letters, so only the weight differs; with 100 plain
    // pixels, bold needs at least 126.
    EXPECT_GT(boldLit, plainLit * 5 / 4);
}

}  // namespace
