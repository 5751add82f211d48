#pragma once
// A DirectSound-shaped sound layer: a sound object, secondary buffers that
// play looping from a play cursor, capture buffers with notification
// positions, and the events that capture sets. The sound itself comes from a
// backend: SDL2 audio by default, or the virtual backend of the tests.
//
// A secondary buffer is a ring of its own memory; while it plays, a device
// stream of the backend pulls from it at the play cursor (the stream is
// opened by Play and closed by Stop). A capture buffer's stream runs from
// Start to Stop. Lock hands out
// one or two parts of the ring (two when the region wraps); what is written
// into them reaches the ring at Unlock, under the buffer's lock, so the
// device thread never sees a half-written part.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ds {

enum : int {
    DS_OK = 0,
    DSERR_GENERIC = -1,
    DSERR_INVALIDPARAM = -2,
    DSERR_NODRIVER = -3,
    DSERR_INVALIDCALL = -4,
    DSERR_OUTOFMEMORY = -5,
};

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
// A buffer that plays only what was written ahead of its play cursor (see
// SoundBuffer::AddWritten): past the written end it plays silence, never
// the ring's older contents.
constexpr uint32_t DSBCAPS_PLAYWRITTENONLY = 0x1000000;
constexpr uint32_t DSBPLAY_LOOPING = 1;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 2;
constexpr uint32_t DSCBSTART_LOOPING = 1;
constexpr long DSBVOLUME_MIN = -10000;
constexpr long DSBVOLUME_MAX = 0;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

using Window = uintptr_t;

struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};

struct BufferDesc {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const WaveFormat* format;
};

// Auto- or manual-reset event; WaitForEvents waits for any of several.
class Event {
public:
    explicit Event(bool manualReset) : manual_(manualReset) {}
    void Set();
    void Reset();
    bool IsSet() const;

private:
    friend int WaitForEvents(Event* const* events, int count, long timeoutMs);
    bool manual_;
    bool signalled_ = false;
};
constexpr long kInfinite = -1;
// Index of the first signalled event (an auto-reset one is reset), or -1
// after timeoutMs (kInfinite waits without end).
int WaitForEvents(Event* const* events, int count, long timeoutMs);

// What a backend's device calls: the next bytes to play, or the bytes heard.
class RenderSource {
public:
    virtual ~RenderSource() = default;
    virtual void Render(uint8_t* out, uint32_t bytes) = 0;
};
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual void Deliver(const uint8_t* data, uint32_t bytes) = 0;
};

// One open device stream; closing it (destruction) waits for its callback.
class Stream {
public:
    virtual ~Stream() = default;
    // A paused stream keeps its device open and pulls nothing (the device
    // plays silence); resuming it starts the pulls again. Never called from
    // the stream's own callback.
    virtual void Pause(bool paused) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // True when the backend can play sound at all.
    virtual bool Available() = 0;
    // True when a device opens in the format (checked when a buffer is made).
    virtual bool CanOpen(const WaveFormat& format, bool capture) = 0;
    // A running device stream in the format that pulls from source; null
    // when no device can be opened.
    virtual std::unique_ptr<Stream> OpenOutput(const WaveFormat& format, RenderSource* source) = 0;
    virtual std::unique_ptr<Stream> OpenCapture(const WaveFormat& format, CaptureSink* sink) = 0;
};

// The backend in use: SDL2 unless a test installed another.
Backend& CurrentBackend();
Backend& SdlBackend();
class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    Backend* previous_;
};

