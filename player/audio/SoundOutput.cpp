/*
 * Feeds PCM into a looping DirectSound buffer and tracks where the next write goes and whether the
 * device runs. Write copies through ringWriteLocked and copyAt, and starts playback once enough is
 * waiting; FinishOrStop drains the rest when the feed ends. Open and SetFormat build the buffer
 * through openLocked, and a change of format discards the old one with what it held. Public
 * methods take lock_, which is not recursive, so the private helpers expect it held and must not
 * call a public method.
 */
#include "player/audio/SoundOutput.h"

#include <cstring>

namespace vidplay {

SoundOutput::~SoundOutput()
{
    Close();
}

// The listed sizes wait for six writes: 640 bytes start at 3840, which is 240 ms at 8000 Hz mono.
// Other sizes start at 5120 bytes, so a single larger write starts at once.
uint32_t SoundOutput::StartThreshold(uint32_t len)
{
    switch (len) {
    case 640: return 3840;
    case 1280: return 7680;
    case 2560: return 15360;
    case 3840: return 23040;
    default: return 5120;
    }
}

bool SoundOutput::Open(ds::Window window)
{
    std::lock_guard<std::mutex> lock(lock_);
    return openLocked(window);
}

bool SoundOutput::openLocked(ds::Window window)
{
    if (window == 0)
        return false;
    // Stored before the device is tried and kept by closeLocked, so that a later SetFormat can
    // open again with it even after a failure.
    window_ = window;
    closeLocked();
    ds::WaveFormat format{};
    format.formatTag = ds::WAVE_FORMAT_PCM;
    format.channels = channels_;
    format.samplesPerSec = rate_;
    format.bitsPerSample = bits_;
    format.blockAlign = static_cast<uint16_t>(channels_ * bits_ / 8);
    format.avgBytesPerSec = rate_ * format.blockAlign;
    ds::BufferDesc desc{};
    desc.size = sizeof(desc);
    desc.flags = ds::DSBCAPS_GETCURRENTPOSITION2 | ds::DSBCAPS_GLOBALFOCUS | ds::DSBCAPS_CTRLVOLUME |
                 ds::DSBCAPS_PLAYWRITTENONLY;
    // Four seconds: 64000 bytes for the default 8000 Hz, 16-bit mono.
    desc.bufferBytes = 4 * format.avgBytesPerSec;
    desc.format = &format;
    ds::DirectSound* sound = nullptr;
    int created = ds::DirectSoundCreate(nullptr, &sound);
    // Owned before the result is checked, so that closeLocked releases whatever was created on
    // each failure path.
    sound_.reset(sound);
    ds::SoundBuffer* buffer = nullptr;
    if (created != ds::DS_OK || sound_->SetCooperativeLevel(window, ds::DSSCL_NORMAL) != ds::DS_OK ||
        sound_->CreateSoundBuffer(&desc, &buffer) != ds::DS_OK) {
        closeLocked();
        return false;
    }
    buffer_.reset(buffer);
    bufferSize_ = desc.bufferBytes;
    avgBytesPerSec_ = format.avgBytesPerSec;
    openRate_ = rate_;
    blockAlign_ = format.blockAlign;
    clearLocked();
    return true;
}

bool SoundOutput::SetFormat(int channels, int bitsPerSample, int sampleRate)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (channels == channels_ && bitsPerSample == bits_ && static_cast<uint32_t>(sampleRate) == rate_)
        return false;
    // The format is stored before opening. With no window yet the answer is false, but a later
    // Open uses these values.
    channels_ = static_cast<uint16_t>(channels);
    bits_ = static_cast<uint16_t>(bitsPerSample);
    rate_ = static_cast<uint32_t>(sampleRate);
    return openLocked(window_);
}

void SoundOutput::Close()
{
    std::lock_guard<std::mutex> lock(lock_);
    closeLocked();
}

void SoundOutput::closeLocked()
{
    stopLocked();
    // The buffer goes before the DirectSound object that created it.
    buffer_.reset();
    sound_.reset();
    bufferSize_ = 0;
}

void SoundOutput::Clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    clearLocked();
}

void SoundOutput::clearLocked()
{
    if (buffer_ == nullptr)
        return;
    buffer_->Stop();
    playing_ = false;
    writePos_ = 0;
    buffer_->SetCurrentPosition(0);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // With the entire-buffer flag the offset and length are ignored. Zeroing keeps old sound from
    // being heard when the ring starts anew.
    if (buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, ds::DSBLOCK_ENTIREBUFFER) != ds::DS_OK)
        return;
    std::memset(p1, 0, n1);
    if (p2 != nullptr)
        std::memset(p2, 0, n2);
    buffer_->Unlock(p1, n1, p2, n2);
}

void SoundOutput::Stop()
{
    std::lock_guard<std::mutex> lock(lock_);
    stopLocked();
}

void SoundOutput::stopLocked()
{
    // Also what a gathering output holds is let go.
    clearLocked();
    // Set again because clearLocked returns early when there is no buffer.
    playing_ = false;
    writePos_ = 0;
}

