/*
 * Drives a Renderer against a desktop held in memory and checks what it reports, which pixels
 * reach that desktop and which operations the drawing layer counted. A typical fixture test sets
 * up desktop and window with Use, constructs a Renderer, lets Init choose format and pitch, lays
 * out a picture with that pitch and hands it to Display. The expected bytes come from that picture
 * through Visible, the actual ones from DesktopArea, both packed without line padding. Work that
 * the pixels don't show is measured as a difference between two readings of the layer's running
 * counters. The last two tests do without the fixture.
 */
#include "player/Renderer.h"

#include <cstring>

#include <gtest/gtest.h>

#include "player/Library.h"
#include "tests/player/PlayerTestSupport.h"

using ddraw::RECT;
using vidplay::Renderer;

namespace {

// Several rectangles below repeat this size as literals (352 and 288, the refused 353 and 289, the
// second window 600..952 by 100..388), so a change here has to be carried into them.
constexpr uint32_t kWidth = 352;
constexpr uint32_t kHeight = 288;

class RendererMemory : public ::testing::Test {
protected:
    // Call this before constructing the Renderer, since it sets up the desktop the renderer works
    // on. The window spans (40, 30) to (392, 318), exactly the picture's size, so a picture is
    // shown unscaled and can be compared byte by byte.
    void Use(int depth, bool declineYuy2 = false, bool videoMemory = true)
    {
        playertest::useMemoryDesktop(depth, declineYuy2, videoMemory);
        window = ddraw::MemoryCreateWindow(
            RECT{40, 30, 40 + static_cast<int32_t>(kWidth), 30 + static_cast<int32_t>(kHeight)});
    }
    // The setting belongs to the library and not to a renderer, so a test that turned it on would
    // otherwise pass its waits on to the tests after it.
    void TearDown() override { vidplay::library().verticalBlankWait = 0; }

    // A picture laid out with `pitch`, every byte telling its place.
    static std::vector<uint8_t> Pattern(uint32_t pitch, uint32_t lines, uint8_t salt)
    {
        std::vector<uint8_t> p(static_cast<size_t>(pitch) * lines);
        // The line term keeps lines apart: with a pitch of 1408, 31 * 1408 is 128 modulo 256, so
        // without it every second line would be the same and a picture shifted by two lines would
        // still match. With it, line starts advance by 135 modulo 256. Different salts make two
        // pictures differ at every place.
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<uint8_t>((i * 31 + i / pitch * 7 + salt) & 0xFF);
        return p;
    }
    // The desktop bytes of a w x h area at (x, y), `bytes` per pixel.
    static std::vector<uint8_t> DesktopArea(int x, int y, int w, int h)
    {
        ddraw::DesktopImage image = ddraw::MemoryReadDesktop();
        std::vector<uint8_t> out;
        for (int line = 0; line < h; ++line) {
            // Skips whole desktop lines by the desktop's own pitch, then pixels within the line:
            // (40, 30) at 4 bytes per pixel starts at 30 * pitch + 160. The area must lie inside
            // the desktop, as nothing here clips it.
            const uint8_t* at = image.pixels.data() + static_cast<size_t>(y + line) * image.pitch +
                                static_cast<size_t>(x) * image.bytesPerPixel;
            out.insert(out.end(), at, at + static_cast<size_t>(w) * image.bytesPerPixel);
        }
        return out;
    }
    // The picture's visible bytes: each line cut to the pixels shown.
    static std::vector<uint8_t> Visible(const std::vector<uint8_t>& picture, uint32_t pitch,
                                        int bytesPerPixel, int w, int h)
    {
        std::vector<uint8_t> out;
        for (int line = 0; line < h; ++line) {
            // Steps by the picture's pitch but copies only the shown width: 176 pixels of 4 bytes
            // take the first 704 bytes of each 1408-byte line. The area always starts at the
            // picture's top left corner.
            const uint8_t* at = picture.data() + static_cast<size_t>(line) * pitch;
            out.insert(out.end(), at, at + static_cast<size_t>(w) * bytesPerPixel);
        }
        return out;
    }

