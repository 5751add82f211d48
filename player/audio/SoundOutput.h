#pragma once
// Sound output: 16-bit PCM through one looping 4-second secondary buffer.
// Writes gather at the start of the buffer until a start threshold that
// depends on the write size is reached; then the buffer plays looping and
// later writes go round the ring behind the play cursor. An underrun check
// (the writer must stay 40 ms ahead) sends a playing output back to
// pre-buffering.
#include <cstdint>
#include <mutex>

#include "platform/directsound/DirectSound.h"

namespace vidplay {

class SoundOutput {
public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the buffer for the window in the stored format; false (nothing
    // changed) for window 0, false (closed) when no sound device answers.
    bool Open(ds::Window window);
    // False without any effect when the format is the stored one; otherwise
    // stores it and answers Open with the stored window.
    bool SetFormat(int channels, int bitsPerSample, int sampleRate);
    // Appends PCM. Ignored without a buffer or when longer than the buffer.
    // skipCheck 0 runs the underrun check first.
    void Write(const uint8_t* data, uint32_t len, int skipCheck);
    void Stop();
    void Resume() {}
    void Close();
    // Stops and zeroes the whole buffer; pre-buffering starts again at 0.
    void Clear();
    // Hundredths of a decibel, 0 (full) down to -10000 (silence); false
    // without a buffer or for a value out of that range.
    bool SetVolume(long volume);
    bool GetVolume(int* volume);

    static uint32_t StartThreshold(uint32_t len);

    // Bytes played from the buffer so far; WaitPlayed waits for a count.
    uint64_t PlayedBytes();
    bool WaitPlayed(uint64_t bytes, long timeoutMs);
    bool IsOpen();
    bool IsPlaying();
    uint32_t WritePosition();
    uint32_t BufferSize();

private:
    bool openLocked(ds::Window window);
    void closeLocked();
    void clearLocked();
    void stopLocked();
    void underrunCheckLocked();
    void ringWriteLocked(const uint8_t* data, uint32_t len);
    bool copyAt(uint32_t offset, const uint8_t* data, uint32_t len);

    // Writes come from the audio thread, stops from export calls of other
    // threads: one lock keeps the ring state whole.
    std::mutex lock_;
    bool playing_ = false;
    ds::Owned<ds::DirectSound> sound_;
    ds::Owned<ds::SoundBuffer> buffer_;
    uint32_t bufferSize_ = 0;
    uint32_t writePos_ = 0;
    uint16_t channels_ = 1;
    uint16_t bits_ = 16;
    uint32_t rate_ = 8000;
    ds::Window window_ = 0;
    uint32_t avgBytesPerSec_ = 0;
    uint32_t openRate_ = 0;
    uint16_t blockAlign_ = 0;
};

}  // namespace vidplay
