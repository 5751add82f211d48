// How a host's process ends with players left: it returns from main or
// calls exit() with ports idle, closed or playing, forks a child that
// exits, calls exit() from the display thread's draw callback, or unloads
// the library with dlclose. Each must end with the host's own status and
// with what it left in its stdio buffers written out; an unload must unmap
// a library that made no H.264 decoder, its threads stopped first, and a
// whole load, play, release, unload cycle must leave no threads, sockets
// or memory behind.
//
// Each case is a forked child whose standard output is a fully buffered
// pipe: the host's line reaches the test only through the exit's flush.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/VirtualScreen.h"

// The live heap of a sanitized build; absent from a plain one.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// SDL's X11 video keeps input-method and D-Bus state that only SDL_Quit
// frees, which a library must leave to its program; the library's end shuts
// its video down, so those allocations are unreachable at these children's
// exit. Built without frame pointers, their reports end inside the two
// system libraries.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n";
}

// AddressSanitizer's runtime of clang 14 takes no lock of its allocator over
// a fork: a child forked while another thread recycles the quarantine
// (which holds the quarantine's lock for the whole batch) waits for ever in
// its first free() that recycles too, as the GL driver's exit handler in the
// forked-child case does (seen with gdb: the child's only thread in free()
// under __run_exit_handlers). glibc's own allocator is locked over a fork,
// so a host without the sanitizer does not wait there. Without the
// quarantine no free() takes that lock; freed memory stays poisoned until
// it is handed out again, so a use after free is still reported.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

namespace {

using namespace loadtest;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LIBRARY_END_UNDER_TSAN 1
#endif
#endif

using testsupport::ForkedChildEnd;
using testsupport::runForkedChild;

// A host's window on the virtual screen and the library loaded and started.
struct Host {
    Display* dpy = nullptr;
    Window window = 0;
    void* library = nullptr;
    Exports play;
    std::set<std::string> before;  // the objects mapped before the load

    bool start(const std::string& display)
    {
        dpy = testsupport::openScreen(display);
        if (dpy == nullptr)
            return false;
        window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
        before = loadedObjects();
        library = loadAndStart(play);
        return library != nullptr;
    }
};

// The streams, made once in the test process (the H.264 encoder prints).
struct Streams {
    std::vector<std::vector<uint8_t>> h264 = h264Packets();
    std::vector<std::vector<uint8_t>> mjpeg = mjpegPackets();
};
const Streams& streams()
{
    static const Streams s;
    return s;
}

// What a host leaves behind before its end.
void idlePlayer(Host& host)
{
    CHILD_CHECK(host.play.initPlayer(0, static_cast<PLAY_HWND>(host.window)) == 0, "PLAY_InitPlayer");
}

void closedStream(Host& host)
{
    idlePlayer(host);
    CHILD_CHECK(host.play.openStream(0) == 0, "PLAY_OpenStream");
    CHILD_CHECK(host.play.closeStream(0) == 0, "PLAY_CloseStream");
}

void playingMjpeg(Host& host)
{
    playPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode);
}

// The GL driver loads libraries on the display thread when it compiles
// drawing code, which dlclose's hold on the dynamic loader holds up (the
// public header says so): a port that is unloaded while its stream runs has
// drawn every picture of it once. Live pacing shows a picture when the next
// packet comes, so all but the last.
void mjpegShownToItsEnd(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode);
    const int pictures = static_cast<int>(streams().mjpeg.size()) - 1;
    CHILD_CHECK(waitForPictures(0, pictures), "port 0 did not show %d pictures within 60 s", pictures);
}

void twoPortsPlaying(Host& host)
{
    playingMjpeg(host);
    playPort(host.play, 1, host.window, streams().mjpeg, kMjpegFormatCode);
}

// H.264 keeps the library mapped after its unload: the players' code is
// still there at the exit.
void playedH264AndUnloaded(Host& host)
{
    playPort(host.play, 0, host.window, streams().h264, kH264FormatCode);
    CHILD_CHECK(dlclose(host.library) == 0, "dlclose: %s", dlerror());
    CHILD_CHECK(stillLoaded(), "the library was unmapped with its log callback installed");
}

