// The renderer on a real X server: a virtual X server at depths 24 and 16,
// a window the test makes, pictures shown through the X11 backend and read
// back with XGetImage; a screenshot of each screen is kept as an artifact.
// At depth 24 the pictures also go in PutImage requests (as to a server
// without MIT-SHM), through a relay that notes each request's length: a
// picture larger than one request goes in several, none longer than the
// layer's bound. Then windows of every kind of visual a server offers
// (10-bit channels, ARGB, 15 bits, indexed), their pixels read back in the
// visual's own layout. Each screen runs in a child process of its own, as
// the display layer connects to one X server per process.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/Renderer.h"
#include "player/Vidplay.h"
#include "tests/player/XRequestRelay.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VirtualScreen.h"
// After the test framework: Xlib's macros clash with its names.
#include "tests/support/XScreen.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

using testsupport::makeWindow;
using testsupport::onPath;
using testsupport::VirtualScreen;

constexpr uint8_t kPutImageOpcode = 72;

// Waits (in 1 ms slices, at most 10 s) until the display layer knows
// `window` at width x height. The window's structure event reaches the
// layer's own connection in its own time after the test's XSync, through
// the relay later still; the layer then asks the server once.
bool layerSees(Window window, int width, int height)
{
    for (int slice = 0; slice < 10000; ++slice) {
        ddraw::RECT client;
        if (ddraw::GetClientRect(window, client) && client.right == width && client.bottom == height)
            return true;
        const timespec slicePause{0, 1000000};
        nanosleep(&slicePause, nullptr);
    }
    return false;
}
// The longest PutImage request the library may send, head included: a
// server takes a large picture in requests of this size much faster than in
// one request.
constexpr uint64_t kPutRequestBound = 128 * 1024;

