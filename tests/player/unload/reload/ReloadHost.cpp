// A host of libvidplay.so that does not link libavcodec: it loads the
// library with dlopen, plays an MJPEG stream on a port until two pictures
// were shown, releases everything and unloads the library, cycle after
// cycle. With a plugin, it also loads its own plugin (which takes static
// TLS) while the library is loaded, and unloads it after the library, as
// a host with plugins of its own may.
//
// vidplay_reload_host <library> <packets> <display> <cycles> [<plugin>]
// The packets file holds each stream packet behind its 32-bit length. Its
// standard output says "cycle N" after each cycle and ends with "N cycles";
// status 0 when every cycle passed, 1 at the first that failed (said on
// standard output), 2 for bad arguments or input.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "player/Vidplay.h"
#include "tests/support/XScreen.h"

// Every load runs the constructors of the library's chain again, and some
// keep what they allocate for the rest of the process: libpixman's (through
// libavcodec's chain) holds about 12 KB of its implementations, found only
// through its own globals, which go with its code at the unload. Such blocks
// are the system libraries' and unreachable here; the library's own heap is
// checked by the cycle test of the test program, which keeps the chain
// loaded.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

namespace {

std::vector<std::vector<uint8_t>> readPackets(const char* path)
{
    std::vector<std::vector<uint8_t>> packets;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return packets;
    constexpr uint32_t kLargest = 1u << 22;
    uint32_t length = 0;
    while (std::fread(&length, sizeof length, 1, f) == 1 && length > 0 && length <= kLargest) {
        std::vector<uint8_t> packet(length);
        if (std::fread(packet.data(), 1, length, f) != length)
            break;
        packets.push_back(std::move(packet));
    }
    std::fclose(f);
    return packets;
}

struct Shown {
    std::mutex lock;
    std::condition_variable changed;
    int pictures = 0;
};
Shown shown;

void countPicture(int, uintptr_t, int, int, PLAY_USER)
{
    std::lock_guard<std::mutex> guard(shown.lock);
    ++shown.pictures;
    shown.changed.notify_all();
}

template <class F>
bool find(void* library, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (fn == nullptr)
        std::printf("%s is not exported\n", name);
    return fn != nullptr;
}

// One load, play, release and unload; false, said on standard output, when
// a step failed.
bool cycle(int number, const char* libraryPath, const char* pluginPath, Window window,
           const std::vector<std::vector<uint8_t>>& packets)
{
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("cycle %d: dlopen: %s\n", number, dlerror());
        return false;
    }
    decltype(&PLAY_InitLib) initLib = nullptr;
    decltype(&PLAY_ReleaseLib) releaseLib = nullptr;
    decltype(&PLAY_InitPlayer2) initPlayer2 = nullptr;
    decltype(&PLAY_RegCBOnDraw) regCBOnDraw = nullptr;
    decltype(&PLAY_OpenStream) openStream = nullptr;
    decltype(&PLAY_PutDecStreamData) putData = nullptr;
    decltype(&PLAY_ReleasePlayer) releasePlayer = nullptr;
    if (!find(library, "PLAY_InitLib", initLib) || !find(library, "PLAY_ReleaseLib", releaseLib) ||
        !find(library, "PLAY_InitPlayer2", initPlayer2) || !find(library, "PLAY_RegCBOnDraw", regCBOnDraw) ||
        !find(library, "PLAY_OpenStream", openStream) || !find(library, "PLAY_PutDecStreamData", putData) ||
        !find(library, "PLAY_ReleasePlayer", releasePlayer))
        return false;
    {
        std::lock_guard<std::mutex> guard(shown.lock);
        shown.pictures = 0;
    }
    constexpr int kMjpegFormatCode = 0;  // the media header gives codec and size
    bool played = initLib(0) == 0 && initPlayer2(0, static_cast<PLAY_HWND>(window), 1) == 0 &&
                  regCBOnDraw(0, countPicture, 0) == 0 && openStream(0) == 0;
    for (size_t i = 0; played && i < packets.size(); ++i)
        played = putData(0, packets[i].data(), static_cast<int>(packets[i].size()), kMjpegFormatCode) == 0;
    if (played) {
        // A minute at most: a sanitized build on a loaded machine decodes
        // slowly.
        std::unique_lock<std::mutex> guard(shown.lock);
        played = shown.changed.wait_for(guard, std::chrono::seconds(60), [] { return shown.pictures >= 2; });
    }
    if (!played)
        std::printf("cycle %d: the port did not show two pictures\n", number);
    releasePlayer(0);
    releaseLib();
    void* plugin = nullptr;
    if (pluginPath != nullptr) {
        plugin = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
        if (plugin == nullptr) {
            std::printf("cycle %d: the plugin's dlopen: %s\n", number, dlerror());
            return false;
        }
    }
    dlclose(library);
    if (plugin != nullptr)
        dlclose(plugin);
    std::printf("cycle %d\n", number);
    return played;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const std::vector<std::vector<uint8_t>> packets = readPackets(argv[2]);
    const int cycles = std::atoi(argv[4]);
    const char* plugin = argc > 5 ? argv[5] : nullptr;
    Display* dpy = testsupport::openScreen(argv[3]);
    if (packets.size() < 3 || cycles <= 0 || dpy == nullptr)
        return 2;
    const Window window = testsupport::makeWindow(dpy, 0, 0, 352, 288);
    int done = 0;
    while (done < cycles && cycle(done + 1, argv[1], plugin, window, packets))
        ++done;
    std::printf("%d cycles\n", done);
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return done == cycles ? 0 : 1;
}