// The status a forked child of the host ends with, -1 in the host.
int forkedChildStatus = -1;

// A child forked from a process with threads inherits objects that only the
// parent's thread stacks point at, which LeakSanitizer cannot see there.
// Registered before the library is loaded, this runs after the library's
// end and its statics' destructors, and ends a forked child's exit before
// the leak check, writing out its stdio buffers as the exit would.
void endForkedChildBeforeLeakCheck()
{
    if (forkedChildStatus < 0)
        return;
    std::fflush(nullptr);
    _exit(forkedChildStatus);
}

// A child of the host, forked while a port plays, prints and exits: the
// player's threads do not exist in it.
void forkedChildExits(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode);
    const ForkedChildEnd child = runForkedChild(
        [] {
            std::printf("the forked child's data\n");
            forkedChildStatus = 5;
            std::exit(5);
        },
        60000);
    CHILD_CHECK(child.exitStatus() == 5, "the forked child ended with %d, not 5", child.exitStatus());
    CHILD_CHECK(child.out == "the forked child's data\n", "the forked child wrote \"%s\"", child.out.c_str());
    CHILD_CHECK(waitForPictures(0), "port 0 showed no picture within 60 s");
}

// The draw callback ends the process from the port's display thread.
void exitOnDraw(int, uintptr_t, int, int, PLAY_USER)
{
    std::printf("host data\n");
    std::exit(6);
}

void exitFromTheDisplayThread(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode, exitOnDraw);
    CHILD_CHECK(waitForPictures(0), "the draw callback did not end the process within 60 s");
}

struct EndCase {
    const char* name;
    void (*leave)(Host&);
    bool unload;  // dlclose after leaving, before the exit
    int status;   // the host's own
};

// A virtual screen for the suite's children.
class OnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
        if (!testsupport::onPath("Xvfb"))
            return;
        screen_ = new testsupport::VirtualScreen;
        // An X server resets itself when its last client leaves, and resets
        // the connections that come meanwhile: a connection of the test's
        // own keeps it from resetting between one child and the next.
        if (!screen_->display().empty())
            keeper_ = xcb_connect(screen_->display().c_str(), nullptr);
    }
    static void TearDownTestSuite()
    {
        if (keeper_ != nullptr)
            xcb_disconnect(keeper_);
        keeper_ = nullptr;
        delete screen_;
        screen_ = nullptr;
    }
    void SetUp() override
    {
        if (screen_ == nullptr)
            SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
        ASSERT_FALSE(screen_->display().empty()) << "Xvfb did not start";
        ASSERT_EQ(streams().h264.size(), static_cast<size_t>(kFrames))
            << "libx264 through libavcodec is needed";
    }
    static testsupport::VirtualScreen* screen_;
    static xcb_connection_t* keeper_;
};
testsupport::VirtualScreen* OnScreen::screen_ = nullptr;
xcb_connection_t* OnScreen::keeper_ = nullptr;

class LibraryEnd : public OnScreen, public ::testing::WithParamInterface<EndCase> {};
using LibraryCycles = OnScreen;

// The host: leaves its players as the case says, unloads the library when
// it says so, prints into its buffered standard output and ends with its
// own status through exit(), as a return from main does.
void hostBody(const std::string& display, const EndCase& c)
{
    std::atexit(endForkedChildBeforeLeakCheck);
    Host host;
    if (!host.start(display))
        std::exit(3);
    c.leave(host);
    if (c.unload) {
        holdWhatCameWithTheLibrary(host.before);
        CHILD_CHECK(dlclose(host.library) == 0, "dlclose: %s", dlerror());
        CHILD_CHECK(!stillLoaded(), "the library stayed loaded without an H.264 decoder");
    }
    std::printf("host data\n");
    std::exit(testsupport::childFailures() == 0 ? c.status : 1);
}

TEST_P(LibraryEnd, TheHostEndsWithItsStatusAndItsData)
{
    const EndCase& c = GetParam();
    const ChildSettings settings;
    const std::string display = screen_->display();
    const ForkedChildEnd ending = runForkedChild([&] { hostBody(display, c); }, 120000);
    EXPECT_EQ(ending.exitStatus(), c.status);
    EXPECT_EQ(ending.out, "host data\n");
}