// The child's whole run on one X server; answers the exit code. Without
// shared memory the library reaches the server through a request relay.
int runOnScreen(const std::string& display, int depth, bool sharedMemory)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    Window window = makeWindow(dpy, 20, 10, kWidth, kHeight);
    std::unique_ptr<playertest::XRequestRelay> relay;
    ddraw::LayerSettings settings;
    settings.sharedMemory = sharedMemory;
    ddraw::SetLayerSettings(settings);
    if (!sharedMemory) {
        relay = std::make_unique<playertest::XRequestRelay>(display.substr(1));
        CHILD_CHECK(!relay->display().empty(), "no display number for the relay");
        setenv("DISPLAY", relay->display().c_str(), 1);
    }

    // The exports: a player on the window, and one on no window.
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    CHILD_CHECK(PLAY_InitPlayer(0, window) == 0, "InitPlayer on the window");
    CHILD_CHECK(PLAY_InitPlayer(1, 0) == -2, "InitPlayer without a window");
    CHILD_CHECK(PLAY_InitPlayer(2, 0x3FFFFFF) == -2, "InitPlayer on a window that does not exist");
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");

    // RGB: every pixel read back as written.
    settings.declineYuy2 = true;
    ddraw::SetLayerSettings(settings);
    vidplay::DisplayDeviceTable table;
    gdi::FontCache fonts;
    {
        vidplay::Renderer r(table, fonts);
        uint32_t pitch = 0, format = 0;
        int result = r.Init(window, kWidth, kHeight, &pitch, &format);
        CHILD_CHECK(result == 0, "RGB Init answered %d", result);
        uint32_t wanted = depth == 16 ? vidplay::kFormatRgb565 : vidplay::kFormatRgb32;
        CHILD_CHECK(format == wanted, "format 0x%x, wanted 0x%x", format, wanted);
        int bytes = depth == 16 ? 2 : 4;
        std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kHeight);
        auto pixelAt = [&](int x, int y) -> uint32_t {
            uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u;
            return depth == 16 ? (v >> 16) & 0xFFFF : v & 0xFFFFFF;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t v = pixelAt(x, y);
                std::memcpy(&picture[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes], &v,
                            static_cast<size_t>(bytes));
            }
        // Pixels of `w` (width x height) that differ from the picture's.
        auto wrongPixels = [&](Window w, int width, int height) {
            XSync(dpy, False);
            XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
            if (image == nullptr)
                return width * height;
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if ((XGetPixel(image, x, y) & (depth == 16 ? 0xFFFF : 0xFFFFFF)) != pixelAt(x, y))
                        ++wrong;
            XDestroyImage(image);
            return wrong;
        };
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "RGB Display");
        int wrong = wrongPixels(window, kWidth, kHeight);
        CHILD_CHECK(wrong == 0, "%d pixels differ", wrong);

        // The picture moved to a second window, and a quarter of it shown in
        // a part window: both windows other than the one the surfaces were
        // made for.
        Window second = makeWindow(dpy, 400, 10, kWidth, kHeight);
        Window part = makeWindow(dpy, 400, 320, kWidth / 2, kHeight / 2);
        CHILD_CHECK(r.SetWindow(second) == 0, "SetWindow");
        ddraw::RECT quarter{0, 0, kWidth / 2, kHeight / 2};
        CHILD_CHECK(r.SetPartWindow(part, &quarter) == 0, "SetPartWindow");
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "Display to the second window");
        wrong = wrongPixels(second, kWidth, kHeight);
        CHILD_CHECK(wrong == 0, "%d pixels differ in the second window", wrong);
        wrong = wrongPixels(part, kWidth / 2, kHeight / 2);
        CHILD_CHECK(wrong == 0, "%d pixels differ in the part window", wrong);

        // A window made larger: the picture is stretched over all of it.
        XResizeWindow(dpy, second, 500, 400);
        XSync(dpy, False);
        CHILD_CHECK(layerSees(second, 500, 400), "the larger window's size did not reach the layer");
        r.UpdateBounds();
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "Display to the larger window");
        XSync(dpy, False);
        XImage* grown =
            XGetImage(dpy, second, kWidth, kHeight, 500 - kWidth, 400 - kHeight, AllPlanes, ZPixmap);
        int black = 0;
        for (int y = 0; grown != nullptr && y < 400 - kHeight; ++y)
            for (int x = 0; x < 500 - kWidth; ++x)
                if (XGetPixel(grown, x, y) == 0)
                    ++black;
        CHILD_CHECK(grown != nullptr && black < (500 - kWidth) * (400 - kHeight) / 10,
                    "%d pixels of the grown area stay black", black);
        if (grown != nullptr)
            XDestroyImage(grown);
    }

    // The window the surfaces were made for grows from 352 x 288 to 704 x 576
    // while pictures are shown: the picture fills the whole grown window.
    {
        Window growing = makeWindow(dpy, 300, 150, kWidth, kHeight);
        vidplay::Renderer r(table, fonts);
        uint32_t pitch = 0, format = 0;
        int result = r.Init(growing, kWidth, kHeight, &pitch, &format);
        CHILD_CHECK(result == 0, "Init on the growing window answered %d", result);
        const uint32_t colour = depth == 16 ? 0x34B2u : 0x336699u;
        const int bytes = depth == 16 ? 2 : 4;
        std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kHeight);
        for (size_t at = 0; at + static_cast<size_t>(bytes) <= picture.size();
             at += static_cast<size_t>(bytes))
            std::memcpy(&picture[at], &colour, static_cast<size_t>(bytes));
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "Display before the resize");
        XResizeWindow(dpy, growing, 2 * kWidth, 2 * kHeight);
        XSync(dpy, False);
        CHILD_CHECK(layerSees(growing, 2 * kWidth, 2 * kHeight), "the grown size did not reach the layer");
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "Display after the resize");
        XSync(dpy, False);
        XImage* image = XGetImage(dpy, growing, 0, 0, 2 * kWidth, 2 * kHeight, AllPlanes, ZPixmap);
        int wrong = image == nullptr ? 4 * kWidth * kHeight : 0;
        for (int y = 0; image != nullptr && y < 2 * kHeight; ++y)
            for (int x = 0; x < 2 * kWidth; ++x)
                if ((XGetPixel(image, x, y) & (depth == 16 ? 0xFFFF : 0xFFFFFF)) != colour)
                    ++wrong;
        CHILD_CHECK(wrong == 0, "%d pixels of the grown window are not the picture's", wrong);
        if (image != nullptr)
            XDestroyImage(image);
        XDestroyWindow(dpy, growing);
    }

    // YUY2: a mid grey comes out grey.
    settings.declineYuy2 = false;
    ddraw::SetLayerSettings(settings);
    {
        vidplay::Renderer r(table, fonts);
        uint32_t pitch = 0, format = 0;
        int result = r.Init(window, kWidth, kHeight, &pitch, &format);
        CHILD_CHECK(result == 0 && format == vidplay::kFormatYuy2, "YUY2 Init %d format 0x%x", result,
                    format);
        std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kHeight, 128);
        CHILD_CHECK(r.Display(picture.data(), pitch, kHeight, nullptr), "YUY2 Display");
        XSync(dpy, False);
        XImage* image = XGetImage(dpy, window, kWidth / 2, kHeight / 2, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            unsigned long pixel = XGetPixel(image, 0, 0);
            int red = depth == 16 ? static_cast<int>((pixel >> 11) & 0x1F) * 255 / 31
                                  : static_cast<int>((pixel >> 16) & 0xFF);
            int green = depth == 16 ? static_cast<int>((pixel >> 5) & 0x3F) * 255 / 63
                                    : static_cast<int>((pixel >> 8) & 0xFF);
            CHILD_CHECK(red > 110 && red < 150 && green > 110 && green < 150, "grey came out as %lx", pixel);
            XDestroyImage(image);
        }
    }
    if (relay) {
        // The 352 x 288 pictures of 32-bit pixels (405,504 bytes) and the
        // larger windows' went in several requests each.
        int puts = 0;
        uint64_t longest = 0;
        for (const playertest::RequestFramer::Request& r : relay->Requests())
            if (r.opcode == kPutImageOpcode) {
                ++puts;
                longest = std::max(longest, r.bytes);
            }
        CHILD_CHECK(puts >= 10, "%d PutImage requests", puts);
        CHILD_CHECK(longest <= kPutRequestBound, "a PutImage request of %llu bytes",
                    static_cast<unsigned long long>(longest));
    }
    mkdir(ARTIFACT_DIR, 0755);
    testsupport::writePpm(testsupport::grabWindow(dpy, DefaultRootWindow(dpy)),
                          std::string(ARTIFACT_DIR) + "/vidplay_xvfb_" + std::to_string(depth) +
                              (sharedMemory ? "" : "_putimage") + ".ppm");
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbRenderer, PicturesReachTheWindowAtDepths24And16)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing (package xvfb); no screen test here";
    struct Case {
        int depth;
        bool sharedMemory;
    };
    for (const Case c : {Case{24, true}, Case{16, true}, Case{24, false}}) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.sharedMemory ? " MIT-SHM" : " PutImage"));
        VirtualScreen screen(c.depth);
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        // Two minutes for the child: a race-checked build on a loaded machine
        // draws slowly.
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_", [&] { return runOnScreen(screen.display(), c.depth, c.sharedMemory); },
                      120000),
                  0);
    }
}

