/*
 * Plays and records PCM sound through byte rings that a backend's device thread drains or fills. A
 * sound or capture object makes a buffer once the backend has accepted its format; Lock then
 * copies a region into a staging block and, for playback, Unlock copies it back. Play or Start
 * opens a device stream whose callback enters Render or Deliver, which move the cursor under the
 * buffer's lock_. Since those callbacks need lock_, streams are opened, paused and closed without
 * holding it. Deliver also sets the events that wake threads in WaitForEvents.
 */
#include "platform/directsound/DirectSound.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <new>

namespace ds {
namespace {

// One lock and one condition for all events: a waiter may wait for several.
std::mutex g_eventLock;
std::condition_variable g_eventChanged;

std::mutex g_backendLock;
// Null selects the SDL backend. The pointer is borrowed, so an installed backend must outlive its
// use here.
Backend* g_backend = nullptr;

bool validFormat(const WaveFormat* f)
{
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs blockAlign 4
    // and avgBytesPerSec 176400. This also keeps blockAlign above zero, which SetCurrentPosition
    // divides by.
    return f != nullptr && f->formatTag == WAVE_FORMAT_PCM && f->channels >= 1 && f->channels <= 8 &&
           (f->bitsPerSample == 8 || f->bitsPerSample == 16) && f->samplesPerSec >= 100 &&
           f->samplesPerSec <= 192000 && f->blockAlign == f->channels * f->bitsPerSample / 8 &&
           f->avgBytesPerSec == f->samplesPerSec * f->blockAlign;
}

// Splits a region of a ring into the part up to the end and the part from 0.
void splitRegion(uint32_t offset, uint32_t bytes, uint32_t size, uint32_t* first, uint32_t* second)
{
    *first = bytes <= size - offset ? bytes : size - offset;
    *second = bytes - *first;
}

// Copies a region of the ring into staging and hands out pointers into that copy. With a ring of
// 1000 bytes, offset 900 and 300 bytes, part one is 100 bytes and part two the 200 bytes that wrap
// to the start. The caller must hold the buffer's lock.
int lockRegion(std::vector<uint8_t>& staging, const std::vector<uint8_t>& ring, uint32_t offset,
               uint32_t bytes, uint32_t flags, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
               uint32_t* lockedOffset)
{
    uint32_t size = static_cast<uint32_t>(ring.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // Rejecting an offset at or past the end keeps size - offset from wrapping below zero in
    // splitRegion. Nothing has been changed yet when this fails.
    if (part1 == nullptr || bytes1 == nullptr || offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    uint32_t first = 0, second = 0;
    splitRegion(offset, bytes, size, &first, &second);
    staging.resize(bytes);
    // Staging starts with the ring's present contents, so bytes the caller leaves alone go back
    // unchanged.
    std::memcpy(staging.data(), ring.data() + offset, first);
    if (second > 0)
        std::memcpy(staging.data() + first, ring.data(), second);
    *part1 = staging.data();
    *bytes1 = first;
    if (part2 != nullptr)
        *part2 = second > 0 ? staging.data() + first : nullptr;
    // A caller that passes no part2 is told of no second part, even if the region wraps; it then
    // sees only the bytes up to the ring's end.
    if (bytes2 != nullptr)
        *bytes2 = part2 != nullptr ? second : 0;
    *lockedOffset = offset;
    return DS_OK;
}

void unlockRegion(const std::vector<uint8_t>& staging, std::vector<uint8_t>& ring, uint32_t offset,
                  uint32_t bytes1, uint32_t bytes2)
{
    uint32_t size = static_cast<uint32_t>(ring.size());
    // The byte counts come back from the caller, so they are cut to what fits in the ring and to
    // what staging holds before anything is copied.
    uint32_t first = bytes1 <= size - offset ? bytes1 : size - offset;
    if (first > staging.size())
        first = static_cast<uint32_t>(staging.size());
    std::memcpy(ring.data() + offset, staging.data(), first);
    uint32_t second = bytes2;
    if (second > staging.size() - first)
        second = static_cast<uint32_t>(staging.size() - first);
    if (second > size)
        second = size;
    if (second > 0)
        std::memcpy(ring.data(), staging.data() + first, second);
}

}  // namespace

void Event::Set()
{
    std::lock_guard<std::mutex> lock(g_eventLock);
    // This is a flag, not a counter: setting an event twice before anyone waits releases an
    // auto-reset waiter once.
    signalled_ = true;
    g_eventChanged.notify_all();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(g_eventLock);
    signalled_ = false;
}

// Only looks: an auto-reset event stays signalled, unlike after a successful wait.
bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(g_eventLock);
    return signalled_;
}

int WaitForEvents(Event* const* events, int count, long timeoutMs)
{
    // The same lock covers the scan and the start of the wait, so a Set cannot slip in between
    // them unnoticed.
    std::unique_lock<std::mutex> lock(g_eventLock);
    // The deadline is fixed once, so wakeups for other events do not lengthen the wait. Negative
    // timeouts count as zero here; kInfinite does not use the deadline.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The lowest index wins when several events are signalled; the others stay set for a later
        // call. Null entries are skipped.
        for (int i = 0; i < count; ++i) {
            if (events[i] == nullptr || !events[i]->signalled_)
                continue;
            // Consumed under the lock, so one Set of an auto-reset event satisfies a single
            // waiter.
            if (!events[i]->manual_)
                events[i]->signalled_ = false;
            return i;
        }
        if (timeoutMs == kInfinite) {
            g_eventChanged.wait(lock);
        } else if (g_eventChanged.wait_until(lock, deadline) == std::cv_status::timeout) {
            return -1;
        }
    }
}

Backend& CurrentBackend()
{
    // The lock protects the choice of backend, not the calls made on it afterwards.
    std::lock_guard<std::mutex> lock(g_backendLock);
    return g_backend != nullptr ? *g_backend : SdlBackend();
}

// Remembers the backend it replaces, so scopes can nest; they must end in reverse order for the
// right one to come back.
ScopedBackend::ScopedBackend(Backend& backend)
{
    std::lock_guard<std::mutex> lock(g_backendLock);
    previous_ = g_backend;
    g_backend = &backend;
}

ScopedBackend::~ScopedBackend()
{
    std::lock_guard<std::mutex> lock(g_backendLock);
    g_backend = previous_;
}

// ---- secondary buffer ----

SoundBuffer::SoundBuffer(const WaveFormat& format, uint32_t bytes, uint32_t flags)
    : format_(format), flags_(flags), ring_(bytes, format.bitsPerSample == 8 ? 0x80 : 0)
{
}

SoundBuffer::~SoundBuffer()
{
    std::unique_ptr<Stream> stream;
    {
        // The stream is closed in the destructor's body, while the ring and lock_ still exist for
        // a last callback.
        std::lock_guard<std::mutex> streamLock(streamLock_);
        stream = std::move(stream_);
    }
    // Closing waits for the device's callback, which takes lock_.
    stream.reset();
}

void SoundBuffer::Release()
{
    delete this;
}

// One region may be locked at a time, because a second Lock would resize staging_ under the
// pointers already given out. A failed Lock leaves the buffer unlocked.
int SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                      uint32_t* bytes2, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (locked_)
        return DSERR_INVALIDCALL;
    int r = lockRegion(staging_, ring_, offset, bytes, flags, part1, bytes1, part2, bytes2, &lockedOffset_);
    if (r == DS_OK)
        locked_ = true;
    return r;
}

