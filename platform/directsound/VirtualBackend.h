#pragma once
// A backend without a device, for tests: time moves only when the test
// pulls sound out of the playing buffers or pushes captured sound in, so
// every ring position is known exactly.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/directsound/DirectSound.h"

namespace ds {

class VirtualBackend : public Backend {
public:
    bool Available() override { return available_; }
    bool CanOpen(const WaveFormat&, bool capture) override
    {
        return available_ && (!capture || captureDevice_);
    }
    std::unique_ptr<Stream> OpenOutput(const WaveFormat& format, RenderSource* source) override;
    std::unique_ptr<Stream> OpenCapture(const WaveFormat& format, CaptureSink* sink) override;

    // A machine without a sound device.
    void SetAvailable(bool available) { available_ = available; }
    // A machine with speakers but no microphone.
    void SetCaptureDevice(bool present) { captureDevice_ = present; }
    // Plays bytes from every open output stream (as its device would in that
    // time) and keeps what came out; answers the bytes of the last stream.
    std::vector<uint8_t> Pull(uint32_t bytes);
    // Moves every open output on by ms of its own format.
    void AdvanceMs(uint32_t ms);
    // Hands captured bytes to every running capture stream.
    void Capture(const uint8_t* data, uint32_t bytes);
    // Output streams open, paused or not.
    int OpenOutputs();
    // Output streams open and not paused (the ones that pull sound).
    int RunningOutputs();
    // Output streams opened since construction.
    int OutputsOpened();
    // Waits (at most timeoutMs) until count output streams run (at least
    // count, or exactly count with exact).
    bool WaitForOutputs(int count, long timeoutMs, bool exact = false);
    int OpenCaptures();
    // Everything played so far, all streams in turn.
    std::vector<uint8_t> Played();

private:
    struct Output {
        WaveFormat format;
        RenderSource* source;
        bool paused = false;
    };
    struct Sink {
        WaveFormat format;
        CaptureSink* sink;
    };
    class VirtualStream;
    friend class VirtualStream;
    void remove(const void* who);
    void setPaused(const void* who, bool paused);
    int runningLocked() const;

    bool available_ = true;
    bool captureDevice_ = true;
    std::mutex lock_;
    std::condition_variable outputsChanged_;
    std::vector<Output> outputs_;
    std::vector<Sink> captures_;
    std::vector<uint8_t> played_;
    int opened_ = 0;
};

}  // namespace ds
