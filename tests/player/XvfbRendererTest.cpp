// The renderer on a real X server: a virtual X server at depths 24 and 16,
// a window the test makes, pictures shown through the X11 backend and read
// back with XGetImage; a screenshot of each screen is kept as an artifact.
// Each depth runs in a child process of its own, as the display layer
// connects to one X server per process. At depth 24 the pictures also go in
// PutImage requests (as to a server without MIT-SHM), through a relay that
// notes each request's length: a picture larger than one request goes in
// several, none longer than the layer's bound.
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
    char pattern[] = "/tmp/vidplay_xvfb_XXXXXX";
    std::string folder = mkdtemp(pattern);
    setenv("VIDPLAY_CONFIG_DIR", folder.c_str(), 1);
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
        EXPECT_EQ(testsupport::runInChild(
                      [&] { return runOnScreen(screen.display(), c.depth, c.sharedMemory); }, 120000),
                  0);
    }
}

}  // namespace
