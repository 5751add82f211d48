#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "player/TimerWorker.h"
#include "player/record/PlaybackStep.h"
#include "player/record/RecordSource.h"

namespace vidplay {

// What file playback drives: the player's packet acceptance and speed, the
// sound output and the status messages. Calls come from the worker thread
// (packets, status) and from the exports' threads (the rest).
class FilePlaybackTarget {
public:
    virtual ~FilePlaybackTarget() = default;
    virtual void AcceptPacket(const uint8_t* packet, uint32_t size, uint8_t type, int formatCode) = 0;
    // True when the audio-on flag is set and this port is the audio port.
    virtual bool PlaysAudio() = 0;
    virtual void SetSpeed(int level) = 0;
    // Stops the sound output when this port is the audio port.
    virtual void StopSound() = 0;
    virtual void ResumeSound() = 0;
    // Posts (never sends) `message` to `window` with the port and the value;
    // a null window loses it.
    virtual void PostStatus(uintptr_t window, uint32_t message, uint16_t port, int32_t value) = 0;
};

// Posts a play status message: to a window registered in this process
// (platform/winmsg) when there is one, else as an X11 client message; a
// null window loses it.
void postPlayStatus(uintptr_t window, uint32_t message, uint16_t port, int32_t value);

// The record file playback of one port: a record source read one step per
// timer tick by the worker thread, with normal, fast and backward play,
// single-frame steps, seeks, a loop and play status messages.
//
// The controller's lock serialises the steps (worker and frame steps) with
// opens and seeks; modes and flags are read by the next step.
class FilePlayback final : public TimerWorker {
public:
    // `files` and `clock` (the stream reader's loop pause; null: the play
    // clock) must outlive the controller.
    FilePlayback(std::unique_ptr<FilePlaybackTarget> target, uint16_t port,
                 record::RecordFileSystem& files = record::diskFileSystem(), Clock* clock = nullptr);
    ~FilePlayback() override;

    // Opens the recording (one or more files) and starts the worker, paused.
    // 0; the reader's code (-2 when no reader accepts the paths); -1 when
    // the worker cannot start. `lengthSeconds` may be null.
    int OpenFiles(const std::vector<std::string>& paths, int* lengthSeconds);
    // Stops the worker and closes the recording.
    void CloseFiles();

    int StartPlay();
    // Stops and rewinds to second 0, paused.
    int StopPlay();
    int PausePlay();
    int ResumePlay();
    // 0, or -1 for a value out of range (above 2000; backward: 0 or less,
    // above 1000).
    int FastPlayGo(int value);
    int FastPlayBack(int value);
    // One step at once on the caller's thread, then paused.
    int FramePlayGo();
    int FramePlayBack();
    // A fraction 0 to 1 of the recording. The reader's answer; -2 without
    // an open recording.
    int SetPlayPosition(float fraction);
    int SeekToSecond(int second);
    int GetPlayPosition(int* milliseconds);
    int GetFileInfo(int* lengthMs, uint32_t* sizeBytes);
    int SetPlayLoop(bool on);
    int RegPlayStatusMsg(uintptr_t window, uint32_t message);

    record::PlayMode Mode() const { return mode_.load(); }

private:
    class Sink;
    void Step() override;
    void StepLocked();
    // A fast mode's pace: the timer's period, and the sound's speed where
    // the interval has one.
    void SetFastPace(int intervalMs);

    std::unique_ptr<FilePlaybackTarget> target_;
    const uint16_t port_;
    std::unique_ptr<Clock> clockAdapter_;
    std::mutex lock_;  // the controller lock
    record::RecordSource source_;
    int32_t lastPostedSecond_ = -1;
    std::atomic<record::PlayMode> mode_{record::PlayMode::kStopped};
    std::atomic<uintptr_t> statusWindow_{0};
    std::atomic<uint32_t> statusMessage_{0};
};

}  // namespace vidplay