    vidplay::DisplayDeviceTable table;
    gdi::FontCache fonts;
    ddraw::HWND window = 0;
};

TEST_F(RendererMemory, FormatCodesAndKindsByDesktopDepthModeAndYuy2)
{
    struct Case {
        int depth;
        uint8_t mode;
        bool declineYuy2;
        int result;
        uint32_t format;
        int kind;
        uint32_t pitch;
        const char* error;
    };
    // Mode 0 takes YUY2 whenever the layer accepts it, even on an 8-bit desktop. Any other listed
    // mode, or a declined YUY2, falls back to the RGB format of the desktop's depth; 8 bits have
    // none, so Init fails with -9.
    const Case cases[] = {
        {32, 0, false, 0, 0x0102, Renderer::kYuy2, kWidth * 2, ""},
        {32, 1, false, 0, 0x0204, Renderer::kRgb32, kWidth * 4, ""},
        {32, 0, true, 0, 0x0204, Renderer::kRgb32, kWidth * 4, ""},
        {24, 7, false, 0, 0x0303, Renderer::kRgb24, kWidth * 3, ""},
        {16, 1, false, 0, 0x0402, Renderer::kRgb565, kWidth * 2, ""},
        {15, 0, true, 0, 0x0502, Renderer::kRgb555, kWidth * 2, ""},
        {8, 1, false, -9, 0, Renderer::kUnknown, 0, "DDRAW ERR:Unknown Video Mode"},
        {8, 0, true, -9, 0, Renderer::kUnknown, 0, "DDRAW ERR:Unknown Video Mode"},
        {8, 0, false, 0, 0x0102, Renderer::kYuy2, kWidth * 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.depth << " bits, mode " << int(c.mode) << ", decline " << c.declineYuy2);
        Use(c.depth, c.declineYuy2);
        Renderer r(table, fonts);
        r.SetRendererMode(c.mode);
        // Starting from 99 shows that Init writes both outputs even when it fails, because the -9
        // rows expect 0 in them.
        uint32_t pitch = 99, format = 99;
        EXPECT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), c.result);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_STREQ(r.LastError(), c.error);
        if (c.result == 0) {
            EXPECT_EQ(r.SurfaceKind(), c.kind);
            EXPECT_EQ(r.Width(), kWidth);
            EXPECT_EQ(r.Height(), kHeight);
        }
        if (c.mode != 0) {
            EXPECT_NE(format, 0x0102u);
        }
    }
}

TEST_F(RendererMemory, DisplayShowsThePictureByteForByte)
{
    for (int depth : {32, 24, 16, 15}) {
        SCOPED_TRACE(depth);
        // With YUY2 declined, Init picks the RGB format of the desktop itself, so no colour
        // conversion comes between the picture and the bytes read back.
        Use(depth, true);
        Renderer r(table, fonts);
        uint32_t pitch = 0, format = 0;
        ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
        int bytes = depth == 32 ? 4 : depth == 24 ? 3 : 2;
        auto picture = Pattern(pitch, kHeight, static_cast<uint8_t>(depth));
        // Whole bytes are compared, so bits that carry no colour are zeroed in the source first;
        // otherwise the result would depend on what the desktop holds in them.
        if (depth == 32)
            for (size_t i = 3; i < picture.size(); i += 4)
                picture[i] = 0;  // the unused byte of a 32-bit pixel
        if (depth == 15)
            for (size_t i = 1; i < picture.size(); i += 2)
                picture[i] &= 0x7F;  // the unused top bit of RGB555
        ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
        EXPECT_EQ(DesktopArea(40, 30, kWidth, kHeight), Visible(picture, pitch, bytes, kWidth, kHeight));
    }
}

