// The ends a host meets through the display path: whichever renderer the
// library picks, no GL driver is ever mapped into the host (it would bring
// threads, locks, exit handlers and static TLS of its own), the host's exit
// with ports playing keeps its status and its buffered output, children
// forked while a port draws end with theirs, and a host that does not link
// libavcodec loads, plays and unloads the library cycle after cycle.
//
// Each host is a forked child (or, for the reload cycles, a program of its
// own) whose standard output is a fully buffered pipe.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/player/unload/SuiteScreen.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/VirtualScreen.h"

namespace displayend {

using namespace loadtest;
using testsupport::ForkedChildEnd;
using testsupport::runForkedChild;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DISPLAY_END_UNDER_TSAN 1
#endif
#endif

// What names an object of a GL driver: the GL dispatch and window-system
// libraries, the drivers themselves and the compiler they bring in.
bool isGlObject(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const char* prefix :
         {"libGL", "libEGL", "libOpenGL", "libglapi", "libLLVM", "libgallium", "libvulkan"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return name.find("_dri.so") != std::string::npos;
}

std::string glObjectsMapped()
{
    std::string found;
    for (const std::string& name : loadedObjects())
        if (isGlObject(name))
            found += name + " ";
    return found;
}

// The streams, made once in the test process (the H.264 encoder prints):
// one packet for each child forked while the port draws, and two to start.
constexpr int kForks = 32;
struct Streams {
    std::vector<std::vector<uint8_t>> h264 = h264Packets(kForks + 2);
    std::vector<std::vector<uint8_t>> mjpeg = mjpegPackets(kForks + 2);
};
const Streams& streams()
{
    static const Streams s;
    return s;
}

// A host's window on the virtual screen and the library loaded and started
// with the renderer setting `variable`=`value` (none when null).
struct Host {
    Display* dpy = nullptr;
    Window window = 0;
    void* library = nullptr;
    Exports play;

    bool start(const std::string& display, const char* variable = nullptr, const char* value = nullptr)
    {
        if (variable != nullptr)
            setenv(variable, value, 1);
        dpy = testsupport::openScreen(display);
        if (dpy == nullptr)
            return false;
        window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
        library = loadAndStart(play);
        return library != nullptr;
    }
};

// A virtual screen for the suite's hosts.
class DisplayScreen : public SuiteScreen {
protected:
    void SetUp() override
    {
        SuiteScreen::SetUp();
        if (!ScreenReady())
            return;
        ASSERT_EQ(streams().h264.size(), static_cast<size_t>(kForks + 2))
            << "libx264 through libavcodec is needed";
    }
};

// The status this process ends with once the exit handlers of the library
// and of every library loaded after it have run; -1 lets the exit go on.
int endStatus = -1;

// Registered before the library is loaded, this runs after the library's
// end and after the exit handlers of every library loaded later (a GL
// driver's among them), and ends the exit there, writing out the stdio
// buffers as the exit would. It keeps LeakSanitizer's exit-time check out
// of two kinds of host: a child forked from a process with threads, which
// inherits objects that only the parent's thread stacks point at; and a
// host that played MJPEG and H.264 on the main thread's ports, where clang
// 14's check crashes ("Tracer caught signal 11") on a bogus record of the
// library's dynamic TLS on the main thread. The library's ends are
// leak-checked in LibraryEndTest.cpp.
void endBeforeLeakCheck()
{
    if (endStatus < 0)
        return;
    std::fflush(nullptr);
    _exit(endStatus);
}

// ---- Every renderer: no GL driver, and an exit with ports playing ----------

struct RendererCase {
    const char* name;
    const char* variable;  // the setting the host's environment carries
    const char* value;
};

void PrintTo(const RendererCase& c, std::ostream* out)
{
    *out << c.name;
}

class EachRenderer : public DisplayScreen, public ::testing::WithParamInterface<RendererCase> {};

// The host plays MJPEG and H.264 on two ports, looks for GL objects among
// the ones it has mapped, and exits with both ports playing.
void playThenExit(const std::string& display, const RendererCase& c)
{
    std::atexit(endBeforeLeakCheck);
    Host host;
    if (!host.start(display, c.variable, c.value))
        std::exit(3);
    playPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode);
    playPort(host.play, 1, host.window, streams().h264, kH264FormatCode);
    const std::string gl = glObjectsMapped();
    CHILD_CHECK(gl.empty(), "GL driver objects mapped after the ports played: %s", gl.c_str());
    std::printf("host data\n");
    endStatus = testsupport::childFailures() == 0 ? 4 : 1;
    std::exit(endStatus);
}

TEST_P(EachRenderer, DrawsWithoutAGlDriverAndTheHostExitsWithItsStatusAndData)
{
    const ChildSettings settings;
    const std::string display = screen_->display();
    const RendererCase c = GetParam();
    const ForkedChildEnd ending = runForkedChild([&] { playThenExit(display, c); }, 120000);
    EXPECT_EQ(ending.exitStatus(), 4);
    EXPECT_EQ(ending.out, "host data\n");
}

// clang-format off
const RendererCase kRenderers[] = {
    {"Default",                 nullptr,                     nullptr},
    // Once the software renderer's switch, now accepted and without effect.
    {"SoftwareRendererSetting", "VIDPLAY_SOFTWARE_RENDERER", "1"},
    {"PutImage",                "VIDPLAY_XSHM",              "0"},
    // A host's own SDL settings that would bring GL in where SDL makes the
    // window's drawing: the library leaves SDL's video alone.
    {"HostAsksSdlForGlRenderer", "SDL_RENDER_DRIVER",               "opengl"},
    {"HostAsksSdlForGlSurface",  "SDL_FRAMEBUFFER_ACCELERATION",    "1"},
    {"HostAsksSdlForGlWindows",  "SDL_VIDEO_FOREIGN_WINDOW_OPENGL", "1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Renderers, EachRenderer, ::testing::ValuesIn(kRenderers),
                         [](const ::testing::TestParamInfo<RendererCase>& info) { return info.param.name; });

#ifndef DISPLAY_END_UNDER_TSAN
// ---- Children forked while a port draws -----------------------------------
// ThreadSanitizer's runtime fails its own checks in a child forked from a
// process with threads: the AddressSanitizer build runs these.

struct Started {
    pid_t pid = -1;
    int out = -1;
};

// Forks a child whose standard output is a fully buffered pipe; it prints
// its line and exits with status 7. The parent does not wait here.
Started forkChild(int number)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        static char buffer[8192];
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        std::printf("forked child %d\n", number);
        endStatus = 7;
        std::exit(7);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

struct ForkCase {
    const char* name;
    std::vector<std::vector<uint8_t>> Streams::*packets;
    int formatCode;
};

void PrintTo(const ForkCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForkWhileDrawing : public DisplayScreen, public ::testing::WithParamInterface<ForkCase> {};

// The host starts the port and forks its children one after the other
// while the stream comes in, a packet after each fork: the children are
// forked while the port makes its renderer and draws its first pictures
// (a GL driver holds its locks for a good part of that). Then it waits for
// every child, 60 s at most in all, and for the port's pictures.
void forkWhileThePortDraws(const std::string& display, const ForkCase& c)
{
    std::atexit(endBeforeLeakCheck);
    Host host;
    if (!host.start(display))
        std::exit(3);
    const std::vector<std::vector<uint8_t>>& packets = streams().*c.packets;
    feedPort(host.play, 0, host.window, {packets[0], packets[1]}, c.formatCode);
    std::vector<Started> children;
    for (int k = 1; k <= kForks; ++k) {
        children.push_back(forkChild(k));
        const std::vector<uint8_t>& next = packets[static_cast<size_t>(k) + 1];
        CHILD_CHECK(
            host.play.putDecStreamData(0, next.data(), static_cast<int>(next.size()), c.formatCode) == 0,
            "PLAY_PutDecStreamData");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int ended = 0;
    std::string wrong;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].pid < 0)
            continue;
        const ForkedChildEnd child = testsupport::awaitForkedChild(children[i].pid, children[i].out,
                                                                   testsupport::millisecondsLeft(deadline));
        const std::string line = "forked child " + std::to_string(i + 1) + "\n";
        if (child.exitStatus() == 7 && child.out == line)
            ++ended;
        else
            wrong += " " + std::to_string(child.exitStatus()) + (child.out == line ? "" : " (output lost)");
    }
    CHILD_CHECK(ended == kForks,
                "%d of %d children forked while the port drew ended with status 7 and their output; the "
                "others ended with:%s (-1: still running after the bound)",
                ended, kForks, wrong.c_str());
    CHILD_CHECK(waitForPictures(0, 2), "the port did not show two pictures within 60 s");
    std::printf("host data\n");
    std::exit(testsupport::childVerdict());
}

TEST_P(ForkWhileDrawing, EveryChildEndsWithItsStatusAndData)
{
    const ChildSettings settings;
    const std::string display = screen_->display();
    const ForkCase c = GetParam();
    const ForkedChildEnd ending = runForkedChild([&] { forkWhileThePortDraws(display, c); }, 180000);
    EXPECT_EQ(ending.exitStatus(), 0);
    EXPECT_EQ(ending.out, "host data\n");
}

const ForkCase kForkCases[] = {
    {"H264", &Streams::h264, kH264FormatCode},
    {"Mjpeg", &Streams::mjpeg, kMjpegFormatCode},
};

INSTANTIATE_TEST_SUITE_P(Codecs, ForkWhileDrawing, ::testing::ValuesIn(kForkCases),
                         [](const ::testing::TestParamInfo<ForkCase>& info) { return info.param.name; });

// ---- Load, play and unload, cycle after cycle -------------------------------
// ThreadSanitizer stops a process that unloads a library whose calls it
// ignores (SDL2 among the library's chain), so its build leaves this out.

using ReloadCycles = DisplayScreen;

// More cycles than the static TLS space held when each load of the chain
// took a new block of it (the 12th load failed).
constexpr int kReloadCycles = 20;

// The reload host run with or without its own static-TLS plugin; its
// output, and its status as the last line.
std::string runReloadHost(const std::string& display, const std::string& packets, bool plugin)
{
    testsupport::ChildProcess host;
    std::vector<std::string> argv = {RELOAD_HOST, VIDPLAY_LIBRARY, packets, display,
                                     std::to_string(kReloadCycles)};
    if (plugin)
        argv.push_back(STATIC_TLS_PLUGIN);
    if (!host.start(argv, 1))
        return "not started";
    host.readAll(240000);
    return host.text + "status " + std::to_string(host.wait(10000)) + "\n";
}

TEST_F(ReloadCycles, AHostWithoutLibavcodecLoadsPlaysAndUnloadsTheLibraryAgainAndAgain)
{
    const ChildSettings settings;
    const testsupport::TemporaryFolder packets("vidplay_reload_");
    const std::string path = packets.file("mjpeg");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    for (const std::vector<uint8_t>& packet : mjpegPackets(3)) {
        const uint32_t length = static_cast<uint32_t>(packet.size());
        ASSERT_EQ(write(fd, &length, sizeof length), static_cast<ssize_t>(sizeof length));
        ASSERT_EQ(write(fd, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
    }
    close(fd);
    const std::string last = std::to_string(kReloadCycles) + " cycles\nstatus 0\n";
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "with a static-TLS plugin of the host's own" : "the library alone");
        const std::string output = runReloadHost(screen_->display(), path, plugin);
        EXPECT_TRUE(output.size() >= last.size() &&
                    output.compare(output.size() - last.size(), last.size(), last) == 0)
            << output;
    }
}
#endif

}  // namespace displayend
