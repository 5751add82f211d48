// The SDL2 audio backend: one SDL device per played buffer (kept open, and
// paused while the buffer is stopped) or running capture, each pulling from (or pushing into) its buffer on
// SDL's audio thread. SDL_AUDIODRIVER picks the driver ("dummy" and "disk" serve machines without a sound
// card).
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <new>

#include "platform/directsound/DirectSound.h"

namespace ds {
namespace {

std::mutex g_sdlLock;  // SDL's subsystem start and stop are not thread-safe

// SDL keeps per-thread data (its error text) for every thread that calls
// it and frees it only for threads it made itself: a player's audio thread
// lets go of it when it ends.
struct ThreadData {
    ~ThreadData() { SDL_TLSCleanup(); }
};

bool startAudio()
{
    thread_local ThreadData threadData;
    (void)threadData;
    std::lock_guard<std::mutex> lock(g_sdlLock);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void stopAudio()
{
    std::lock_guard<std::mutex> lock(g_sdlLock);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void renderCallback(void* user, Uint8* stream, int len)
{
    static_cast<RenderSource*>(user)->Render(stream, static_cast<uint32_t>(len));
}

void captureCallback(void* user, Uint8* stream, int len)
{
    static_cast<CaptureSink*>(user)->Deliver(stream, static_cast<uint32_t>(len));
}

class SdlStream : public Stream {
public:
    explicit SdlStream(SDL_AudioDeviceID device) : device_(device) {}
    ~SdlStream() override
    {
        SDL_CloseAudioDevice(device_);
        stopAudio();
    }
    // SDL takes the device's lock: a running callback ends first.
    void Pause(bool paused) override { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

private:
    SDL_AudioDeviceID device_;
};

std::unique_ptr<Stream> open(const WaveFormat& format, bool capture, void* user, bool start)
{
    if (!startAudio())
        return nullptr;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    // About 20 ms a callback, a power of two.
    Uint16 samples = 64;
    while (samples < format.samplesPerSec / 50 && samples < 4096)
        samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = capture ? captureCallback : renderCallback;
    want.userdata = user;
    // No changes allowed: SDL converts to whatever the device takes.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, nullptr, 0);
    if (device == 0) {
        stopAudio();
        return nullptr;
    }
    if (start)
        SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlStream>(device);
}

struct SilentProbe : RenderSource, CaptureSink {
    void Render(uint8_t* out, uint32_t bytes) override { std::memset(out, 0, bytes); }
    void Deliver(const uint8_t*, uint32_t) override {}
};

class Sdl : public Backend {
public:
    bool Available() override
    {
        if (!startAudio())
            return false;
        stopAudio();
        return true;
    }
    bool CanOpen(const WaveFormat& format, bool capture) override
    {
        // Opened without starting and closed again at once. Never destroyed,
        // as the backend below.
        alignas(SilentProbe) static unsigned char storage[sizeof(SilentProbe)];
        static SilentProbe* const kept = new (storage) SilentProbe;
        SilentProbe& probe = *kept;
        void* user = capture ? static_cast<void*>(static_cast<CaptureSink*>(&probe))
                             : static_cast<void*>(static_cast<RenderSource*>(&probe));
        return open(format, capture, user, false) != nullptr;
    }
    std::unique_ptr<Stream> OpenOutput(const WaveFormat& format, RenderSource* source) override
    {
        return open(format, false, source, true);
    }
    std::unique_ptr<Stream> OpenCapture(const WaveFormat& format, CaptureSink* sink) override
    {
        return open(format, true, sink, true);
    }
};

}  // namespace

Backend& SdlBackend()
{
    // Never destroyed: a destructor registered at the first use would run at
    // the process's exit before the end of the library that uses it, while
    // its threads may still open sound through it. In the library's own
    // storage, so that an unload leaves nothing of it behind.
    alignas(Sdl) static unsigned char storage[sizeof(Sdl)];
    static Sdl* const backend = new (storage) Sdl;
    return *backend;
}

}  // namespace ds
