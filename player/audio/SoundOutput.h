#pragma once
// Sound output: 16-bit PCM through one 4-second ring. Writes gather until a
// start threshold that depends on the write size is reached; then the ring
// plays, and later writes go after the earlier ones. The device plays only
// what was written and not yet played, and silence when the ring runs dry:
// sound once played is never played again. A write that finds a playing
// ring run dry sends it back to gathering (unless it skips that check); a
// write that the ring cannot hold beside what is still to play is dropped,
// never written over unplayed sound: the writer holds back by AheadMs.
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
    // Appends PCM. Ignored without a buffer, and when longer than the room
    // the unplayed sound leaves. skipCheck 0 first sends a playing ring
    // that has run dry back to gathering.
    void Write(const uint8_t* data, uint32_t len, int skipCheck);
    // Milliseconds of written sound not yet played (gathered or playing);
    // 0 without a buffer.
    uint32_t AheadMs();
    // The feed has stopped: plays what is gathered even below the start
    // threshold, and stops once everything written has been played. True
    // when the output is stopped (or has no buffer).
    bool FinishOrStop();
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
    bool ringWriteLocked(const uint8_t* data, uint32_t len);
    bool copyAt(uint32_t offset, const uint8_t* data, uint32_t len);
    bool startLocked();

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
