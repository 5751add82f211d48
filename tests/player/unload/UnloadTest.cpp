// libvidplay.so loaded with dlopen by a host that links libavcodec itself,
// played with, released and unloaded with dlclose: afterwards the host's own
// libavcodec messages print as libavutil's default callback prints them, and
// a log callback the host installs then gets them. The library installs
// libavcodec's process-wide log callback with its first H.264 decoder, so
// an unload that unmapped it would leave libavutil calling into nothing.
//
// Each case runs in a forked child, the only process that ever loads the
// library (this program does not link it), on a virtual X server where one
// is needed: the library decodes only for a window.
extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/player/unload/LoadedLibrary.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/StandardError.h"
#include "tests/support/VirtualScreen.h"

namespace {

using namespace loadtest;

constexpr int kPort = 3;

std::string hostCallbackText;

void hostCallback(void*, int level, const char* format, va_list args)
{
    if (level > AV_LOG_INFO)
        return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    hostCallbackText += line;
}

// The host's messages after the library is gone: on standard error as
// libavutil's default callback writes them (a context's "[name @ address] "
// prefix, nothing below the default level), then to a callback the host
// installs.
void checkHostLogging()
{
    AVClass hostClass{};
    hostClass.class_name = "host";
    hostClass.item_name = av_default_item_name;
    hostClass.version = LIBAVUTIL_VERSION_INT;
    struct {
        const AVClass* avClass;
    } context{&hostClass};
    const std::string printed = capturedStandardError([&] {
        av_log(nullptr, AV_LOG_ERROR, "a message of the host %d\n", 1);
        av_log(&context, AV_LOG_WARNING, "on a context of the host\n");
        av_log(nullptr, AV_LOG_DEBUG, "below the default level\n");
    });
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "a message of the host 1\n[host @ %p] on a context of the host\n",
                  static_cast<void*>(&context));
    CHILD_CHECK(printed == expected, "standard error after the unload: \"%s\", not \"%s\"", printed.c_str(),
                expected);

    av_log_set_callback(hostCallback);
    const std::string quiet = capturedStandardError([] { av_log(nullptr, AV_LOG_ERROR, "to the host\n"); });
    av_log_set_callback(av_log_default_callback);
    CHILD_CHECK(hostCallbackText == "to the host\n", "the host's callback got \"%s\"",
                hostCallbackText.c_str());
    CHILD_CHECK(quiet.empty(), "standard error with the host's callback: \"%s\"", quiet.c_str());
}

// The child: plays the stream into a window until a picture is shown,
// releases everything, unloads the library and logs as the host.
int playUnloadAndLog(const std::string& display, const std::vector<std::vector<uint8_t>>& packets)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    const Window window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
    const std::set<std::string> before = loadedObjects();
    Exports play;
    void* library = loadAndStart(play);
    if (library == nullptr)
        return 3;
    // An RGB picture surface, so that the draw callback runs.
    playPort(play, kPort, window, packets, kH264FormatCode);
    CHILD_CHECK(play.closeStream(kPort) == 0, "PLAY_CloseStream");
    CHILD_CHECK(play.releasePlayer(kPort) == 0, "PLAY_ReleasePlayer");
    releaseAndUnload(play, library, before);
    // Its code serves libavcodec's log callback to the end of the process.
    CHILD_CHECK(stillLoaded(), "the library was unmapped with its log callback installed");
    checkHostLogging();
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

// The child: starts and releases the library without decoding anything and
// unloads it.
int startUnloadAndLog()
{
    const std::set<std::string> before = loadedObjects();
    Exports play;
    void* library = loadAndStart(play);
    if (library == nullptr)
        return 3;
    releaseAndUnload(play, library, before);
    CHILD_CHECK(!stillLoaded(), "the library stayed loaded without an H.264 decoder");
    checkHostLogging();
    return testsupport::childVerdict();
}

TEST(VidplayUnload, AfterH264TheHostsMessagesPrintAsWithoutTheLibrary)
{
    // Read by libavutil at its first message: the captured text has no
    // colour codes, whatever the terminal.
    setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
    if (!testsupport::onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    // Made here: the encoder prints its own lines.
    const auto packets = h264Packets();
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    testsupport::VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    const ChildSettings settings;
    // Two minutes: a race-checked build on a loaded machine decodes slowly.
    EXPECT_EQ(testsupport::runInChild([&] { return playUnloadAndLog(screen.display(), packets); }, 120000),
              0);
}

TEST(VidplayUnload, WithoutAnH264DecoderTheLibraryUnloadsWholly)
{
    setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
    const ChildSettings settings;
    EXPECT_EQ(testsupport::runInChild([] { return startUnloadAndLog(); }, 120000), 0);
}

}  // namespace