// ---- Every true-colour visual: the picture's colours, opaque ----

// A window of a visual of its own on a screen.
struct VisualWindow {
    int depth;
    int visualClass;  // Xlib's TrueColor, DirectColor, PseudoColor
    bool drawable;
};
struct VisualScreen {
    int depth;
    std::vector<VisualWindow> windows;
};

// Six vertical bands of 8-bit RGB, each kBand picture pixels wide, shown
// stretched over a window twice the picture's size.
constexpr int kBand = 16;
constexpr int kBands = 6;
constexpr int kBandsWidth = kBand * kBands;
constexpr int kBandsHeight = 16;
struct Colour {
    int r, g, b;
};
constexpr Colour kRgbBands[kBands] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                                      {255, 255, 255}, {128, 128, 128}, {0x12, 0xC4, 0x5A}};
// The YUY2 picture's bands (Y, U, V: black, grey, white, red, blue, green)
// and the colours they stand for.
constexpr int kYuvBands[kBands][3] = {{16, 128, 128}, {126, 128, 128}, {235, 128, 128},
                                      {81, 90, 240},  {41, 240, 110},  {145, 54, 34}};
constexpr Colour kYuvColours[kBands] = {{0, 0, 0},   {128, 128, 128}, {255, 255, 255},
                                        {255, 0, 0}, {0, 0, 255},     {0, 255, 0}};

// A mapped window of a `depth`-bit visual of `visualClass`, with a colour
// map of its own; 0 when the screen has no such visual.
Window makeVisualWindow(Display* dpy, int depth, int visualClass, XVisualInfo& info)
{
    if (XMatchVisualInfo(dpy, DefaultScreen(dpy), depth, visualClass, &info) == 0)
        return 0;
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), info.visual, AllocNone);
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 10, 10, 2 * kBandsWidth, 2 * kBandsHeight, 0, depth,
                             InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapWindow(dpy, w);
    XWindowAttributes attributes{};
    for (int i = 0; i < 100 && attributes.map_state != IsViewable; ++i) {
        XSync(dpy, False);
        XGetWindowAttributes(dpy, w, &attributes);
    }
    CHILD_CHECK(attributes.map_state == IsViewable, "window of depth %d not mapped", depth);
    return w;
}

