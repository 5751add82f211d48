// How a host's process ends with players left: it returns from main or
// calls exit() with ports idle, closed or playing, also while another of
// its threads keeps calling in, forks a child that exits or plays ports of
// its own, calls exit() from the display thread's draw callback, or unloads
// the library with dlclose. Each must end with the host's own status and
// with what it left in its stdio buffers written out; an export called
// after the end makes nothing and answers -4; an unload must unmap a
// library that made no H.264 decoder, its threads stopped first, and a
// whole load, play, release, unload cycle must leave no threads, sockets or
// memory behind.
//
// Each case is a forked child whose standard output is a fully buffered
// pipe: the host's line reaches the test only through the exit's flush.
#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/player/unload/SuiteScreen.h"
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
// a fork: a child forked while another thread holds one of the
// allocator's locks waits for ever in its first free() that needs it, and a
// child's exit frees memory (the exit handlers of the libraries it holds).
// When the display still went through a GL driver, whose exit handler frees
// memory, the forked-child case hung there in 4 of 40 runs with the
// quarantine at its default (seen with gdb: the child's only thread in
// free() under the driver's exit handler), and in none without it. No GL
// driver is loaded any more, but any free() of a child's exit can meet the
// same lock, so the quarantine stays off: freed memory stays poisoned until
// it is handed out again, so a use after free is still reported. (A child
// could also hang in the GL driver's exit handler without the sanitizer, on
// a lock of the driver's own that a thread of the parent held at the fork:
// that was the driver's, not the allocator's, and went with the driver.)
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

using Host = ScreenHost;

// The streams, made once in the test process (the H.264 encoder prints).
struct Streams {
    std::vector<std::vector<uint8_t>> h264 = h264Packets();
    std::vector<std::vector<uint8_t>> mjpeg = mjpegPackets();
    // Two seconds: a port that still draws when its host ends.
    std::vector<std::vector<uint8_t>> mjpegLong = mjpegPackets(50);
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

// A thread that loads a library while dlclose holds the dynamic loader
// cannot end until the unload's wait runs out (the public header asks hosts
// to release their ports first): a port that is unloaded while its stream
// runs has drawn every picture of it once. Live pacing shows a picture when the next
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
// player's threads do not exist in it, and its exports leave the parent's
// player alone (-4).
void forkedChildExits(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode);
    const ForkedChildEnd child = runForkedChild(
        [&host] {
            std::printf("the forked child's data: %d %d %d\n", host.play.getStreamFrameSize(0),
                        host.play.closeStream(0), host.play.releasePlayer(0));
            forkedChildStatus = 5;
            std::exit(5);
        },
        60000);
    CHILD_CHECK(child.exitStatus() == 5, "the forked child ended with %d, not 5", child.exitStatus());
    CHILD_CHECK(child.out == "the forked child's data: -4 -4 -4\n", "the forked child wrote \"%s\"",
                child.out.c_str());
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

// What every export answers once the library's end has begun.
constexpr int kEndedAnswer = -4;

// The calls of the host's calling threads: rounds made, and the threads
// whose call was refused.
struct Calls {
    std::mutex lock;
    std::condition_variable changed;
    int rounds = 0;
    int refused = 0;
};
// Never destroyed: a host thread may still use it while the process ends.
Calls& calls()
{
    static Calls* const c = new Calls;
    return *c;
}

void count(int Calls::*what)
{
    Calls& c = calls();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        ++(c.*what);
    }
    c.changed.notify_all();
}

// Waits (a minute at most) until `what` has reached `count`.
bool waitForCalls(int Calls::*what, int count)
{
    Calls& c = calls();
    std::unique_lock<std::mutex> guard(c.lock);
    return c.changed.wait_for(guard, std::chrono::seconds(60), [&] { return c.*what >= count; });
}

// A calling thread whose call was refused waits here for the end of the
// process, which another thread has begun.
void refusedUntilTheProcessEnds()
{
    count(&Calls::refused);
    Calls& c = calls();
    std::unique_lock<std::mutex> guard(c.lock);
    c.changed.wait_for(guard, std::chrono::seconds(120), [] { return false; });
}

// One round of calls on `port`: a player made, a stream opened and fed, a
// question on port 0 and the player released. False once a call is refused.
bool callRound(Host& host, int port)
{
    Exports& play = host.play;
    if (play.initPlayer2(port, static_cast<PLAY_HWND>(host.window), 1) == kEndedAnswer)
        return false;
    play.openStream(port);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& p = streams().mjpeg[static_cast<size_t>(i)];
        play.putDecStreamData(port, p.data(), static_cast<int>(p.size()), kMjpegFormatCode);
    }
    play.getStreamFrameSize(0);
    play.releasePlayer(port);
    count(&Calls::rounds);
    return true;
}