// clang-format off
const EndCase kEndCases[] = {
    {"IdlePlayer",                   idlePlayer,                false, 7},
    {"ClosedStream",                 closedStream,              false, 0},
    {"PlayingMjpeg",                 playingMjpeg,              false, 7},
    {"TwoPortsPlaying",              twoPortsPlaying,           false, 0},
    {"PlayedH264AndUnloaded",        playedH264AndUnloaded,     false, 7},
#ifndef LIBRARY_END_UNDER_TSAN
    // ThreadSanitizer's runtime fails its own checks in a child forked from
    // a process with threads: the AddressSanitizer build runs this case.
    {"ForkedChildExits",             forkedChildExits,          false, 0},
#endif
    {"ExitFromTheDisplayThread",     exitFromTheDisplayThread,  false, 6},
    {"IdlePlayerUnloaded",           idlePlayer,                true,  7},
    {"PlayingMjpegUnloaded",         mjpegShownToItsEnd,        true,  0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LibraryEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// One load, play, release, PLAY_ReleaseLib and unload cycle.
void playCycle(Window window, const std::set<std::string>& before)
{
    Exports play;
    void* library = loadAndStart(play);
    if (library == nullptr)
        return;
    playPort(play, 0, window, streams().mjpeg, kMjpegFormatCode);
    CHILD_CHECK(play.releasePlayer(0) == 0, "PLAY_ReleasePlayer");
    releaseAndUnload(play, library, before);
    CHILD_CHECK(!stillLoaded(), "the library stayed loaded without an H.264 decoder");
    {
        Shown& s = shown();
        std::lock_guard<std::mutex> guard(s.lock);
        s.pictures[0] = 0;
    }
}

// The child: the threads, sockets and heap of the process before the first
// cycle and after each: a cycle leaves none of its own behind.
void cyclesBody(const std::string& display)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        std::exit(3);
    const Window window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
    const std::set<std::string> before = loadedObjects();
    // ThreadSanitizer's runtime starts a thread of its own at a forked
    // process's first thread start: it is running before the count.
    std::thread([] {}).join();
    const int threads = threadCount();
    const int sockets = socketCount();
    playCycle(window, before);
    const size_t heapAfterOne =
        __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes() : 0;
    CHILD_CHECK(threadCount() == threads, "%d threads after a cycle, %d before:\n%s", threadCount(), threads,
                threadNames().c_str());
    CHILD_CHECK(socketCount() == sockets, "%d sockets after a cycle, %d before", socketCount(), sockets);
    constexpr int kMoreCycles = 2;
    for (int i = 0; i < kMoreCycles; ++i)
        playCycle(window, before);
    CHILD_CHECK(threadCount() == threads, "%d threads after the cycles, %d before:\n%s", threadCount(),
                threads, threadNames().c_str());
    CHILD_CHECK(socketCount() == sockets, "%d sockets after the cycles, %d before", socketCount(), sockets);
    if (__sanitizer_get_current_allocated_bytes) {
        // What a cycle allocates in caches of the libraries it brought in
        // stays from the first; a cycle of its own holds megabytes.
        const size_t heap = __sanitizer_get_current_allocated_bytes();
        const size_t grown = heap > heapAfterOne ? heap - heapAfterOne : 0;
        CHILD_CHECK(grown < (size_t{1} << 20), "the heap grew by %zu bytes in %d cycles", grown, kMoreCycles);
    }
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    std::printf("host data\n");
    std::exit(testsupport::childVerdict());
}

TEST_F(LibraryCycles, WholeCyclesLeaveNoThreadsSocketsOrMemory)
{
    const ChildSettings settings;
    const std::string display = screen_->display();
    const ForkedChildEnd ending = runForkedChild([&] { cyclesBody(display); }, 120000);
    EXPECT_EQ(ending.exitStatus(), 0);
    EXPECT_EQ(ending.out, "host data\n");
}

}  // namespace
