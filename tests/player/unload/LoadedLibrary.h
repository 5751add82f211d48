#pragma once

// What the children of the library's load and unload tests share: the
// exports looked up in a libvidplay.so loaded with dlopen, the streams they
// play, the pictures shown, what the process has mapped and holds, and the
// children's settings folder. The test program never links the library, so
// that an unload can really unmap it.

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "player/Vidplay.h"
#include "tests/player/mjpeg/JpegTestSupport.h"
#include "tests/player/video/StreamPackets.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/h264enc/H264Enc.h"
// After the test framework: Xlib's macros clash with its names.
#include "tests/support/XScreen.h"

namespace loadtest {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kH264FormatCode = 18;  // H.264, 352 x 288
constexpr int kMjpegFormatCode = 0;  // the media header gives codec and size
constexpr int kFrames = 12;

// The exports the children call, looked up in the loaded library.
struct Exports {
    decltype(&PLAY_InitLib) initLib = nullptr;
    decltype(&PLAY_ReleaseLib) releaseLib = nullptr;
    decltype(&PLAY_InitPlayer) initPlayer = nullptr;
    decltype(&PLAY_InitPlayer2) initPlayer2 = nullptr;
    decltype(&PLAY_ReleasePlayer) releasePlayer = nullptr;
    decltype(&PLAY_RegCBOnDraw) regCBOnDraw = nullptr;
    decltype(&PLAY_OpenStream) openStream = nullptr;
    decltype(&PLAY_PutDecStreamData) putDecStreamData = nullptr;
    decltype(&PLAY_CloseStream) closeStream = nullptr;
    decltype(&PLAY_OpenStreamFileM) openStreamFileM = nullptr;
    decltype(&PLAY_GetStreamFrameSize) getStreamFrameSize = nullptr;
    decltype(&PLAY_DrawLine) drawLine = nullptr;
    decltype(&PLAY_ClearDraw) clearDraw = nullptr;
    decltype(&PLAY_SetAudio) setAudio = nullptr;
    decltype(&PLAY_SetVolume) setVolume = nullptr;
    decltype(&PLAY_InitTalk) initTalk = nullptr;
    decltype(&PLAY_ReleaseTalk) releaseTalk = nullptr;
    decltype(&PLAY_TKGetVolume) tkGetVolume = nullptr;
    decltype(&PLAY_TKRegCaptureDataCB) tkRegCaptureDataCB = nullptr;
    decltype(&PLAY_StartTalk) startTalk = nullptr;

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
        find(initPlayer, "PLAY_InitPlayer");
        find(initPlayer2, "PLAY_InitPlayer2");
        find(releasePlayer, "PLAY_ReleasePlayer");
        find(regCBOnDraw, "PLAY_RegCBOnDraw");
        find(openStream, "PLAY_OpenStream");
        find(putDecStreamData, "PLAY_PutDecStreamData");
        find(closeStream, "PLAY_CloseStream");
        find(openStreamFileM, "PLAY_OpenStreamFileM");
        find(getStreamFrameSize, "PLAY_GetStreamFrameSize");
        find(drawLine, "PLAY_DrawLine");
        find(clearDraw, "PLAY_ClearDraw");
        find(setAudio, "PLAY_SetAudio");
        find(setVolume, "PLAY_SetVolume");
        find(initTalk, "PLAY_InitTalk");
        find(releaseTalk, "PLAY_ReleaseTalk");
        find(tkGetVolume, "PLAY_TKGetVolume");
        find(tkRegCaptureDataCB, "PLAY_TKRegCaptureDataCB");
        find(startTalk, "PLAY_StartTalk");
        return all;
    }
};