// Calls go on until they are refused: the bounds only keep the loops finite.
constexpr int kRoundBound = 100000;
constexpr int kQuestionBound = 10000000;

// Asks port 0 and a talk object of the host's in a tight loop, from a
// thread of its own, until a question is refused.
void askUntilRefused(Host& host)
{
    PLAY_TALK talk = nullptr;
    CHILD_CHECK(host.play.initTalk(0, &talk) == 0, "PLAY_InitTalk");
    std::thread([&host, talk] {
        int volume = 0;
        for (int i = 0; i < kQuestionBound && host.play.getStreamFrameSize(0) != kEndedAnswer; ++i)
            host.play.tkGetVolume(talk, &volume);
        refusedUntilTheProcessEnds();
    }).detach();
}

// Another host thread calls exit() while port 0 plays, a thread asks
// questions and the main thread makes, feeds and releases players on port 1.
void exitFromAnotherThreadWhileCalling(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpegLong, kMjpegFormatCode);
    askUntilRefused(host);
    std::thread([] {
        CHILD_CHECK(waitForCalls(&Calls::rounds, 3), "no three rounds of calls within 60 s");
        std::printf("host data\n");
        std::exit(testsupport::childFailures() == 0 ? 42 : 1);
    }).detach();
    for (int i = 0; i < kRoundBound && callRound(host, 1); ++i) {
    }
    refusedUntilTheProcessEnds();
}

// The host ends (as main returns) while another of its threads makes,
// feeds and releases players on ports 1 to 3, a thread asks questions and
// port 0 plays.
void endWhileAnotherThreadCalls(Host& host)
{
    feedPort(host.play, 0, host.window, streams().mjpegLong, kMjpegFormatCode);
    askUntilRefused(host);
    std::thread([&host] {
        for (int i = 0; i < kRoundBound && callRound(host, 1 + i % 3); ++i) {
        }
        refusedUntilTheProcessEnds();
    }).detach();
    CHILD_CHECK(waitForCalls(&Calls::rounds, 3), "no three rounds of calls within 60 s");
}

// After the library's end (registered before the library is loaded, this
// runs after it): both calling threads have had a call refused.
void callsRefusedAfterTheEnd()
{
    const bool refused = waitForCalls(&Calls::refused, 2);
    std::printf(refused ? "calls refused after the end\n" : "calls still served after the end\n");
}

// After the end of a process that played: no port draws a picture any more
// (a port draws 25 a second). Only in the forked child that played.
void noPictureAfterTheEnd()
{
    if (forkedChildStatus < 0)
        return;
    Shown& s = shown();
    std::unique_lock<std::mutex> guard(s.lock);
    int total = 0;
    for (int pictures : s.pictures)
        total += pictures;
    const auto drawn = [&] {
        int now = 0;
        for (int pictures : s.pictures)
            now += pictures;
        return now != total;
    };
    if (s.changed.wait_for(guard, std::chrono::milliseconds(500), drawn))
        std::printf("a port drew after the end\n");
}

// The host whose exports an exit handler calls after the library's end.
Host* endedHost = nullptr;

// Registered before the library is loaded, so it runs after the library's
// end and its statics: every export makes nothing and answers -4.
void callAfterTheEnd()
{
    Exports& play = endedHost->play;
    const PLAY_HWND window = static_cast<PLAY_HWND>(endedHost->window);
    const std::vector<uint8_t>& p = streams().mjpeg.front();
    std::printf("after the end: %d %d %d %d %d %d\n", play.initLib(0), play.initPlayer(1, window),
                play.openStream(0), play.putDecStreamData(0, p.data(), static_cast<int>(p.size()), 0),
                play.releasePlayer(0), play.releaseLib());
}

// The draw callback of port 0 ends the process at its third picture while
// the host draws on that port (and waits for its render lock) and port 1
// plays.
std::atomic<int> drawnBeforeTheExit{0};
void exitOnThirdDraw(int, uintptr_t, int, int, PLAY_USER)
{
    if (++drawnBeforeTheExit != 3)
        return;
    std::printf("host data\n");
    std::exit(6);
}

