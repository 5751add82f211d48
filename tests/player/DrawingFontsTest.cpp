// The texts of every renderer take their fonts from one cache: a font per
// face and size, and each text drawn as a font of its own would draw it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/FontCache.h"
#include "player/VideoDrawing.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 120;

vidplay::TextRecord text(int x, int y, const char* words, const char* face, int points)
{
    vidplay::TextRecord r;
    r.x = x;
    r.y = y;
    r.text = words;
    r.font.height = points;
    r.font.weight = 400;
    std::strncpy(r.font.faceName, face, sizeof r.font.faceName - 1);
    r.textColour = 0x00FFFF;
    r.backColour = vidplay::VideoDrawing::kTransparent;
    return r;
}

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight * 4, 0);
    gdi::Canvas canvas{pixels.data(), kWidth * 4, kWidth, kHeight, gdi::Layout::kRgb32};
};

TEST(DrawingFonts, TextsOfOneFaceAndSizeShareAFontAcrossRenderers)
{
    // Two renderers' texts: three of one face and size, one larger, one of
    // another face.
    const std::vector<vidplay::TextRecord> first = {
        text(4, 4, "Camera 1", "DejaVu Sans", 12),
        text(4, 30, "Gate", "DejaVu Sans", 24),
        text(120, 4, "Hg", "DejaVu Sans", 12),
    };
    const std::vector<vidplay::TextRecord> second = {
        text(4, 4, "Camera 2", "DejaVu Sans", 12),
        text(4, 60, "Serif", "DejaVu Serif", 12),
    };
    gdi::FontCache fonts;
    vidplay::VideoDrawing one(fonts), two(fonts);
    for (const auto& r : first)
        ASSERT_EQ(one.AddText(r), 0);
    for (const auto& r : second)
        ASSERT_EQ(two.AddText(r), 0);
    Picture paintedOne, paintedTwo;
    // A second painting takes no font again.
    for (int round = 0; round < 2; ++round) {
        one.Paint(paintedOne.canvas);
        two.Paint(paintedTwo.canvas);
    }
    EXPECT_EQ(fonts.Made(), 3u) << "sans 12, sans 24, serif 12";

    // The same texts drawn twice, each by a font made for it alone.
    auto alone = [](const std::vector<vidplay::TextRecord>& records) {
        Picture p;
        for (int round = 0; round < 2; ++round)
            for (const auto& r : records) {
                gdi::LogFont description = r.font;
                description.height = -gdi::MulDiv(r.font.height, gdi::kLogPixelsY, 72);
                auto font = gdi::Font::Create(description);
                EXPECT_NE(font, nullptr) << "fonts-dejavu-core is needed";
                if (font)
                    font->Draw(p.canvas, r.x, r.y, r.text, r.textColour, false, 0);
            }
        return p.pixels;
    };
    EXPECT_EQ(paintedOne.pixels, alone(first));
    EXPECT_EQ(paintedTwo.pixels, alone(second));
    EXPECT_NE(paintedOne.pixels, std::vector<uint8_t>(kWidth * kHeight * 4, 0));
}

}  // namespace
