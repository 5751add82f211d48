#pragma once

// What the tests on a virtual X server (VirtualScreen.h) share. Their X work
// runs in a forked child, as the display layer connects to one X server per
// process; the child cannot report to the test framework, so its checks
// print and count failures, and its exit code is the verdict. Include after
// the test framework: Xlib's macros (None, Bool) clash with names the
// framework declares.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TemporaryFolder.h"

extern char** environ;

namespace testsupport {

// The failed CHILD_CHECKs of this process.
inline int& childFailures()
{
    static int failures = 0;
    return failures;
}

}  // namespace testsupport

#define CHILD_CHECK(condition, ...)                             \
    do {                                                        \
        if (!(condition)) {                                     \
            std::fprintf(stderr, "check failed: " __VA_ARGS__); \
            std::fprintf(stderr, "\n");                         \
            ++testsupport::childFailures();                     \
        }                                                       \
    } while (0)

namespace testsupport {

// The child's exit code for its checks: 0 when none failed.
inline int childVerdict()
{
    return childFailures() == 0 ? 0 : 1;
}

// Runs body() in a forked child and answers its exit code, or -1 when it
// did not end within `boundMs` (the child is then killed): a race-checked
// build on a loaded machine draws slowly.
template <class Body>
int runInChild(Body body, int boundMs = 120000)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidFd, POLLIN, 0};
    if (poll(&p, 1, boundMs) <= 0) {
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

// Runs body() in a forked child as runInChild does, with the library's
// settings (VIDPLAY_CONFIG_DIR) in a folder of `prefix` made for the child
// before the fork and removed once the child has ended, however it ended
// (killed at the bound, or at its exit with threads still writing).
template <class Body>
int runInChildWithSettings(const char* prefix, Body body, int boundMs = 120000)
{
    const TemporaryFolder settings(prefix);
    return runInChild(
        [&] {
            setenv("VIDPLAY_CONFIG_DIR", settings.path().c_str(), 1);
            return body();
        },
        boundMs);
}

// Connects the child to `display` (also its DISPLAY, for the library under
// test), with Xlib ready for threads; null, said on standard error, when it
// cannot.
inline Display* openScreen(const std::string& display)
{
    setenv("DISPLAY", display.c_str(), 1);
    XInitThreads();
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        std::fprintf(stderr, "cannot open %s\n", display.c_str());
    return dpy;
}

// A mapped window at (x, y) of the root window (of `screen`, the default
// screen's unless given).
inline Window makeWindow(Display* dpy, int x, int y, int width, int height, int screen = -1)
{
    if (screen < 0)
        screen = DefaultScreen(dpy);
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

// An RGB picture read from the screen; empty (0 x 0) when reading failed.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // R, G, B
    const uint8_t* at(int x, int y) const { return &bytes[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The whole of `window` through XGetImage, each channel scaled to 8 bits
// from the visual's masks.
inline Rgb grabWindow(Display* dpy, Window window)
{
    Rgb out;
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, window, &a) == 0)
        return out;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.width = a.width;
    out.height = a.height;
    out.bytes.reserve(static_cast<size_t>(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            auto channel = [&](unsigned long mask) {
                int shift = 0;
                while (mask != 0 && !(mask & 1)) {
                    mask >>= 1;
                    ++shift;
                }
                return static_cast<uint8_t>(mask ? ((pixel >> shift) & mask) * 255 / mask : 0);
            };
            out.bytes.push_back(channel(image->red_mask));
            out.bytes.push_back(channel(image->green_mask));
            out.bytes.push_back(channel(image->blue_mask));
        }
    XDestroyImage(image);
    return out;
}

// Writes `picture` as a binary PPM of 8-bit samples (kept as an artifact);
// an empty picture writes nothing.
inline void writePpm(const Rgb& picture, const std::string& path)
{
    if (picture.bytes.empty())
        return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
    std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), f);
    std::fclose(f);
}

// Reads a binary PPM of 8-bit samples, at most 4096 x 4096; empty when the
// file is anything else.
inline Rgb readPpm(const std::string& path)
{
    Rgb out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    int maxValue = 0;
    // The header: "P6", width, height, 255, one white-space byte.
    if (std::fscanf(f, "P6 %d %d %d", &out.width, &out.height, &maxValue) == 3 && maxValue == 255 &&
        out.width > 0 && out.height > 0 && out.width <= 4096 && out.height <= 4096 && std::fgetc(f) != EOF) {
        out.bytes.resize(static_cast<size_t>(out.width) * out.height * 3);
        if (std::fread(out.bytes.data(), 1, out.bytes.size(), f) != out.bytes.size())
            out = Rgb{};
    } else {
        out = Rgb{};
    }
    std::fclose(f);
    return out;
}

// What a user would capture: ImageMagick's `import` shoots the window into a
// PPM at `path`, which is read back; empty when import failed or wrote
// something else.
inline Rgb importWindow(const std::string& display, Window window, const std::string& path)
{
    const std::string id = std::to_string(window);
    const std::string target = "ppm:" + path;
    const char* argv[] = {"import", "-display", display.c_str(), "-window", id.c_str(),
                          "-depth", "8",        target.c_str(),  nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return Rgb{};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Rgb{};
    return readPpm(path);
}

}  // namespace testsupport