TEST_F(RendererMemory, APictureOfAnotherLineCountIsNotCopiedButTheSurfaceIsShown)
{
    Use(32, true);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    auto first = Pattern(pitch, kHeight, 1);
    for (size_t i = 3; i < first.size(); i += 4)
        first[i] = 0;
    ASSERT_TRUE(r.Display(first.data(), pitch, kHeight, nullptr));
    auto other = Pattern(pitch, kHeight, 2);
    // Read after the first Display, so the difference below counts the second call alone.
    uint64_t blits = ddraw::GetLayerCounters().blits;
    // The buffer still holds all 288 lines and only the count passed, 287, disagrees with the
    // surface. Display nevertheless returns true and blits once, showing the first picture again;
    // the salts 1 and 2 would reveal a copy.
    ASSERT_TRUE(r.Display(other.data(), pitch, kHeight - 1, nullptr));
    EXPECT_EQ(ddraw::GetLayerCounters().blits, blits + 1);
    EXPECT_EQ(DesktopArea(40, 30, kWidth, kHeight), Visible(first, pitch, 4, kWidth, kHeight));
}

TEST_F(RendererMemory, PartWindowRules)
{
    Use(32);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    ddraw::HWND part = ddraw::MemoryCreateWindow(RECT{500, 400, 676, 544});
    ddraw::HWND part2 = ddraw::MemoryCreateWindow(RECT{700, 400, 876, 544});
    struct Case {
        const char* name;
        ddraw::HWND window;
        bool withRect;
        RECT rect;
        int result;
        bool flag;
        // The rectangle reported after the call. A refused call clears the flag and the part
        // window but leaves this at the last accepted value.
        RECT kept;
    };
    const RECT full{0, 0, 352, 288};
    const RECT quarter{0, 0, 176, 144};
    // The rows run in order on one renderer, and each starts from the state the previous one left.
    // Row two keeps `full` only because row one made `part` current, and the refused rows report
    // `quarter` because row four stored it. Right and bottom may equal the picture's size: 352 is
    // accepted, 353 is not.
    const Case cases[] = {
        {"whole picture is valid", part, true, full, 0, true, full},
        {"same window keeps the old rectangle", part, true, quarter, 0, true, full},
        {"left equal to right turns it off", part, true, RECT{5, 0, 5, 10}, -1, false, full},
        {"a new window takes its rectangle", part2, true, quarter, 0, true, quarter},
        {"right past the width", part, true, RECT{0, 0, 353, 10}, -1, false, quarter},
        {"negative top", part, true, RECT{0, -1, 10, 10}, -1, false, quarter},
        {"bottom past the height", part, true, RECT{0, 0, 10, 289}, -1, false, quarter},
        {"no rectangle", part, false, full, -1, false, quarter},
        {"no window", 0, true, full, -1, false, quarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.SetPartWindow(c.window, c.withRect ? &c.rect : nullptr), c.result);
        EXPECT_EQ(r.PartFlag(), c.flag);
        EXPECT_TRUE(ddraw::EqualRect(r.PartRect(), c.kept));
        if (!c.flag) {
            EXPECT_EQ(r.PartWindow(), 0u);
        }
    }
}

TEST_F(RendererMemory, PartWindowShowsItsRectangleOfThePicture)
{
    Use(32, true);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    ddraw::HWND part = ddraw::MemoryCreateWindow(RECT{500, 400, 676, 544});
    // In picture coordinates, not desktop ones. The part window is also 176 by 144 (676 - 500 and
    // 544 - 400), so this corner is shown without scaling.
    const RECT quarter{0, 0, 176, 144};
    ASSERT_EQ(r.SetPartWindow(part, &quarter), 0);
    auto picture = Pattern(pitch, kHeight, 3);
    for (size_t i = 3; i < picture.size(); i += 4)
        picture[i] = 0;
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    EXPECT_EQ(DesktopArea(500, 400, 176, 144), Visible(picture, pitch, 4, 176, 144));
}

