// The renderer on a real X server: a virtual X server at depths 24 and 16,
// a window the test makes, pictures shown through the X11 backend and read
// back with XGetImage; a screenshot of each screen is kept as an artifact.
// Each depth runs in a child process of its own, as the display layer
// connects to one X server per process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/Renderer.h"
#include "player/Vidplay.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VirtualScreen.h"

// Xlib after the test framework: its macros (None, Bool) clash with names
// the framework declares.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

using testsupport::onPath;

using testsupport::VirtualScreen;

int failures = 0;
#define CHILD_CHECK(condition, ...)                             \
    do {                                                        \
        if (!(condition)) {                                     \
            std::fprintf(stderr, "check failed: " __VA_ARGS__); \
            std::fprintf(stderr, "\n");                         \
            ++failures;                                         \
        }                                                       \
    } while (0)

void saveScreenshot(Display* dpy, const std::string& path)
{
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, root, &a);
    XImage* image = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                auto channel = [&](unsigned long mask) {
                    int shift = 0;
                    while (mask != 0 && !(mask & 1)) {
                        mask >>= 1;
                        ++shift;
                    }
                    return static_cast<unsigned char>(mask ? ((pixel >> shift) & mask) * 255 / mask : 0);
                };
                unsigned char rgb[3] = {channel(image->red_mask), channel(image->green_mask),
                                        channel(image->blue_mask)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }
    XDestroyImage(image);
}

// A mapped window at (x, y) of the root window.
Window makeWindow(Display* dpy, int x, int y, int width, int height)
{
    int screen = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(dpy, screen),
                                   BlackPixel(dpy, screen));
    XMapWindow(dpy, w);
    XWindowAttributes attributes;
    for (int i = 0; i < 100; ++i) {
        XSync(dpy, False);
        XGetWindowAttributes(dpy, w, &attributes);
        if (attributes.map_state == IsViewable)
            break;
    }
    CHILD_CHECK(attributes.map_state == IsViewable, "window not mapped");
    return w;
}

// The child's whole run on one X server; answers the exit code.
int runOnScreen(const std::string& display, int depth)
{
    setenv("DISPLAY", display.c_str(), 1);
    char pattern[] = "/tmp/vidplay_xvfb_XXXXXX";
    std::string folder = mkdtemp(pattern);
    setenv("VIDPLAY_CONFIG_DIR", folder.c_str(), 1);
    XInitThreads();
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", display.c_str());
        return 2;
    }
    Window window = makeWindow(dpy, 20, 10, kWidth, kHeight);

    // The exports: a player on the window, and one on no window.
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    CHILD_CHECK(PLAY_InitPlayer(0, window) == 0, "InitPlayer on the window");
    CHILD_CHECK(PLAY_InitPlayer(1, 0) == -2, "InitPlayer without a window");
    CHILD_CHECK(PLAY_InitPlayer(2, 0x3FFFFFF) == -2, "InitPlayer on a window that does not exist");
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");

    // RGB: every pixel read back as written.
    ddraw::LayerSettings settings;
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
    mkdir(ARTIFACT_DIR, 0755);
    saveScreenshot(dpy, std::string(ARTIFACT_DIR) + "/vidplay_xvfb_" + std::to_string(depth) + ".ppm");
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return failures == 0 ? 0 : 1;
}

// Runs runOnScreen in a child and answers its exit code (-1 when it did not
// end within two minutes: a race-checked build on a loaded machine draws
// slowly).
int inChild(const std::string& display, int depth)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(runOnScreen(display, depth));
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidFd, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pidFd);
        return -1;
    }
    close(pidFd);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(XvfbRenderer, PicturesReachTheWindowAtDepths24And16)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing (package xvfb); no screen test here";
    for (int depth : {24, 16}) {
        SCOPED_TRACE(depth);
        VirtualScreen screen(depth);
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        EXPECT_EQ(inChild(screen.display(), depth), 0);
    }
}

}  // namespace