// An RGB picture of the bands in the output format `format`, `pitch` bytes
// a line; `bits` gets the bits each channel keeps (red, green, blue).
std::vector<uint8_t> rgbBands(uint32_t format, uint32_t pitch, int bits[3])
{
    std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kBandsHeight);
    const bool is565 = format == vidplay::kFormatRgb565;
    const bool is555 = format == vidplay::kFormatRgb555;
    bits[0] = bits[2] = is565 || is555 ? 5 : 8;
    bits[1] = is565 ? 6 : is555 ? 5 : 8;
    for (int y = 0; y < kBandsHeight; ++y)
        for (int x = 0; x < kBandsWidth; ++x) {
            const Colour c = kRgbBands[x / kBand];
            uint8_t* at = &picture[static_cast<size_t>(y) * pitch];
            if (format == vidplay::kFormatRgb32) {
                const uint32_t v = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
                std::memcpy(at + x * 4, &v, 4);
            } else if (format == vidplay::kFormatRgb24) {
                at[x * 3] = static_cast<uint8_t>(c.b);
                at[x * 3 + 1] = static_cast<uint8_t>(c.g);
                at[x * 3 + 2] = static_cast<uint8_t>(c.r);
            } else {
                const uint16_t v =
                    static_cast<uint16_t>(is565 ? (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3
                                                : (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
                std::memcpy(at + x * 2, &v, 2);
            }
        }
    return picture;
}

// A channel of `pixel` under `mask`, and its width in bits.
uint32_t channelOf(unsigned long pixel, unsigned long mask, int& width)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    width = 0;
    for (unsigned long m = mask; (m & 1) != 0; m >>= 1)
        ++width;
    return static_cast<uint32_t>((pixel >> shift) & mask);
}

// Checks the pixel at the middle of each band of `w`: its alpha bits (a
// depth-32 visual's bits outside the colour masks) all set, and each
// channel `want` in its own width: exactly, in the high bits both keep
// (`bits` the picture's, or 8), with full as the channel's full value and
// 0 as 0; or, with `tolerance`, within it on an 8-bit scale.
void checkBands(Display* dpy, Window w, const XVisualInfo& info, const Colour* want, const int* bits,
                int tolerance, const char* what)
{
    XSync(dpy, False);
    XImage* image = XGetImage(dpy, w, 0, 0, 2 * kBandsWidth, 2 * kBandsHeight, AllPlanes, ZPixmap);
    CHILD_CHECK(image != nullptr, "%s: no image read back", what);
    if (image == nullptr)
        return;
    const unsigned long masks[3] = {info.red_mask, info.green_mask, info.blue_mask};
    const unsigned long alpha =
        info.depth == 32 ? 0xFFFFFFFFul & ~(info.red_mask | info.green_mask | info.blue_mask) : 0;
    for (int band = 0; band < kBands; ++band) {
        const unsigned long pixel = XGetPixel(image, 2 * (band * kBand + kBand / 2), kBandsHeight);
        CHILD_CHECK((pixel & alpha) == alpha, "%s: band %d reads 0x%lx, not opaque", what, band, pixel);
        const int wanted[3] = {want[band].r, want[band].g, want[band].b};
        for (int c = 0; c < 3; ++c) {
            int width = 0;
            const uint32_t value = channelOf(pixel, masks[c], width);
            const uint32_t full = (1u << width) - 1;
            bool right = false;
            if (tolerance > 0) {
                right = std::abs(static_cast<int>(value * 255 / full) - wanted[c]) <= tolerance;
            } else {
                const int kept = std::min(width, bits[c]);
                right = value >> (width - kept) == static_cast<uint32_t>(wanted[c]) >> (8 - kept) &&
                        (wanted[c] != 255 || value == full) && (wanted[c] != 0 || value == 0);
            }
            CHILD_CHECK(right, "%s: band %d reads 0x%lx, channel %d is 0x%x of %d bits for %d", what, band,
                        pixel, c, value, width, wanted[c]);
        }
    }
    XDestroyImage(image);
}

// Both renderer modes, through shared memory and in PutImage requests, on
// one window: the bands come out in the visual's layout, and so does a fill.
void drawBands(Display* dpy, Window w, const XVisualInfo& info)
{
    vidplay::DisplayDeviceTable table;
    gdi::FontCache fonts;
    for (bool shared : {true, false})
        for (int mode : {1, 0}) {
            char what[96];
            std::snprintf(what, sizeof what, "depth %d class %d, mode %d, %s", info.depth, info.c_class, mode,
                          shared ? "MIT-SHM" : "PutImage");
            ddraw::LayerSettings settings;
            settings.sharedMemory = shared;
            ddraw::SetLayerSettings(settings);
            vidplay::Renderer r(table, fonts);
            r.SetRendererMode(static_cast<uint8_t>(mode));
            uint32_t pitch = 0, format = 0;
            const int result = r.Init(w, kBandsWidth, kBandsHeight, &pitch, &format);
            CHILD_CHECK(result == 0, "%s: Init answered %d", what, result);
            if (result != 0)
                continue;
            if (mode == 0) {
                std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kBandsHeight);
                for (int y = 0; y < kBandsHeight; ++y)
                    for (int x = 0; x < kBandsWidth; x += 2) {
                        const int* yuv = kYuvBands[x / kBand];
                        uint8_t* at = &picture[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 2];
                        at[0] = at[2] = static_cast<uint8_t>(yuv[0]);
                        at[1] = static_cast<uint8_t>(yuv[1]);
                        at[3] = static_cast<uint8_t>(yuv[2]);
                    }
                CHILD_CHECK(r.Display(picture.data(), pitch, kBandsHeight, nullptr), "%s: Display", what);
                checkBands(dpy, w, info, kYuvColours, nullptr, 12, what);
                continue;
            }
            int bits[3] = {8, 8, 8};
            const std::vector<uint8_t> picture = rgbBands(format, pitch, bits);
            CHILD_CHECK(r.Display(picture.data(), pitch, kBandsHeight, nullptr), "%s: Display", what);
            checkBands(dpy, w, info, kRgbBands, bits, 0, what);
            // A fill with the picture's first pixel, a raw value of the
            // surface's format: red all over.
            uint32_t red = 0;
            std::memcpy(&red, picture.data(),
                        format == vidplay::kFormatRgb32   ? 4
                        : format == vidplay::kFormatRgb24 ? 3
                                                          : 2);
            r.Fill(red);
            const Colour reds[kBands] = {kRgbBands[0], kRgbBands[0], kRgbBands[0],
                                         kRgbBands[0], kRgbBands[0], kRgbBands[0]};
            char filled[128];
            std::snprintf(filled, sizeof filled, "%s, fill", what);
            checkBands(dpy, w, info, reds, bits, 0, filled);
        }
}