class SoundBuffer : private RenderSource {
public:
    ~SoundBuffer() override;
    int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
             uint32_t flags);
    int Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    int Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    int Stop();
    int SetCurrentPosition(uint32_t position);
    int GetCurrentPosition(uint32_t* play, uint32_t* write);
    // Hundredths of a decibel, DSBVOLUME_MIN (silence) to DSBVOLUME_MAX.
    int SetVolume(long volume);
    int GetVolume(long* volume);
    int Restore();
    void Release();
    // With DSBCAPS_PLAYWRITTENONLY: the bytes after the play cursor that
    // hold written sound not yet played. The device plays them and then
    // silence until more are added; it never moves the play cursor past
    // their end. AddWritten extends them by bytes written after the last
    // of them (DSERR_INVALIDPARAM, nothing changed, when the ring cannot
    // hold that much ahead of the cursor; DSERR_INVALIDCALL without the
    // flag); SetCurrentPosition leaves none.
    int AddWritten(uint32_t bytes);
    uint32_t WrittenAhead();
    // Bytes the device has taken from the buffer while it played, in all;
    // WaitPlayed waits (at most timeoutMs) until that reaches bytes.
    uint64_t PlayedBytes();
    bool WaitPlayed(uint64_t bytes, long timeoutMs);

private:
    friend class DirectSound;
    SoundBuffer(const WaveFormat& format, uint32_t bytes, uint32_t flags);
    void Render(uint8_t* out, uint32_t bytes) override;
    void applyGain(uint8_t* data, uint32_t bytes) const;

    WaveFormat format_;
    uint32_t flags_;
    std::mutex lock_;
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> staging_;
    uint32_t lockedOffset_ = 0;
    bool locked_ = false;
    uint32_t play_ = 0;
    uint32_t ahead_ = 0;  // written bytes after play_ (DSBCAPS_PLAYWRITTENONLY)
    uint64_t played_ = 0;
    std::condition_variable playedChanged_;
    bool playing_ = false;
    bool looping_ = false;
    long volume_ = 0;
    double gain_ = 1.0;
    // The device stream, opened by the first Play and kept (paused while
    // stopped) until the buffer goes: a stop and a new start cost no device
    // open. Guarded by streamLock_, which the device callback never takes.
    std::mutex streamLock_;
    std::unique_ptr<Stream> stream_;
};

class DirectSound {
public:
    int SetCooperativeLevel(Window window, uint32_t level);
    int CreateSoundBuffer(const BufferDesc* desc, SoundBuffer** buffer);
    void Release();

private:
    friend int DirectSoundCreate(const void* device, DirectSound** out);
    DirectSound() = default;
};

// Creates the sound object for the default device (device must be null).
int DirectSoundCreate(const void* device, DirectSound** out);

// Owning pointers of the layer's objects: deleting one calls its Release.
struct Releaser {
    template <class T>
    void operator()(T* object) const
    {
        if (object != nullptr)
            object->Release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser>;

struct NotifyPosition {
    uint32_t offset;
    Event* event;
};

struct CaptureBufferDesc {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const WaveFormat* format;
};

class CaptureBuffer : private CaptureSink {
public:
    ~CaptureBuffer() override;
    int Start(uint32_t flags);
    int Stop();
    // capture: where the device writes next; read: the end of the bytes that
    // may be read.
    int GetCurrentPosition(uint32_t* capture, uint32_t* read);
    int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
             uint32_t flags);
    int Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    // Each event is set when the capture position passes its offset.
    int SetNotificationPositions(uint32_t count, const NotifyPosition* positions);
    void Release();

private:
    friend class DirectSoundCapture;
    CaptureBuffer(const WaveFormat& format, uint32_t bytes);
    void Deliver(const uint8_t* data, uint32_t bytes) override;

    WaveFormat format_;
    std::mutex lock_;
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> staging_;
    uint32_t capture_ = 0;
    bool capturing_ = false;
    std::vector<NotifyPosition> notify_;
    std::unique_ptr<Stream> stream_;
};

class DirectSoundCapture {
public:
    int CreateCaptureBuffer(const CaptureBufferDesc* desc, CaptureBuffer** buffer);
    void Release();

private:
    friend int DirectSoundCaptureCreate(const void* device, DirectSoundCapture** out);
    DirectSoundCapture() = default;
};

int DirectSoundCaptureCreate(const void* device, DirectSoundCapture** out);

}  // namespace ds
