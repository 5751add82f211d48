#pragma once

// Shared helpers of the player tests: a memory desktop instead of a screen,
// settings folders of the test's own, and packet builders.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/directdraw/DirectDraw.h"
#include "player/Library.h"
#include "player/PlayClock.h"
#include "player/Vidplay.h"
#include "tests/support/TemporaryFolder.h"

namespace playertest {

// The settings folders of the tests on a memory desktop, one for the
// program: the library writes its settings file whenever it makes a player
// or a decoder, also on its own threads up to its end at the program's exit.
inline testsupport::ProgramFolder settingsFolder{"vidplay_test_"};

// Points the library's settings folders into settingsFolder; false when it
// could not be made (the library's own folders serve then).
inline bool pointSettingsFolders()
{
    const std::string& folder = settingsFolder.path();
    if (folder.empty())
        return false;
    setenv("VIDPLAY_CONFIG_DIR", (folder + "/config").c_str(), 1);
    setenv("VIDPLAY_CACHE_DIR", (folder + "/cache").c_str(), 1);
    return true;
}

// Points the settings folders at the program's temporary folder and puts
// the display layer on a memory desktop of `depth` bits.
inline void useMemoryDesktop(int depth = 32, bool declineYuy2 = false, bool videoMemory = true)
{
    [[maybe_unused]] static const bool pointed = pointSettingsFolders();
    ddraw::LayerSettings s;
    s.memoryBackend = true;
    s.desktopDepth = depth;
    s.declineYuy2 = declineYuy2;
    s.videoMemory = videoMemory;
    ddraw::SetLayerSettings(s);
}

// A clock whose time stands still: a timed wait lasts until its condition
// holds (at most 10 s of real time, so a fault cannot hang the test). Player
// threads park in their first wait, and a test that has seen them parked
// knows the queues are its own.
class FrozenClock : public vidplay::PlayClock {
public:
    uint64_t nowMs() override { return 1000; }
    void sleepMs(uint64_t) override {}
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t,
                   const std::function<bool()>& pred) override
    {
        Count(+1);
        bool met = cv.wait_for(lock, std::chrono::seconds(10), pred);
        Count(-1);
        return met;
    }
    // Waits (at most 5 s) until `count` waits are parked.
    bool WaitForParked(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return parked_ >= count; });
    }
    int Parked()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return parked_;
    }

private:
    void Count(int step)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            parked_ += step;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int parked_ = 0;
};

// The top-left width x height pixels of the 32-bit memory desktop, where a
// test's window sits, as RGB32 at width * 4; zeros when the desktop is of
// another depth or smaller.
inline std::vector<uint8_t> windowPixels(int width, int height)
{
    ddraw::DesktopImage desktop = ddraw::MemoryReadDesktop();
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    if (desktop.bytesPerPixel != 4 || desktop.width < width || desktop.height < height)
        return out;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * width * 4,
                    desktop.pixels.data() + static_cast<size_t>(y) * desktop.pitch,
                    static_cast<size_t>(width) * 4);
    return out;
}

// Leaves the library as a test found it: no port, and the library
// released as often as it was initialised.
inline void releaseEverything()
{
    vidplay::Library& lib = vidplay::library();
    while (lib.initCount > 0)
        PLAY_ReleaseLib();
    while (lib.initCount < 0)
        PLAY_InitLib(0);
    for (int port = 0; port < vidplay::kPorts; ++port)
        PLAY_ReleasePlayer(port);
}

inline void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLe16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A packet of `type` with `payload` bytes (filled with a pattern that holds
// no zero byte, so that no start code hides in it).
inline std::vector<uint8_t> packet(uint8_t type, uint32_t payload, uint32_t timeStamp = 0,
                                   uint8_t fill = 0x55)
{
    std::vector<uint8_t> p(12 + payload, fill);
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = type;
    putLe32(p, 4, payload);
    putLe32(p, 8, timeStamp);
    return p;
}

// A packet whose payload starts with the media header.
inline std::vector<uint8_t> packetWithHeader(uint8_t type, uint16_t codecType, uint32_t extraPayload = 8)
{
    std::vector<uint8_t> p = packet(type, 32 + extraPayload);
    putLe32(p, 12, 0x06070809);
    putLe16(p, 16, 17);
    putLe16(p, 18, 32);
    putLe16(p, 20, codecType);
    putLe32(p, 36, 1234);
    putLe32(p, 40, 0x0A0B0C0D);
    return p;
}

}  // namespace playertest