// Copies len bytes into the ring at offset when the lock grants them in one
// part; false (the piece dropped) otherwise.
bool SoundOutput::copyAt(uint32_t offset, const uint8_t* data, uint32_t len)
{
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (buffer_->Lock(offset, len, &p1, &n1, &p2, &n2, 0) != ds::DS_OK)
        return false;
    if (n1 < len) {
        // Unlocking with zero bytes tells the device that nothing was written.
        buffer_->Unlock(p1, 0, p2, 0);
        return false;
    }
    std::memcpy(p1, data, len);
    buffer_->Unlock(p1, len, p2, 0);
    return true;
}

// Writes after the last written byte, round the ring, and hands the bytes
// to the device; false (nothing written) when the unplayed sound leaves
// too little room: it is never written over.
bool SoundOutput::ringWriteLocked(const uint8_t* data, uint32_t len)
{
    if (len > bufferSize_ - buffer_->WrittenAhead())
        return false;
    // writePos_ may equal bufferSize_ after a write that ended exactly at the end; that means
    // offset 0. In a ring of 64000 with writePos_ 63800, 640 bytes go as 200 at the end and 440 at
    // the start, leaving writePos_ at 440. Splitting here means that copyAt is never asked for a
    // range that wraps.
    const uint32_t at = writePos_ == bufferSize_ ? 0 : writePos_;
    const uint32_t first = len <= bufferSize_ - at ? len : bufferSize_ - at;
    copyAt(at, data, first);
    if (first < len)
        copyAt(0, data + first, len - first);
    writePos_ = first < len ? len - first : at + first;
    buffer_->AddWritten(len);
    return true;
}

bool SoundOutput::startLocked()
{
    // If Play fails, playing_ stays false, so the next Write above the threshold tries again.
    playing_ = buffer_->Play(0, 0, ds::DSBPLAY_LOOPING) == ds::DS_OK;
    return playing_;
}

void SoundOutput::Write(const uint8_t* data, uint32_t len, int skipCheck)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (buffer_ == nullptr || data == nullptr || len == 0 || len > bufferSize_)
        return;
    // A ring that ran dry has played silence since: it gathers again before
    // it plays on, so that the feed gets its lead back. Nothing unplayed is
    // thrown away.
    if (skipCheck == 0 && playing_ && buffer_->WrittenAhead() == 0) {
        buffer_->Stop();
        playing_ = false;
    }
    if (!ringWriteLocked(data, len))
        return;
    // The threshold follows the size of the current write, so a feed that changes its write size
    // changes the start point too.
    if (!playing_ && buffer_->WrittenAhead() >= StartThreshold(len))
        startLocked();
}

uint32_t SoundOutput::AheadMs()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (buffer_ == nullptr || avgBytesPerSec_ == 0)
        return 0;
    // Widened to 64 bits before multiplying. 3840 bytes at 16000 bytes per second give 240 ms.
    return static_cast<uint32_t>(uint64_t{buffer_->WrittenAhead()} * 1000 / avgBytesPerSec_);
}

// Meant to be called repeatedly: the first call starts sound still gathering and answers false,
// and a later one finds nothing ahead, stops and answers true. If the device refuses to start, the
// rest is discarded and the answer is true.
bool SoundOutput::FinishOrStop()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (buffer_ == nullptr)
        return true;
    if (buffer_->WrittenAhead() > 0 && (playing_ || startLocked()))
        return false;
    stopLocked();
    return true;
}

bool SoundOutput::SetVolume(long volume)
{
    std::lock_guard<std::mutex> lock(lock_);
    return buffer_ != nullptr && buffer_->SetVolume(volume) == ds::DS_OK;
}

bool SoundOutput::GetVolume(int* volume)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (volume == nullptr || buffer_ == nullptr)
        return false;
    long v = 0;
    if (buffer_->GetVolume(&v) != ds::DS_OK)
        return false;
    *volume = static_cast<int>(v);
    return true;
}

uint64_t SoundOutput::PlayedBytes()
{
    std::lock_guard<std::mutex> lock(lock_);
    return buffer_ != nullptr ? buffer_->PlayedBytes() : 0;
}

bool SoundOutput::WaitPlayed(uint64_t bytes, long timeoutMs)
{
    // The lock covers just the pointer read. Holding it through the wait would block Write and the
    // other methods for up to the timeout.
    ds::SoundBuffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        buffer = buffer_.get();
    }
    // The caller keeps the output open while it waits.
    return buffer != nullptr && buffer->WaitPlayed(bytes, timeoutMs);
}

bool SoundOutput::IsOpen()
{
    std::lock_guard<std::mutex> lock(lock_);
    return buffer_ != nullptr;
}

// Stays true while a dry ring plays silence, until the next checking Write or FinishOrStop
// notices.
bool SoundOutput::IsPlaying()
{
    std::lock_guard<std::mutex> lock(lock_);
    return playing_;
}

// Ranges from 0 to BufferSize inclusive; the upper end stands for a wrap that the next write
// carries out.
uint32_t SoundOutput::WritePosition()
{
    std::lock_guard<std::mutex> lock(lock_);
    return writePos_;
}

uint32_t SoundOutput::BufferSize()
{
    std::lock_guard<std::mutex> lock(lock_);
    return bufferSize_;
}

}  // namespace vidplay