int SoundBuffer::Unlock(void* part1, uint32_t bytes1, void*, uint32_t bytes2)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The region is recognised by the pointer that Lock returned; its offset comes from
    // lockedOffset_. A refused call keeps the region locked.
    if (!locked_ || part1 != staging_.data())
        return DSERR_INVALIDPARAM;
    unlockRegion(staging_, ring_, lockedOffset_, bytes1, bytes2);
    locked_ = false;
    return DS_OK;
}

// Starts at the present cursor, so Play after Stop resumes. On a buffer that is already playing it
// changes only the looping mode.
int SoundBuffer::Play(uint32_t, uint32_t, uint32_t flags)
{
    std::lock_guard<std::mutex> streamLock(streamLock_);
    {
        std::lock_guard<std::mutex> lock(lock_);
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        if (playing_)
            return DS_OK;
        // Set before the stream runs, since Render gives out silence while playing_ is false.
        playing_ = true;
    }
    if (stream_) {
        stream_->Pause(false);
        return DS_OK;
    }
    // The callback takes lock_: the device is opened without it.
    std::unique_ptr<Stream> stream = CurrentBackend().OpenOutput(format_, this);
    if (!stream) {
        // Undone so that a later Play tries the device again instead of returning early as already
        // playing.
        std::lock_guard<std::mutex> lock(lock_);
        playing_ = false;
        return DSERR_NODRIVER;
    }
    stream_ = std::move(stream);
    return DS_OK;
}