void exitFromTheDrawCallbackWhileTheHostDraws(Host& host)
{
    playPort(host.play, 1, host.window, streams().mjpeg, kMjpegFormatCode);
    feedPort(host.play, 0, host.window, streams().mjpeg, kMjpegFormatCode, exitOnThirdDraw);
    for (int i = 0; i < kRoundBound; ++i) {
        if (host.play.drawLine(0, 0, 0, kWidth, kHeight) == kEndedAnswer)
            break;
        host.play.clearDraw(0, 0);
    }
    refusedUntilTheProcessEnds();
}

// A child of a host that only started the library makes windows of its
// own, plays two ports (MJPEG and H.264) and exits: its players are its own
// to end.
void forkedChildPlaysItsOwnPorts(Host& host)
{
    const ForkedChildEnd child = runForkedChild(
        [&host] {
            Display* dpy = testsupport::openScreen(host.display);
            if (dpy == nullptr)
                std::exit(3);
            const Window window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
            playPort(host.play, 0, window, streams().h264, kH264FormatCode);
            playPort(host.play, 1, window, streams().mjpegLong, kMjpegFormatCode);
            std::printf("the forked child's data\n");
            forkedChildStatus = testsupport::childVerdict();
            std::exit(forkedChildStatus);
        },
        60000);
    CHILD_CHECK(child.exitStatus() == 0, "the forked child ended with %d, not 0", child.exitStatus());
    CHILD_CHECK(child.out == "the forked child's data\n", "the forked child wrote \"%s\"", child.out.c_str());
}

struct EndCase {
    const char* name;
    void (*leave)(Host&);
    bool unload;                   // dlclose after leaving, before the exit
    int status;                    // the host's own
    int runs = 1;                  // a race's cases run more than once
    void (*afterEnd)() = nullptr;  // an exit handler that runs after the library's end
    const char* out = "host data\n";
};

// A virtual screen for the suite's hosts.
class OnScreen : public SuiteScreen {
protected:
    void SetUp() override
    {
        SuiteScreen::SetUp();
        if (!ScreenReady())
            return;
        ASSERT_EQ(streams().h264.size(), static_cast<size_t>(kFrames))
            << "libx264 through libavcodec is needed";
    }
};

class LibraryEnd : public OnScreen, public ::testing::WithParamInterface<EndCase> {};
using LibraryCycles = OnScreen;

// An exception out of an exit handler comes out of exit(): the host ends
// there with this status instead of going on as the test program.
constexpr int kExceptionOutOfTheEnd = 125;

// The host: leaves its players as the case says, unloads the library when
// it says so, prints into its buffered standard output and ends with its
// own status through exit(), as a return from main does.
void hostEnds(const std::string& display, const EndCase& c)
{
    std::atexit(endForkedChildBeforeLeakCheck);
    if (c.afterEnd != nullptr)
        std::atexit(c.afterEnd);
    Host host;
    endedHost = &host;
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

void hostBody(const std::string& display, const EndCase& c)
{
    try {
        hostEnds(display, c);
    } catch (...) {
        _exit(kExceptionOutOfTheEnd);
    }
}

TEST_P(LibraryEnd, TheHostEndsWithItsStatusAndItsData)
{
    const EndCase& c = GetParam();
    const ChildSettings settings;
    const std::string display = screen_->display();
    std::string otherEnds;
    for (int run = 0; run < c.runs; ++run) {
        const ForkedChildEnd ending = runForkedChild([&] { hostBody(display, c); }, 120000);
        if (ending.exitStatus() != c.status || ending.out != c.out)
            otherEnds += "run " + std::to_string(run) + ": status " + std::to_string(ending.exitStatus()) +
                         ", output \"" + ending.out + "\"\n";
    }
    EXPECT_EQ(otherEnds, "") << c.runs << " runs";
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
    {"ExportsAfterTheEnd",           playingMjpeg,              false, 7, 1, callAfterTheEnd,
     "host data\nafter the end: -4 -4 -4 -4 -4 -4\n"},
    {"ExitFromAnotherThreadWhileCalling", exitFromAnotherThreadWhileCalling, false, 42, 2,
     callsRefusedAfterTheEnd, "host data\ncalls refused after the end\n"},
    {"EndWhileAnotherThreadCalls",   endWhileAnotherThreadCalls, false, 0, 2, callsRefusedAfterTheEnd,
     "host data\ncalls refused after the end\n"},
    {"ExitFromTheDrawCallbackWhileTheHostDraws", exitFromTheDrawCallbackWhileTheHostDraws, false, 6},
#ifndef LIBRARY_END_UNDER_TSAN
    {"ForkedChildPlaysItsOwnPorts",  forkedChildPlaysItsOwnPorts, false, 0, 2, noPictureAfterTheEnd},
#endif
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
