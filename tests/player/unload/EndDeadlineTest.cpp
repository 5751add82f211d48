// How long the library's end may wait, and what an unload does when a
// thread of the library is still inside at its deadline. The end tells
// every thread to stop before it waits for any, so that many busy ports
// cost one deadline, not one stop bound each; an unload never lets the
// loader unmap the code that a thread will still run.
//
// Each case is a forked child whose draw callbacks block on a latch of the
// host's, as in LibraryEndTest.cpp.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/player/unload/SuiteScreen.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ForkedChild.h"

namespace {

using namespace loadtest;
using testsupport::ForkedChildEnd;
using testsupport::runForkedChild;

// The draw callbacks that block until the host opens the latch, and the
// display threads inside them.
struct Latch {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    bool open = false;
    pid_t displayThread = 0;  // the last one in
};
// Never destroyed: a blocked callback may still wait on it while the
// process ends.
Latch& latch()
{
    static Latch* const l = new Latch;
    return *l;
}

// Waits two minutes at most: the host opens the latch, or never does.
void blockOnDraw(int, uintptr_t, int, int, PLAY_USER)
{
    Latch& l = latch();
    std::unique_lock<std::mutex> guard(l.lock);
    ++l.inside;
    l.displayThread = static_cast<pid_t>(syscall(SYS_gettid));
    l.changed.notify_all();
    l.changed.wait_for(guard, std::chrono::minutes(2), [&l] { return l.open; });
}

void openLatch()
{
    Latch& l = latch();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.open = true;
    }
    l.changed.notify_all();
}

bool waitUntilInside(int callbacks)
{
    Latch& l = latch();
    std::unique_lock<std::mutex> guard(l.lock);
    return l.changed.wait_for(guard, std::chrono::minutes(2), [&] { return l.inside >= callbacks; });
}

// Three pictures: the second brings the first to the display.
const std::vector<std::vector<uint8_t>>& pictures()
{
    static const std::vector<std::vector<uint8_t>> p = mjpegPackets(3);
    return p;
}

// The host's window on the screen and the library loaded and started.
struct Host : ScreenHost {
    void blockPort(int port) { feedPort(play, port, window, pictures(), kMjpegFormatCode, blockOnDraw); }
};

// The end's deadline for calls and threads together is 10 s, and a thread
// told to stop gets at least its stop bound of 1 s: with every port's draw
// callback blocked and two host threads blocked in calls, the header
// promises about 11 s at most (one that gave each port its own stop bound
// after the calls' deadline took 10 s and one more second per port). The
// bound is that, and 2 s for a loaded, sanitized build that tells 32
// players to stop and leaves their threads running.
constexpr int kBusyPorts = 32;
constexpr int kBlockedCalls = 2;
constexpr auto kEndBound = std::chrono::seconds(11 + 2);

std::chrono::steady_clock::time_point endAsked;

// Registered before the library is loaded, so it runs after its end. The
// time goes to standard error as well, which the test passes on.
void reportTheEndsLength()
{
    const auto took = std::chrono::steady_clock::now() - endAsked;
    const long long ms =
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    std::fprintf(stderr, "the end took %lld ms\n", ms);
    if (took < kEndBound) {
        std::printf("the end kept one deadline\n");
        return;
    }
    std::printf("the end took %lld ms\n", ms);
}

// A host thread that draws on `port` and so waits for its render lock,
// which the port's blocked callback holds; refused, it waits for the end of
// the process.
void drawOn(Exports& play, int port)
{
    std::thread([&play, port] {
        if (play.drawLine(port, 0, 0, kWidth, kHeight) != -4)
            return;
        std::mutex idle;
        std::unique_lock<std::mutex> guard(idle);
        std::condition_variable().wait_for(guard, std::chrono::minutes(2));
    }).detach();
}

void exitWithBusyPorts(const std::string& display)
{
    std::atexit(reportTheEndsLength);
    Host host;
    if (!host.start(display))
        std::exit(3);
    for (int port = 0; port < kBusyPorts; ++port)
        host.blockPort(port);
    CHILD_CHECK(waitUntilInside(kBusyPorts), "%d draw callbacks did not all begin within two minutes",
                kBusyPorts);
    for (int port = 0; port < kBlockedCalls; ++port)
        drawOn(host.play, port);
    std::printf("host data\n");
    endAsked = std::chrono::steady_clock::now();
    std::exit(testsupport::childFailures() == 0 ? 42 : 1);
}

// A talk capture callback that blocks as the draw callbacks do.
void blockOnTalk(const unsigned char*, int, uint32_t, uint32_t)
{
    blockOnDraw(0, 0, 0, 0, 0);
}

