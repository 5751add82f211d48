// Texts of one font description share one font; other sizes, faces and
// weights get their own and draw as a font made alone would.
#include "platform/gdi/FontCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 48;

gdi::LogFont face(const char* name, int height, int weight = 400)
{
    gdi::LogFont f;
    f.height = height;
    f.weight = weight;
    std::strncpy(f.faceName, name, sizeof f.faceName - 1);
    return f;
}

// The RGB32 pixels of `text` drawn by `font` at (2, 2), white on black.
std::vector<uint8_t> drawn(gdi::Font& font, const std::string& text)
{
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0);
    gdi::Canvas canvas{pixels.data(), kWidth * 4, kWidth, kHeight, gdi::Layout::kRgb32};
    font.Draw(canvas, 2, 2, text, 0xFFFFFF, false, 0);
    return pixels;
}

std::vector<uint8_t> drawnByAFontOfItsOwn(const gdi::LogFont& description, const std::string& text)
{
    auto font = gdi::Font::Create(description);
    EXPECT_NE(font, nullptr) << "fonts-dejavu-core is needed";
    return font ? drawn(*font, text) : std::vector<uint8_t>();
}

TEST(GdiFontCache, OneFontPerDescriptionDrawingAsAFontOfItsOwn)
{
    // What the drawing does not use (width, angles, character set, bytes
    // after the face name's end) does not make another font.
    gdi::LogFont sameWithNoise = face("DejaVu Sans", -16);
    sameWithNoise.width = 7;
    sameWithNoise.escapement = 900;
    sameWithNoise.charSet = 1;
    sameWithNoise.pitchAndFamily = 0x22;
    std::memcpy(sameWithNoise.faceName + 12, "xyz", 3);
    struct Case {
        const char* name;
        gdi::LogFont description;
        int font;  // which of the distinct fonts it must be
        const char* family;
    };
    const Case cases[] = {
        {"sans 16", face("DejaVu Sans", -16), 0, "DejaVu Sans"},
        {"sans 32", face("DejaVu Sans", -32), 1, "DejaVu Sans"},
        {"serif 16", face("DejaVu Serif", -16), 2, "DejaVu Serif"},
        {"sans 16 again", face("DejaVu Sans", -16), 0, "DejaVu Sans"},
        {"sans 16 bold", face("DejaVu Sans", -16, 700), 3, "DejaVu Sans"},
        {"sans 16, unused fields set", sameWithNoise, 0, "DejaVu Sans"},
        {"serif 16 again", face("DejaVu Serif", -16), 2, "DejaVu Serif"},
    };
    gdi::FontCache cache;
    std::vector<std::shared_ptr<gdi::Font>> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<gdi::Font> font = cache.Get(c.description);
        ASSERT_NE(font, nullptr) << "fonts-dejavu-core is needed";
        if (c.font == static_cast<int>(distinct.size()))
            distinct.push_back(font);
        ASSERT_LT(c.font, static_cast<int>(distinct.size()));
        EXPECT_EQ(font, distinct[c.font]);
        for (size_t other = 0; other < distinct.size(); ++other) {
            if (static_cast<int>(other) != c.font) {
                EXPECT_NE(font, distinct[other]);
            }
        }
        EXPECT_EQ(font->Family(), c.family);
        EXPECT_EQ(drawn(*font, "Hg fox"), drawnByAFontOfItsOwn(c.description, "Hg fox"));
    }
    EXPECT_EQ(cache.Made(), 4u);
    EXPECT_EQ(cache.Size(), 4u);
}

TEST(GdiFontCache, KeepsItsCapacityAndAFontLetGoStillDraws)
{
    gdi::FontCache cache(2);
    const gdi::LogFont a = face("DejaVu Sans", -12), b = face("DejaVu Sans", -14),
                       c = face("DejaVu Sans", -18);
    std::shared_ptr<gdi::Font> heldB = cache.Get(b);
    ASSERT_NE(heldB, nullptr) << "fonts-dejavu-core is needed";
    std::shared_ptr<gdi::Font> heldA = cache.Get(a);
    // b is now the least recently asked for: c pushes it out, not a.
    cache.Get(c);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Made(), 3u);
    EXPECT_EQ(cache.Get(a), heldA);
    EXPECT_EQ(cache.Made(), 3u);
    EXPECT_EQ(drawn(*heldB, "Hg"), drawnByAFontOfItsOwn(b, "Hg")) << "a holder keeps its font";
    std::shared_ptr<gdi::Font> againB = cache.Get(b);
    EXPECT_NE(againB, heldB);
    EXPECT_EQ(cache.Made(), 4u);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(drawn(*againB, "Hg"), drawn(*heldB, "Hg"));
}

TEST(GdiFontCache, ThreadsDrawingWithOneFontGetWhatOneThreadGets)
{
    // Renderers of several ports paint with the same font at once; each
    // measure and draw reuses the font's glyph slot.
    gdi::FontCache cache;
    const gdi::LogFont description = face("DejaVu Sans", -16);
    const std::string texts[] = {"Camera 1", "2026-12-15 06:00:00", "WWWWWW", "iiiiiiiiiiii"};
    std::vector<std::vector<uint8_t>> expected;
    for (const std::string& text : texts)
        expected.push_back(drawnByAFontOfItsOwn(description, text));
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::shared_ptr<gdi::Font> font = cache.Get(description);
                const size_t which = static_cast<size_t>(t + round) % 4;
                if (!font || drawn(*font, texts[which]) != expected[which])
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    EXPECT_EQ(cache.Made(), 1u);
}

}  // namespace