int SoundBuffer::Stop()
{
    // Held across both steps, so a concurrent Play cannot come between clearing playing_ and
    // pausing the stream. The cursor stays where it is.
    std::lock_guard<std::mutex> streamLock(streamLock_);
    {
        std::lock_guard<std::mutex> lock(lock_);
        playing_ = false;
    }
    // Pausing waits for a running callback, which takes lock_.
    if (stream_)
        stream_->Pause(true);
    return DS_OK;
}

int SoundBuffer::SetCurrentPosition(uint32_t position)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (position >= ring_.size())
        return DSERR_INVALIDPARAM;
    // Rounded down to a whole frame, or channels and sample bytes would be read out of step: with
    // blockAlign 4, position 1003 becomes 1000.
    play_ = position - position % format_.blockAlign;
    // The written count was measured from the old cursor, so the caller must announce its data
    // again with AddWritten.
    ahead_ = 0;
    return DS_OK;
}

int SoundBuffer::AddWritten(uint32_t bytes)
{
    if (!(flags_ & DSBCAPS_PLAYWRITTENONLY))
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(lock_);
    // ahead_ never exceeds the ring size, so the subtraction cannot wrap. With a ring of 8000 and
    // 6000 ahead, 2000 more is accepted and 2001 refused.
    if (bytes > ring_.size() - ahead_)
        return DSERR_INVALIDPARAM;
    ahead_ += bytes;
    return DS_OK;
}

uint32_t SoundBuffer::WrittenAhead()
{
    std::lock_guard<std::mutex> lock(lock_);
    return ahead_;
}

// Both cursors are the same: Render copies bytes out before it moves play_, so the device no
// longer needs anything behind it.
int SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (play != nullptr)
        *play = play_;
    if (write != nullptr)
        *write = play_;
    return DS_OK;
}

int SoundBuffer::SetVolume(long volume)
{
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return DSERR_INVALIDCALL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(lock_);
    volume_ = volume;
    // Volume is in hundredths of a decibel and the gain is an amplitude factor, hence the 2000:
    // -2000 gives 0.1. The minimum is made exactly zero, as the formula would leave 0.00001.
    gain_ = volume == DSBVOLUME_MIN ? 0.0 : std::pow(10.0, static_cast<double>(volume) / 2000.0);
    return DS_OK;
}

int SoundBuffer::GetVolume(long* volume)
{
    if (volume == nullptr)
        return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(lock_);
    *volume = volume_;
    return DS_OK;
}

int SoundBuffer::Restore()
{
    return DS_OK;
}

// A running total that stopping, looping and repositioning do not reset, so a caller can wait for
// an absolute count.
uint64_t SoundBuffer::PlayedBytes()
{
    std::lock_guard<std::mutex> lock(lock_);
    return played_;
}

bool SoundBuffer::WaitPlayed(uint64_t bytes, long timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    return playedChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return played_ >= bytes; });
}

