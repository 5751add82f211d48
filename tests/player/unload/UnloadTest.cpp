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

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "player/Vidplay.h"
#include "tests/player/video/StreamPackets.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/StandardError.h"
#include "tests/support/VirtualScreen.h"
#include "tools/h264enc/H264Enc.h"
// After the test framework: Xlib's macros clash with its names.
#include "tests/support/XScreen.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kFormatCode = 18;  // H.264, 352 x 288
constexpr int kFrames = 12;
constexpr int kPort = 3;

// The exports the children call, looked up in the loaded library.
struct Exports {
    decltype(&PLAY_InitLib) initLib = nullptr;
    decltype(&PLAY_ReleaseLib) releaseLib = nullptr;
    decltype(&PLAY_InitPlayer2) initPlayer2 = nullptr;
    decltype(&PLAY_ReleasePlayer) releasePlayer = nullptr;
    decltype(&PLAY_RegCBOnDraw) regCBOnDraw = nullptr;
    decltype(&PLAY_OpenStream) openStream = nullptr;
    decltype(&PLAY_PutDecStreamData) putDecStreamData = nullptr;
    decltype(&PLAY_CloseStream) closeStream = nullptr;

    // False, said on standard error, when an export is missing.
    bool resolve(void* library)
    {
        bool all = true;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
            CHILD_CHECK(fn != nullptr, "%s is not exported", name);
            all = all && fn != nullptr;
        };
        find(initLib, "PLAY_InitLib");
        find(releaseLib, "PLAY_ReleaseLib");
        find(initPlayer2, "PLAY_InitPlayer2");
        find(releasePlayer, "PLAY_ReleasePlayer");
        find(regCBOnDraw, "PLAY_RegCBOnDraw");
        find(openStream, "PLAY_OpenStream");
        find(putDecStreamData, "PLAY_PutDecStreamData");
        find(closeStream, "PLAY_CloseStream");
        return all;
    }
};

// A 352 x 288 H.264 stream as stream packets without a media header (the
// format code gives codec and size), a key frame first.
std::vector<std::vector<uint8_t>> h264Packets()
{
    std::vector<std::vector<uint8_t>> packets;
    h264enc::Encoder encoder(kWidth, kHeight, h264enc::Options{});
    if (!encoder.ok())
        return packets;
    std::vector<h264enc::AccessUnit> units;
    for (int i = 0; i < kFrames; ++i) {
        AVFrame* picture = encoder.picture();
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? kHeight : kHeight / 2;
            for (int y = 0; y < rows; ++y)
                std::memset(picture->data[plane] + y * picture->linesize[plane],
                            16 + (7 * i + y / 4 + 50 * plane) % 200,
                            static_cast<size_t>(plane == 0 ? kWidth : kWidth / 2));
        }
        for (auto& unit : encoder.encode(i))
            units.push_back(std::move(unit));
    }
    for (auto& unit : encoder.flush())
        units.push_back(std::move(unit));
    for (size_t i = 0; i < units.size(); ++i)
        packets.push_back(h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes, nullptr,
                                           static_cast<uint32_t>(40 * i)));
    return packets;
}

// The pictures the port's display thread has shown, counted by the draw
// callback.
struct Shown {
    std::mutex lock;
    std::condition_variable changed;
    int pictures = 0;
} shown;

void onDraw(int, uintptr_t, int, int, PLAY_USER)
{
    std::lock_guard<std::mutex> guard(shown.lock);
    ++shown.pictures;
    shown.changed.notify_all();
}

bool waitForAPicture()
{
    std::unique_lock<std::mutex> guard(shown.lock);
    return shown.changed.wait_for(guard, std::chrono::seconds(60), [] { return shown.pictures > 0; });
}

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

// Keeps the library's settings file ("DirectX.ini") and its sound out of
// the machine's, for the children the test forks; removed with the object.
class ChildSettings {
public:
    ChildSettings()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char pattern[] = "/tmp/vidplay_unload_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder_ = pattern;
        setenv("VIDPLAY_CONFIG_DIR", folder_.c_str(), 1);
    }
    ~ChildSettings()
    {
        unsetenv("VIDPLAY_CONFIG_DIR");
        if (folder_.empty())
            return;
        unlink((folder_ + "/DirectX.ini").c_str());
        rmdir(folder_.c_str());
    }
    ChildSettings(const ChildSettings&) = delete;
    ChildSettings& operator=(const ChildSettings&) = delete;

private:
    std::string folder_;
};

bool stillLoaded()
{
    return dlopen(VIDPLAY_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// The names of the objects mapped in the process.
std::set<std::string> loadedObjects()
{
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// Keeps what came in with the library (SDL2, FreeType and the like) loaded
// after its unload, so that only the library itself goes: ThreadSanitizer
// stops the process when a library whose calls it ignores is unloaded
// (scripts/tsan.supp names SDL2).
void holdWhatCameWithTheLibrary(const std::set<std::string>& before)
{
    for (const std::string& name : loadedObjects())
        if (before.count(name) == 0 && name != VIDPLAY_LIBRARY)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// Loads the library and starts it; null when it or its exports could not
// be found.
void* loadAndStart(Exports& play)
{
    void* library = dlopen(VIDPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    CHILD_CHECK(library != nullptr, "dlopen: %s", dlerror());
    if (library == nullptr || !play.resolve(library))
        return nullptr;
    CHILD_CHECK(play.initLib(0) == 0, "PLAY_InitLib");
    return library;
}

// Releases the library and unloads it, holding what came with it.
void releaseAndUnload(Exports& play, void* library, const std::set<std::string>& before)
{
    CHILD_CHECK(play.releaseLib() == 0, "PLAY_ReleaseLib");
    holdWhatCameWithTheLibrary(before);
    CHILD_CHECK(dlclose(library) == 0, "dlclose: %s", dlerror());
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
    CHILD_CHECK(play.initPlayer2(kPort, static_cast<PLAY_HWND>(window), 1) == 0, "PLAY_InitPlayer2");
    CHILD_CHECK(play.regCBOnDraw(kPort, onDraw, 0) == 0, "PLAY_RegCBOnDraw");
    CHILD_CHECK(play.openStream(kPort) == 0, "PLAY_OpenStream");
    for (const auto& p : packets)
        CHILD_CHECK(play.putDecStreamData(kPort, p.data(), static_cast<int>(p.size()), kFormatCode) == 0,
                    "PLAY_PutDecStreamData");
    CHILD_CHECK(waitForAPicture(), "no picture shown within 60 s");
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