int runVisuals(const std::string& display, const VisualScreen& screen)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    for (const VisualWindow& v : screen.windows) {
        XVisualInfo info{};
        const Window w = makeVisualWindow(dpy, v.depth, v.visualClass, info);
        CHILD_CHECK(w != 0, "the screen of depth %d has no visual of depth %d class %d", screen.depth,
                    v.depth, v.visualClass);
        if (w == 0)
            continue;
        // The exports: a player in each mode, or -2 for a window that
        // cannot be drawn.
        const int wanted = v.drawable ? 0 : -2;
        CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
        const int rgb = PLAY_InitPlayer2(0, w, 1);
        const int yuy2 = PLAY_InitPlayer(1, w);
        CHILD_CHECK(rgb == wanted && yuy2 == wanted, "depth %d class %d: InitPlayer answered %d (mode 1), %d",
                    v.depth, v.visualClass, rgb, yuy2);
        CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
        if (v.drawable)
            drawBands(dpy, w, info);
        XDestroyWindow(dpy, w);
    }
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbRenderer, EveryTrueColourVisualShowsThePicturesColoursOpaque)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing (package xvfb); no screen test here";
    // 10-bit channels (TrueColor and DirectColor); the 32-bit ARGB visual a
    // compositing desktop gives windows that may be translucent; 15 bits;
    // an indexed screen, which cannot be drawn.
    const VisualScreen screens[] = {
        {30, {{30, TrueColor, true}, {30, DirectColor, true}, {32, TrueColor, true}}},
        {24, {{32, TrueColor, true}}},
        {15, {{15, TrueColor, true}}},
        {8, {{8, PseudoColor, false}}},
    };
    for (const VisualScreen& s : screens) {
        SCOPED_TRACE(s.depth);
        VirtualScreen screen(s.depth, "320x240");
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_", [&] { return runVisuals(screen.display(), s); }, 120000),
                  0);
    }
}

// ---- Windows of 5- and 6-bit channels: YUY2 pictures rounded ----

// A YUY2 picture of kLevelsWidth x 2 whose pixels take many 8-bit values
// once converted: Y climbs over the whole range, U and V wander.
constexpr int kLevelsWidth = 256;
constexpr int kLevelsHeight = 2;