void SoundBuffer::applyGain(uint8_t* data, uint32_t bytes) const
{
    if (gain_ == 1.0)
        return;
    if (format_.bitsPerSample == 8) {
        // Unsigned 8-bit samples rest at 128, so the distance from there is scaled: at gain 0.5,
        // 200 becomes 128 + 36 = 164.
        for (uint32_t i = 0; i < bytes; ++i)
            data[i] = static_cast<uint8_t>(128 + std::lround((data[i] - 128) * gain_));
        return;
    }
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        // Samples are put together and split byte by byte, low byte first, which works on any host
        // byte order and alignment. The gain is at most 1, so the result fits 16 bits.
        auto s = static_cast<int16_t>(data[i] | data[i + 1] << 8);
        auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * gain_)));
        data[i] = static_cast<uint8_t>(v);
        data[i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// Runs on the device thread and always fills the whole block, from the ring as far as it may and
// with silence after that. With a ring of 1000, play_ at 900 and 300 bytes wanted, a looping
// buffer gives 100 bytes and then 200 from the start.
void SoundBuffer::Render(uint8_t* out, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(lock_);
    uint8_t silence = format_.bitsPerSample == 8 ? 0x80 : 0;
    uint32_t size = static_cast<uint32_t>(ring_.size());
    const bool writtenOnly = (flags_ & DSBCAPS_PLAYWRITTENONLY) != 0;
    uint32_t done = 0;
    while (done < bytes && playing_) {
        uint32_t n = bytes - done;
        if (n > size - play_)
            n = size - play_;
        // The read side stops at the written end: what lies past it was
        // played before or is not written yet.
        if (writtenOnly && n > ahead_)
            n = ahead_;
        // Reached when the written bytes run out; without it the loop would spin. playing_ stays
        // true, so sound goes on after the next AddWritten.
        if (n == 0)
            break;
        std::memcpy(out + done, ring_.data() + play_, n);
        done += n;
        play_ += n;
        if (writtenOnly)
            ahead_ -= n;
        if (play_ < size)
            continue;
        play_ = 0;
        // A buffer played once stops at its end.
        if (!looping_)
            playing_ = false;
    }
    // Scales the output and not the ring, so a looped buffer is not attenuated again on each pass.
    // The silence added below is left out.
    applyGain(out, done);
    // Only bytes from the ring count, not the silence that fills up the block.
    played_ += done;
    if (done > 0)
        playedChanged_.notify_all();
    if (done < bytes)
        std::memset(out + done, silence, bytes - done);
}

// ---- sound object ----

int DirectSoundCreate(const void* device, DirectSound** out)
{
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (device != nullptr)
        return DSERR_NODRIVER;
    if (!CurrentBackend().Available())
        return DSERR_NODRIVER;
    *out = new (std::nothrow) DirectSound;
    return *out != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

int DirectSound::SetCooperativeLevel(Window window, uint32_t level)
{
    // Checks its arguments and keeps nothing.
    return window != 0 && level == DSSCL_NORMAL ? DS_OK : DSERR_INVALIDPARAM;
}

int DirectSound::CreateSoundBuffer(const BufferDesc* desc, SoundBuffer** buffer)
{
    if (buffer == nullptr)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc == nullptr || desc->size != sizeof(BufferDesc) || !validFormat(desc->format))
        return DSERR_INVALIDPARAM;
    // The upper bound keeps cursor sums well inside 32 bits.
    if (desc->bufferBytes < 4 || desc->bufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    // Asked here so that an unusable format fails at creation and not at the first Play.
    if (!CurrentBackend().CanOpen(*desc->format, false))
        return DSERR_NODRIVER;
    *buffer = new (std::nothrow) SoundBuffer(*desc->format, desc->bufferBytes, desc->flags);
    return *buffer != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

void DirectSound::Release()
{
    delete this;
}

// ---- capture ----

int DirectSoundCaptureCreate(const void* device, DirectSoundCapture** out)
{
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (device != nullptr || !CurrentBackend().Available())
        return DSERR_NODRIVER;
    // Probes capture with 16-bit mono at 8000 samples a second: 2 bytes a frame, 16000 bytes a
    // second.
    WaveFormat voice{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    if (!CurrentBackend().CanOpen(voice, true))
        return DSERR_NODRIVER;
    *out = new (std::nothrow) DirectSoundCapture;
    return *out != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

int DirectSoundCapture::CreateCaptureBuffer(const CaptureBufferDesc* desc, CaptureBuffer** buffer)
{
    if (buffer == nullptr)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc == nullptr || desc->size != sizeof(CaptureBufferDesc) || !validFormat(desc->format))
        return DSERR_INVALIDPARAM;
    if (desc->bufferBytes < 4 || desc->bufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    if (!CurrentBackend().CanOpen(*desc->format, true))
        return DSERR_NODRIVER;
    *buffer = new (std::nothrow) CaptureBuffer(*desc->format, desc->bufferBytes);
    return *buffer != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

void DirectSoundCapture::Release()
{
    delete this;
}

CaptureBuffer::CaptureBuffer(const WaveFormat& format, uint32_t bytes) : format_(format), ring_(bytes, 0) {}

CaptureBuffer::~CaptureBuffer()
{
    // Closes the stream while the members that Deliver uses still exist.
    Stop();
}

void CaptureBuffer::Release()
{
    delete this;
}

// capture_ is not reset, so recording goes on from where it last stopped.
int CaptureBuffer::Start(uint32_t)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (capturing_)
            return DS_OK;
        // Set before opening, because Deliver drops data while this is false and the device may
        // call at once.
        capturing_ = true;
    }
    std::unique_ptr<Stream> stream = CurrentBackend().OpenCapture(format_, this);
    std::unique_lock<std::mutex> lock(lock_);
    if (!stream) {
        capturing_ = false;
        return DSERR_NODRIVER;
    }
    // A Stop, or a Stop and another Start, may have run while the device was opening. The new
    // stream is then dropped, with lock_ released first because closing it waits for Deliver.
    if (stream_ || !capturing_) {
        lock.unlock();
        return DS_OK;
    }
    stream_ = std::move(stream);
    return DS_OK;
}

int CaptureBuffer::Stop()
{
    std::unique_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock(lock_);
        capturing_ = false;
        // Taken out under the lock but closed after it, as a running Deliver may be waiting for
        // lock_.
        stream = std::move(stream_);
    }
    stream.reset();
    return DS_OK;
}

int CaptureBuffer::GetCurrentPosition(uint32_t* capture, uint32_t* read)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (capture != nullptr)
        *capture = capture_;
    if (read != nullptr)
        *read = capture_;
    return DS_OK;
}

// Gives out a snapshot, so the device can go on writing to the ring meanwhile. The pointers hold
// until the next Lock, which reuses staging_.
int CaptureBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(lock_);
    uint32_t ignored = 0;
    return lockRegion(staging_, ring_, offset, bytes, flags, part1, bytes1, part2, bytes2, &ignored);
}

int CaptureBuffer::Unlock(void*, uint32_t, void*, uint32_t)
{
    // Captured data is only read, so nothing is copied back to the ring.
    return DS_OK;
}

int CaptureBuffer::SetNotificationPositions(uint32_t count, const NotifyPosition* positions)
{
    if (count > 0 && positions == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(lock_);
    if (capturing_)
        return DSERR_INVALIDCALL;
    // The whole list is checked before it is stored, so a refused call keeps the old positions. A
    // count of zero clears them.
    for (uint32_t i = 0; i < count; ++i) {
        if (positions[i].offset >= ring_.size() || positions[i].event == nullptr)
            return DSERR_INVALIDPARAM;
    }
    notify_.assign(positions, positions + count);
    return DS_OK;
}

// Writes round the ring whether or not older data was read. With a ring of 1000, capture_ at 900
// and 300 bytes, it fills 900 to 999 and then 0 to 199, so an event at 199 fires and one at 200
// does not.
void CaptureBuffer::Deliver(const uint8_t* data, uint32_t bytes)
{
    std::vector<Event*> toSet;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!capturing_)
            return;
        uint32_t size = static_cast<uint32_t>(ring_.size());
        while (bytes > 0) {
            uint32_t n = bytes < size - capture_ ? bytes : size - capture_;
            std::memcpy(ring_.data() + capture_, data, n);
            // An event fires when the byte at its offset has been written.
            for (const NotifyPosition& p : notify_) {
                if (p.offset >= capture_ && p.offset < capture_ + n)
                    toSet.push_back(p.event);
            }
            capture_ = (capture_ + n) % size;
            data += n;
            bytes -= n;
        }
    }
    // Set after lock_ is released, so a woken thread can lock the buffer at once. The events are
    // not owned and must outlive the capture.
    for (Event* e : toSet)
        e->Set();
}

}  // namespace ds
