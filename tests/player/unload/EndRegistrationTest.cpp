// What libvidplay.so registers as exit handlers after its load, counted
// through the C++ runtime's registration: its end again only for objects
// loaded since that stay loaded (a host that loads and unloads libraries
// between its calls adds none), and no destructor of its own statics,
// which would run at the exit before the end while its threads still use
// them.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/VirtualScreen.h"

// The exit handlers the loaded library registers after its load, told
// apart by their argument: its end is registered with atexit (none), a
// static object's destructor with the object. Counted here, on their way to
// the runtime's own registration (the sanitizer's, which this definition
// replaces, or the C library's).
namespace {
struct Registrations {
    std::atomic<const void*> library{nullptr};  // the load address, while counted
    std::atomic<int> ends{0};
    std::atomic<int> destructors{0};
};
Registrations registrations;
}  // namespace

extern "C" int __interceptor___cxa_atexit(void (*)(void*), void*, void*) __attribute__((weak));

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* object)
{
    const void* library = registrations.library.load();
    Dl_info info;
    if (library != nullptr && dladdr(reinterpret_cast<void*>(function), &info) != 0 &&
        info.dli_fbase == library)
        ++(argument == nullptr ? registrations.ends : registrations.destructors);
    if (__interceptor___cxa_atexit != nullptr)
        return __interceptor___cxa_atexit(function, argument, object);
    using Register = int (*)(void (*)(void*), void*, void*);
    static const Register next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    return next(function, argument, object);
}

namespace {

using namespace loadtest;
using testsupport::ForkedChildEnd;
using testsupport::runForkedChild;

// The streams, made in the test process (the H.264 encoder prints).
struct Streams {
    std::vector<std::vector<uint8_t>> h264 = h264Packets();
    std::vector<std::vector<uint8_t>> mjpeg = mjpegPackets();
};

// A system library this process has not loaded, other than `besides`;
// null when none is left.
const char* unloadedSystemLibrary(const char* besides = nullptr)
{
    for (const char* name :
         {"libcrypt.so.1", "libacl.so.1", "libattr.so.1", "libuuid.so.1", "libbz2.so.1.0"}) {
        if (besides != nullptr && std::strcmp(name, besides) == 0)
            continue;
        if (dlopen(name, RTLD_NOW | RTLD_NOLOAD) == nullptr)
            return name;
    }
    return nullptr;
}

// The child: the first player registers the library's end; then the
// library starts, sounds, talks, opens a recording and plays MJPEG and
// H.264. None of that registers a destructor of the library's statics,
// which would run before the end while the players' threads still use it.
// Then a hundred cycles of another library's load and unload between start
// and player cycles register the end no more, while a library that stays
// loaded registers it again, so that the end still runs before that
// library's own. The recording is made at `recording`, in a folder the test
// removes once the child has ended.
void registrationsBody(const std::string& display, const Streams& streams, const std::string& recording)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        std::exit(3);
    const Window window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
    void* library = dlopen(VIDPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    Exports play;
    Dl_info info;
    if (library == nullptr || !play.resolve(library) ||
        dladdr(reinterpret_cast<void*>(play.initLib), &info) == 0)
        std::exit(3);
    registrations.library = info.dli_fbase;

    CHILD_CHECK(play.initPlayer2(0, static_cast<PLAY_HWND>(window), 1) == 0, "PLAY_InitPlayer2");
    CHILD_CHECK(registrations.ends > 0, "the first player did not register the library's end");
    CHILD_CHECK(play.initLib(0) == 0, "PLAY_InitLib");
    CHILD_CHECK(play.setAudio(0, 1) == 0, "PLAY_SetAudio");
    play.setVolume(0, 0);
    PLAY_TALK talk = nullptr;
    CHILD_CHECK(play.initTalk(0, &talk) == 0, "PLAY_InitTalk");
    CHILD_CHECK(play.releaseTalk(talk) == 0, "PLAY_ReleaseTalk");
    // A recording's first open: the file workers read recordings through
    // the library's disk file system.
    const int fd = open(recording.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    CHILD_CHECK(fd >= 0 && write(fd, "KWRB", 4) == 4, "the recording could not be made");
    close(fd);
    const char* paths[] = {recording.c_str()};
    int seconds = 0;
    // Without a window the port has no renderer (-2), and four bytes are
    // no recording: the open fails once it has read the file.
    play.initPlayer(2, 0);
    play.openStreamFileM(2, paths, 1, &seconds);
    play.closeStream(2);
    play.releasePlayer(2);
    playPort(play, 0, window, streams.mjpeg, kMjpegFormatCode);
    playPort(play, 1, window, streams.h264, kH264FormatCode);
    CHILD_CHECK(registrations.destructors == 0,
                "%d destructors of the library's statics registered after its end",
                registrations.destructors.load());
    CHILD_CHECK(play.releaseLib() == 0, "PLAY_ReleaseLib");

    const char* cycled = unloadedSystemLibrary();
    const char* kept = unloadedSystemLibrary(cycled);
    CHILD_CHECK(cycled != nullptr && kept != nullptr, "no system library left to load");
    if (kept == nullptr)
        std::exit(1);
    const int ends = registrations.ends;
    constexpr int kCycles = 100;
    for (int i = 0; i < kCycles; ++i) {
        void* other = dlopen(cycled, RTLD_NOW | RTLD_LOCAL);
        CHILD_CHECK(other != nullptr && dlclose(other) == 0, "%s: %s", cycled, dlerror());
        play.initLib(0);
        play.initPlayer(2, 0);
        play.releasePlayer(2);
        play.releaseLib();
    }
    CHILD_CHECK(registrations.ends == ends, "%d registrations of the end in %d cycles",
                registrations.ends - ends, kCycles);
    CHILD_CHECK(dlopen(kept, RTLD_NOW | RTLD_LOCAL) != nullptr, "%s: %s", kept, dlerror());
    play.initPlayer(2, 0);
    CHILD_CHECK(registrations.ends == ends + 1, "%d registrations of the end after %s stayed loaded",
                registrations.ends - ends, kept);
    play.releasePlayer(2);
    registrations.library = nullptr;
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    std::printf("host data\n");
    std::exit(testsupport::childVerdict());
}

TEST(LibraryEndRegistration, OncePerObjectThatStaysAndNoStaticOfTheLibraryGoesBeforeIt)
{
    setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
    if (!testsupport::onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    const Streams streams;
    ASSERT_EQ(streams.h264.size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    testsupport::VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    const ChildSettings settings;
    const testsupport::TemporaryFolder recordings("vidplay_registration_");
    const ForkedChildEnd ending = runForkedChild(
        [&] { registrationsBody(screen.display(), streams, recordings.file("recording")); }, 120000);
    EXPECT_EQ(ending.exitStatus(), 0);
    EXPECT_EQ(ending.out, "host data\n");
}

}  // namespace