std::vector<uint8_t> levelsPicture(uint32_t pitch)
{
    std::vector<uint8_t> picture(static_cast<size_t>(pitch) * kLevelsHeight);
    for (int y = 0; y < kLevelsHeight; ++y)
        for (int x = 0; x < kLevelsWidth; x += 2) {
            uint8_t* at = &picture[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 2];
            at[0] = static_cast<uint8_t>(x);
            at[2] = static_cast<uint8_t>(x + 1);
            at[1] = static_cast<uint8_t>(128 + (x * 5 + y * 17) % 61 - 30);
            at[3] = static_cast<uint8_t>(128 + (x * 3 + y * 29) % 53 - 26);
        }
    return picture;
}

// The picture shown in `w` (renderer mode 0, the picture's own size),
// read back.
XImage* showLevels(Display* dpy, Window w)
{
    vidplay::DisplayDeviceTable table;
    gdi::FontCache fonts;
    vidplay::Renderer r(table, fonts);
    uint32_t pitch = 0, format = 0;
    const int result = r.Init(w, kLevelsWidth, kLevelsHeight, &pitch, &format);
    CHILD_CHECK(result == 0 && format == vidplay::kFormatYuy2, "YUY2 Init %d format 0x%x", result, format);
    if (result != 0)
        return nullptr;
    const std::vector<uint8_t> picture = levelsPicture(pitch);
    CHILD_CHECK(r.Display(picture.data(), pitch, kLevelsHeight, nullptr), "Display");
    XSync(dpy, False);
    return XGetImage(dpy, w, 0, 0, kLevelsWidth, kLevelsHeight, AllPlanes, ZPixmap);
}

// The same YUY2 picture in a 24-bit window and in a window of screen
// `screen` (565 or 555): each channel of the narrow window is the nearest of
// its levels to the 24-bit window's value (248 is level 30 of 31, not 31;
// 7 level 1, not 0), through shared memory and in PutImage requests.
int runLevels(const std::string& display, int screen)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    const Window wide = makeWindow(dpy, 0, 0, kLevelsWidth, kLevelsHeight, 0);
    const Window narrow = makeWindow(dpy, 0, 0, kLevelsWidth, kLevelsHeight, screen);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, narrow, &attributes);
    const Visual* visual = attributes.visual;
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (bool shared : {true, false}) {
        ddraw::LayerSettings settings;
        settings.sharedMemory = shared;
        ddraw::SetLayerSettings(settings);
        XImage* want = showLevels(dpy, wide);
        XImage* got = showLevels(dpy, narrow);
        CHILD_CHECK(want != nullptr && got != nullptr, "no image read back");
        int wrong = 0;
        char first[160] = "";
        for (int y = 0; want != nullptr && got != nullptr && y < kLevelsHeight; ++y)
            for (int x = 0; x < kLevelsWidth; ++x) {
                const unsigned long eight = XGetPixel(want, x, y);
                const unsigned long pixel = XGetPixel(got, x, y);
                for (int c = 0; c < 3; ++c) {
                    int width = 0;
                    const uint32_t level = channelOf(pixel, masks[c], width);
                    const uint32_t value = static_cast<uint32_t>(eight >> (16 - 8 * c) & 0xFF);
                    const uint32_t full = (1u << width) - 1;
                    const uint32_t nearest = (value * full + 127) / 255;
                    if (level == nearest)
                        continue;
                    if (wrong++ == 0)
                        std::snprintf(first, sizeof first, "(%d, %d) channel %d: %u shows as level %u of %u",
                                      x, y, c, value, level, full);
                }
            }
        CHILD_CHECK(wrong == 0, "depth %d, %s: %d channels off the nearest level, first %s", attributes.depth,
                    shared ? "MIT-SHM" : "PutImage", wrong, first);
        if (want != nullptr)
            XDestroyImage(want);
        if (got != nullptr)
            XDestroyImage(got);
    }
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbRenderer, NarrowChannelWindowsShowYuy2PicturesAtTheNearestLevel)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing (package xvfb); no screen test here";
    VirtualScreen screens(24, "320x240", "320x240x16", "320x240x15");
    ASSERT_FALSE(screens.display().empty()) << "Xvfb did not start";
    for (int screen : {1, 2}) {
        SCOPED_TRACE(screen == 1 ? "565" : "555");
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_", [&] { return runLevels(screens.display(), screen); }, 120000),
                  0);
    }
}

}  // namespace