// The host's talk object captures (SDL's disk driver reads the microphone
// from /dev/zero) and its capture callback blocks; the host exits. The
// end's deadline covers the capture thread as it covers the players'.
void exitWithABusyTalkCallback()
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    std::atexit(reportTheEndsLength);
    Exports play;
    if (loadAndStart(play) == nullptr)
        std::exit(3);
    PLAY_TALK talk = nullptr;
    CHILD_CHECK(play.initTalk(1, &talk) == 0, "PLAY_InitTalk");
    CHILD_CHECK(play.tkRegCaptureDataCB(talk, blockOnTalk, 0, 0) == 0, "PLAY_TKRegCaptureDataCB");
    const uint16_t pcm = 0;
    const struct {
        uint16_t audioType, channels;
        uint32_t sampleRate, avgBytesPerSec;
        uint16_t blockAlign, bitsPerSample, cbSize;
    } format{3, 1, 8000, 16000, 2, 16, 0};  // G.711 A-law
    CHILD_CHECK(play.startTalk(talk, &pcm, &format) == 0, "PLAY_StartTalk");
    CHILD_CHECK(waitUntilInside(1), "the talk callback did not begin within two minutes");
    std::printf("host data\n");
    endAsked = std::chrono::steady_clock::now();
    std::exit(testsupport::childFailures() == 0 ? 42 : 1);
}

// The library's log: the first line that holds `text`, waited for (a
// minute at most) as the log grows.
bool waitForLogLine(const std::string& path, const std::string& text)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_MODIFY) < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool found = false;
    while (!found) {
        std::ifstream log(path);
        std::stringstream content;
        content << log.rdbuf();
        found = content.str().find(text) != std::string::npos;
        pollfd ready{watch, POLLIN, 0};
        if (found || poll(&ready, 1, testsupport::millisecondsLeft(deadline)) <= 0)
            break;
        char events[4096];
        if (read(watch, events, sizeof events) <= 0)
            break;
    }
    close(watch);
    return found;
}

// Waits (a minute at most) until the thread `tid` of this process has
// ended; true also when it had ended before.
bool waitForThreadEnd(pid_t tid)
{
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, tid, O_EXCL));  // O_EXCL: a thread's
    if (handle < 0)
        return true;
    pollfd ended{handle, POLLIN, 0};
    const bool inTime = poll(&ended, 1, 60000) == 1;
    close(handle);
    return inTime;
}

// The host unloads the library while port 0's draw callback waits for it;
// a host thread lets the callback go once the unload has passed its
// deadline (the library says so in its log), and the host itself once
// dlclose has returned. No code may be unmapped under the callback's thread.
void unloadPastItsDeadline(const std::string& display, const std::string& logPath)
{
    Host host;
    if (!host.start(display))
        std::exit(3);
    host.blockPort(0);
    CHILD_CHECK(waitUntilInside(1), "the draw callback did not begin within two minutes");
    const pid_t displayThread = latch().displayThread;
    std::thread([logPath] {
        waitForLogLine(logPath, "unload: player threads still inside");
        openLatch();
    }).detach();
    holdWhatCameWithTheLibrary(host.before);
    CHILD_CHECK(dlclose(host.library) == 0, "dlclose: %s", dlerror());
    openLatch();
    CHILD_CHECK(waitForThreadEnd(displayThread), "the display thread did not end within a minute");
    CHILD_CHECK(!stillLoaded(), "the library stayed loaded without an H.264 decoder");
    std::printf("host data\n");
    std::exit(testsupport::childFailures() == 0 ? 0 : 1);
}

using EndDeadline = SuiteScreen;

TEST_F(EndDeadline, AnExitWithManyBusyPortsKeepsOneDeadline)
{
    const ChildSettings settings;
    const std::string display = screen_->display();
    const ForkedChildEnd ending = runForkedChild([&] { exitWithBusyPorts(display); }, 120000);
    EXPECT_EQ(ending.exitStatus(), 42);
    EXPECT_EQ(ending.out, "host data\nthe end kept one deadline\n");
}

TEST(EndDeadlineTalk, AnExitWithATalkCallbackBusyKeepsTheDeadline)
{
    const ChildSettings settings;
    const ForkedChildEnd ending = runForkedChild([] { exitWithABusyTalkCallback(); }, 120000);
    EXPECT_EQ(ending.exitStatus(), 42);
    EXPECT_EQ(ending.out, "host data\nthe end kept one deadline\n");
}

TEST_F(EndDeadline, AnUnloadPastItsDeadlineUnmapsNoCodeUnderAThread)
{
    const ChildSettings settings;
    const std::string display = screen_->display();
    char logPath[] = "/tmp/vidplay_unload_log_XXXXXX";
    const int logFile = mkstemp(logPath);
    ASSERT_GE(logFile, 0);
    close(logFile);
    setenv("VIDPLAY_LOG", logPath, 1);
    const ForkedChildEnd ending = runForkedChild([&] { unloadPastItsDeadline(display, logPath); }, 120000);
    unsetenv("VIDPLAY_LOG");
    unlink(logPath);
    EXPECT_EQ(ending.exitStatus(), 0);
    EXPECT_EQ(ending.out, "host data\n");
}

}  // namespace