TEST_F(RendererMemory, SetWindowOnTheCurrentWindowMakesNothing)
{
    Use(32, true);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    // Setting the window that Init already took must leave both counters alone; the pixels could
    // not show a needless clipper or repaint.
    uint64_t clippers = ddraw::GetLayerCounters().clippersCreated;
    uint64_t invalidations = ddraw::GetLayerCounters().invalidations;
    EXPECT_EQ(r.SetWindow(window), 0);
    EXPECT_EQ(ddraw::GetLayerCounters().clippersCreated, clippers);
    EXPECT_EQ(ddraw::GetLayerCounters().invalidations, invalidations);
    // Another window: a new clipper, and the picture goes there.
    ddraw::HWND other = ddraw::MemoryCreateWindow(RECT{600, 100, 952, 388});
    EXPECT_EQ(r.SetWindow(other), 0);
    EXPECT_EQ(ddraw::GetLayerCounters().clippersCreated, clippers + 1);
    EXPECT_EQ(r.Window(), other);
    auto picture = Pattern(pitch, kHeight, 4);
    for (size_t i = 3; i < picture.size(); i += 4)
        picture[i] = 0;
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    EXPECT_EQ(DesktopArea(600, 100, kWidth, kHeight), Visible(picture, pitch, 4, kWidth, kHeight));
}

TEST_F(RendererMemory, FillColoursTheWindowArea)
{
    Use(16, true);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    // The low byte of each pixel comes first in memory, so 0x07E0 is expected as E0 followed by
    // 07.
    r.Fill(0x07E0);  // pure green in RGB565
    std::vector<uint8_t> green;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        green.push_back(0xE0);
        green.push_back(0x07);
    }
    EXPECT_EQ(DesktopArea(40, 30, kWidth, kHeight), green);
    // Beside the window the desktop stays as it was.
    EXPECT_EQ(DesktopArea(40 + kWidth, 30, 1, 1), std::vector<uint8_t>(2, 0));
}

TEST_F(RendererMemory, VerticalBlankWaitsOncePerPictureAndOnceMoreForThePart)
{
    Use(32);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    auto picture = Pattern(pitch, kHeight, 5);
    uint64_t waits = ddraw::GetLayerCounters().verticalBlankWaits;
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    EXPECT_EQ(ddraw::GetLayerCounters().verticalBlankWaits, waits);
    // Display looks at this setting on each call, so it takes effect on a renderer that is already
    // initialised.
    vidplay::library().verticalBlankWait = 1;
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    EXPECT_EQ(ddraw::GetLayerCounters().verticalBlankWaits, waits + 1);
    ddraw::HWND part = ddraw::MemoryCreateWindow(RECT{500, 400, 676, 544});
    const RECT quarter{0, 0, 176, 144};
    ASSERT_EQ(r.SetPartWindow(part, &quarter), 0);
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    // Counted from the first reading: none with the setting off, one for the picture alone, then
    // two for picture and part together, which makes three.
    EXPECT_EQ(ddraw::GetLayerCounters().verticalBlankWaits, waits + 3);
}

TEST_F(RendererMemory, SystemMemorySurfacesStretchThroughGdiOnlyWhenFullyVisible)
{
    // The third argument denies video memory, which puts the surfaces in system memory and opens
    // the GDI path.
    Use(32, true, false);
    Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    ASSERT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), 0);
    EXPECT_TRUE(r.SystemMemory());
    auto picture = Pattern(pitch, kHeight, 6);
    for (size_t i = 3; i < picture.size(); i += 4)
        picture[i] = 0;
    ddraw::LayerCounters before = ddraw::GetLayerCounters();
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    ddraw::LayerCounters after = ddraw::GetLayerCounters();
    EXPECT_EQ(after.gdiStretches, before.gdiStretches + 1);
    EXPECT_EQ(after.blits, before.blits);
    EXPECT_EQ(DesktopArea(40, 30, kWidth, kHeight), Visible(picture, pitch, 4, kWidth, kHeight));
    // Covering the window sends the same picture through a blit instead, so `after` serves as the
    // baseline for this second Display.
    ddraw::MemorySetWindowCovered(window, true);
    ASSERT_TRUE(r.Display(picture.data(), pitch, kHeight, nullptr));
    EXPECT_EQ(ddraw::GetLayerCounters().blits, after.blits + 1);
}

