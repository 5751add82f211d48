#pragma once
// Two-way talk: captures the microphone in 40 ms frames on a thread of its
// own, encodes each frame by the capture audio type, wraps it as a talk
// packet and hands it to the application's callback; plays the far end's
// voice through a sound output of its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/directsound/DirectSound.h"
#include "player/audio/AudioCodecBank.h"
#include "player/audio/SoundOutput.h"

namespace vidplay {

// The talk callback: packet, its length, and the two user values.
using TalkCaptureCallback = void (*)(const uint8_t* data, int length, uint32_t user1, uint32_t user2);

// The capture format record: laid out as a wave format description, of
// which only the audio type (offset 0) and the sample rate (offset 4) count.
struct TalkCaptureFormat {
    uint16_t audioType;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};

// The library's codec banks as the codec exports reach them: index 1 (the
// G.722 exports), 2 (G.726 units) and 3 (any type); null when the library
// is not started.
// The bank is the caller's to hold while it uses it: the library's last
// release may let go of its own meanwhile.
using CodecBankProvider = std::shared_ptr<AudioCodecBank> (*)(int index);

class Talk {
public:
    static constexpr int kFrameBufferBytes = 2568;
    static constexpr int kPacketBufferBytes = 2570;
    static constexpr int kDecodeBufferBytes = 32768;
    static constexpr int kNotifyCount = 25;
    static constexpr int kPacketHeadBytes = 44;
    static constexpr uint32_t kMaxCaptureRate = 32000;

    explicit Talk(CodecBankProvider banks);
    virtual ~Talk();
    Talk(const Talk&) = delete;
    Talk& operator=(const Talk&) = delete;

    // Opens the capture device and the sound output for window, and starts
    // the capture thread; false leaves the object empty (no capture, no
    // thread, no sound output).
    bool Open(ds::Window window);
    int SetCallback(TalkCaptureCallback callback, uint32_t user1, uint32_t user2);
    // -1 without capture; 0 with no format record (only received voice is
    // played); else 0 once capture runs, or -1 when it cannot start or the
    // sample rate is above 32000 Hz.
    int Start(const uint16_t* decodeType, const TalkCaptureFormat* format);
    int Stop();
    // Decodes received voice by the decode type and plays it: 0, or -1 with
    // no decode type, for raw PCM without a sound output, or for input that
    // would decode beyond the decode buffer.
    int Play(const uint8_t* data, int length);
    int SetVolume(long volume);
    int GetVolume(int* volume);
    void Release();
    // The library's end: tells the capture thread to stop without waiting
    // for it (nor for the capture lock, which a capture callback holds),
    // then waits for it until `deadline`; true when it has ended (or never
    // ran), after which Release does not wait. A thread still inside a
    // capture callback at the deadline is left running. A deadline of
    // time_point::max() waits until the thread has ended.
    void AskCaptureToStop();
    bool AwaitCaptureEnd(std::chrono::steady_clock::time_point deadline);

    // Bytes of one 40 ms frame at rate (640 at 8000 Hz or less).
    static int FrameBytes(uint32_t rate);
    // The packet sequence number is one process-wide counter from 0.
    static uint32_t NextSequence();
    static void ResetSequenceForTests();

    bool HasCapture() const { return capture_ != nullptr; }
    bool OnCaptureThread() const;
    bool HasSoundOutput() const { return sound_ != nullptr; }
    SoundOutput* soundOutput() { return sound_.get(); }

private:
    void captureLoop();
    int ProcessCapture();
    int encodeFrame();
    void stopThread();

    CodecBankProvider banks_;
    std::atomic<int> run_{0};
    std::thread thread_;
    std::unique_ptr<ds::Event> stopEvent_;
    // Set by the capture thread as it leaves.
    std::mutex endLock_;
    std::condition_variable ended_;
    bool captureEnded_ = false;
    ds::DirectSoundCapture* capture_ = nullptr;
    // Guards the capture buffer and the read state between the capture
    // thread and Start and Stop.
    // Recursive: the capture callback may stop talk.
    std::recursive_mutex captureLock_;
    ds::CaptureBuffer* buffer_ = nullptr;
    bool capturing_ = false;
    std::unique_ptr<ds::Event> notifyEvent_;
    uint32_t bufferBytes_ = 0;
    uint32_t readOffset_ = 0;
    uint32_t frameBytes_ = 0;
    // Recursive: a callback may register another callback.
    std::recursive_mutex callbackLock_;
    TalkCaptureCallback callback_ = nullptr;
    uint32_t user1_ = 0, user2_ = 0;
    std::atomic<uint32_t> decodeType_{0};
    uint32_t captureType_ = 0;
    uint32_t captureRate_ = 0;
    uint8_t frame_[kFrameBufferBytes];
    uint8_t packet_[kPacketBufferBytes];
    ds::Window window_ = 0;
    std::unique_ptr<SoundOutput> sound_;
    std::mutex playLock_;
    uint8_t decoded_[kDecodeBufferBytes];
};

// Live talk objects by handle: a handle that is not in the table is refused.
uintptr_t RegisterTalk(std::shared_ptr<Talk> talk);
std::shared_ptr<Talk> FindTalk(uintptr_t handle);
// Takes the object out of the table; false for an unknown handle.
bool UnregisterTalk(uintptr_t handle);
// Takes every object out of the table (the library's end releases them).
std::vector<std::shared_ptr<Talk>> TakeAllTalks();
// Around a fork: the table's lock is taken so that the child gets the
// table whole, then let go. A child does not see its parent's objects
// (their capture threads ran in the parent): their handles are unknown
// there, and the objects are kept, never used nor freed.
void LockTalksForFork();
void UnlockTalksAfterFork(bool inChild);

}  // namespace vidplay