// A 352 x 288 H.264 stream as stream packets without a media header (the
// format code gives codec and size), a key frame first. Made in the test
// process: the encoder prints its own lines.
inline std::vector<std::vector<uint8_t>> h264Packets(int frames = kFrames)
{
    std::vector<std::vector<uint8_t>> packets;
    h264enc::Encoder encoder(kWidth, kHeight, h264enc::Options{});
    if (!encoder.ok())
        return packets;
    std::vector<h264enc::AccessUnit> units;
    for (int i = 0; i < frames; ++i) {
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

// A 352 x 288 MJPEG stream: key frames behind a media header, 40 ms apart.
inline std::vector<std::vector<uint8_t>> mjpegPackets(int frames = kFrames)
{
    std::vector<std::vector<uint8_t>> packets;
    for (int t = 0; t < frames; ++t) {
        jpegtest::FrameSpec s;
        s.width = kWidth;
        s.height = kHeight;
        s.pattern = t;
        const uint32_t stamp = static_cast<uint32_t>(40 * t);
        h264test::MediaHeader header{1, 3, kWidth, kHeight, 0, 32, stamp};
        packets.push_back(h264test::packet(0x0E, jpegtest::encodeFrame(s), &header, stamp));
    }
    return packets;
}

// The pictures each port's display thread has shown, counted by the draw
// callback.
struct Shown {
    std::mutex lock;
    std::condition_variable changed;
    int pictures[128] = {};
};
// Never destroyed: a host thread may still wait on it while a callback ends
// the process.
inline Shown& shown()
{
    static Shown* const s = new Shown;
    return *s;
}

inline void countPicture(int port, uintptr_t, int, int, PLAY_USER)
{
    Shown& s = shown();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.pictures[port & 127];
    s.changed.notify_all();
}

// Waits (a minute at most: a sanitized build on a loaded machine decodes
// slowly) until the port has shown `count` pictures.
inline bool waitForPictures(int port, int count = 1)
{
    Shown& s = shown();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, std::chrono::seconds(60),
                              [&] { return s.pictures[port & 127] >= count; });
}

// Opens a stream on the port's player (made with an RGB picture surface, so
// that `onDraw` runs) and feeds it `packets` of `formatCode`.
inline void feedPort(Exports& play, int port, Window window, const std::vector<std::vector<uint8_t>>& packets,
                     int formatCode, PLAY_DrawCallBack onDraw = countPicture)
{
    CHILD_CHECK(play.initPlayer2(port, static_cast<PLAY_HWND>(window), 1) == 0, "PLAY_InitPlayer2");
    CHILD_CHECK(play.regCBOnDraw(port, onDraw, 0) == 0, "PLAY_RegCBOnDraw");
    CHILD_CHECK(play.openStream(port) == 0, "PLAY_OpenStream");
    for (const auto& p : packets)
        CHILD_CHECK(play.putDecStreamData(port, p.data(), static_cast<int>(p.size()), formatCode) == 0,
                    "PLAY_PutDecStreamData");
}

// Feeds the port and waits until it has shown two pictures: the callback
// runs before its picture goes to the window, so the second one means that
// the first has been drawn, and the display's libraries loaded and set up.
inline void playPort(Exports& play, int port, Window window, const std::vector<std::vector<uint8_t>>& packets,
                     int formatCode)
{
    feedPort(play, port, window, packets, formatCode);
    CHILD_CHECK(waitForPictures(port, 2), "port %d did not show two pictures within 60 s", port);
}

// Keeps the library's settings file ("DirectX.ini") and its sound out of
// the machine's, for the children the test forks; removed with the object.
class ChildSettings {
public:
    ChildSettings()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VIDPLAY_CONFIG_DIR", folder_.path().c_str(), 1);
    }
    ~ChildSettings() { unsetenv("VIDPLAY_CONFIG_DIR"); }
    ChildSettings(const ChildSettings&) = delete;
    ChildSettings& operator=(const ChildSettings&) = delete;

private:
    const testsupport::TemporaryFolder folder_{"vidplay_unload_"};
};

inline bool stillLoaded()
{
    return dlopen(VIDPLAY_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// The names of the objects mapped in the process.
inline std::set<std::string> loadedObjects()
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
inline void holdWhatCameWithTheLibrary(const std::set<std::string>& before)
{
    for (const std::string& name : loadedObjects())
        if (before.count(name) == 0 && name != VIDPLAY_LIBRARY)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// Loads the library and starts it; null when it or its exports could not
// be found.
inline void* loadAndStart(Exports& play)
{
    void* library = dlopen(VIDPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    CHILD_CHECK(library != nullptr, "dlopen: %s", dlerror());
    if (library == nullptr || !play.resolve(library))
        return nullptr;
    CHILD_CHECK(play.initLib(0) == 0, "PLAY_InitLib");
    return library;
}

// Releases the library and unloads it, holding what came with it.
inline void releaseAndUnload(Exports& play, void* library, const std::set<std::string>& before)
{
    CHILD_CHECK(play.releaseLib() == 0, "PLAY_ReleaseLib");
    holdWhatCameWithTheLibrary(before);
    CHILD_CHECK(dlclose(library) == 0, "dlclose: %s", dlerror());
}

// A host's window on the virtual screen and the library loaded and started.
struct ScreenHost {
    Display* dpy = nullptr;
    Window window = 0;
    void* library = nullptr;
    Exports play;
    std::set<std::string> before;  // the objects mapped before the load
    std::string display;

    bool start(const std::string& screen)
    {
        display = screen;
        dpy = testsupport::openScreen(display);
        if (dpy == nullptr)
            return false;
        window = testsupport::makeWindow(dpy, 0, 0, kWidth, kHeight);
        before = loadedObjects();
        library = loadAndStart(play);
        return library != nullptr;
    }
};

// The entries of a folder of /proc/self, "." and ".." aside; those whose
// link starts with `linkPrefix` when one is given.
inline int countEntries(const char* folder, const char* linkPrefix = nullptr)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        if (linkPrefix != nullptr) {
            char target[256] = {};
            const std::string path = std::string(folder) + "/" + e->d_name;
            if (readlink(path.c_str(), target, sizeof target - 1) < 0 ||
                std::strncmp(target, linkPrefix, std::strlen(linkPrefix)) != 0)
                continue;
        }
        ++count;
    }
    closedir(dir);
    return count;
}

// The threads of the process.
inline int threadCount()
{
    return countEntries("/proc/self/task");
}

// The names of the process's threads, for a failure's message.
inline std::string threadNames()
{
    std::string names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        char name[64] = {};
        if (FILE* f = std::fopen((std::string("/proc/self/task/") + e->d_name + "/comm").c_str(), "r")) {
            if (std::fgets(name, sizeof name, f) != nullptr)
                names += name;
            std::fclose(f);
        }
    }
    closedir(dir);
    return names;
}

// The sockets the process holds open (the X connections among them).
inline int socketCount()
{
    return countEntries("/proc/self/fd", "socket:");
}

}  // namespace loadtest