TEST_F(RendererMemory, DevicesComeFromTheTable)
{
    Use(32);
    // The fixture's table is left as constructed, with no entries.
    EXPECT_EQ(Renderer(table, fonts).DeviceCount(), 1u);  // count 0: the default device
    vidplay::DisplayDeviceTable two;
    // Listed devices replace the default one rather than adding to it, so two entries give a count
    // of 2 and not 3.
    two.count = 2;
    two.entries[0].guid.words[0] = 1;
    two.entries[1].guid.words[0] = 2;
    Renderer r(two, fonts);
    EXPECT_EQ(r.DeviceCount(), 2u);
    // X has no such device: the layer refuses it and Init answers its code.
    uint32_t pitch = 0, format = 0;
    EXPECT_EQ(r.Init(window, kWidth, kHeight, &pitch, &format), ddraw::DDERR_INVALIDPARAMS);
}

TEST_F(RendererMemory, WindowVisibility)
{
    Use(32);
    ddraw::HWND offRight = ddraw::MemoryCreateWindow(RECT{1000, 0, 1100, 100});  // desktop is 1024 wide
    ddraw::HWND gone = ddraw::MemoryCreateWindow(RECT{2000, 0, 2100, 100});
    ddraw::HWND covered = ddraw::MemoryCreateWindow(RECT{0, 0, 100, 100});
    ddraw::MemorySetWindowCovered(covered, true);
    // The answers are 1 for wholly visible, -1 for partly visible or covered, and 0 for nothing on
    // the desktop or an unknown handle. `window` overlaps `covered` and still gives 1: in this
    // memory layer covering comes from the flag set above, not from overlapping rectangles.
    EXPECT_EQ(vidplay::WindowVisibility(window), 1);
    EXPECT_EQ(vidplay::WindowVisibility(offRight), -1);
    EXPECT_EQ(vidplay::WindowVisibility(covered), -1);
    EXPECT_EQ(vidplay::WindowVisibility(gone), 0);
    EXPECT_EQ(vidplay::WindowVisibility(0x1234), 0);
}

TEST(RendererMonitorRect, TwoMonitorTable)
{
    const RECT left{0, 0, 1920, 1080};
    const RECT right{1920, 0, 3840, 1080};
    struct Case {
        const char* name;
        RECT window;
        bool onLeft;
        RECT leftRect;
        bool onRight;
        RECT rightRect;
    };
    // The result is the window in the monitor's own coordinates, found by subtracting the
    // monitor's origin: 2000 - 1920 gives 80. It is not clipped, so 1800 becomes -120 on the right
    // monitor. Right and bottom edges are exclusive, which is why a window ending at 1920 isn't on
    // the right monitor.
    const Case cases[] = {
        {"left only", {100, 100, 500, 400}, true, {100, 100, 500, 400}, false, {}},
        {"right only", {2000, 50, 2400, 350}, false, {}, true, {80, 50, 480, 350}},
        {"across both, not clipped",
         {1800, 0, 2100, 300},
         true,
         {1800, 0, 2100, 300},
         true,
         {-120, 0, 180, 300}},
        {"touching the edge only", {1720, 0, 1920, 100}, true, {1720, 0, 1920, 100}, false, {}},
        {"above both", {0, -300, 100, 0}, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls write here, so each result is compared before the next call, and only when
        // the window is on that monitor.
        RECT out;
        EXPECT_EQ(vidplay::MonitorRect(c.window, left, out), c.onLeft);
        if (c.onLeft) {
            EXPECT_TRUE(ddraw::EqualRect(out, c.leftRect));
        }
        EXPECT_EQ(vidplay::MonitorRect(c.window, right, out), c.onRight);
        if (c.onRight) {
            EXPECT_TRUE(ddraw::EqualRect(out, c.rightRect));
        }
    }
}

TEST(RendererDeviceEnumeration, XReportsNoSecondaryDevice)
{
    playertest::useMemoryDesktop();
    // A count left over from before, so that the 0 below proves initLibrary set it.
    vidplay::library().displayDevices.count = 5;
    ASSERT_EQ(vidplay::initLibrary(0), 0);
    EXPECT_EQ(vidplay::library().displayDevices.count, 0);
    EXPECT_EQ(vidplay::releaseLibrary(), 0);
}

}  // namespace
