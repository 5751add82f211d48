#pragma once

#include <cstdint>

#include "player/record/RecordSource.h"

// The decisions of file playback, apart from its timer and threads: the
// tick length and fast-play settings (pure functions of the caller's
// values), and one tick's step of reading frames from the record source and
// handing them to the player.
namespace vidplay::record {

enum class PlayMode : int16_t {
    kStopped = 0,
    kNormal = 1,
    kFastForward = 2,
    kFastBackward = 3,
    kFrameForward = 4,
    kFrameBackward = 5,
};

// Tick length of normal play: 32 ms when audio frames play in 32 ms steps.
inline int normalTickMs(bool audioFrameFlag)
{
    return audioFrameFlag ? 32 : 40;
}

struct FastPlaySetting {
    bool valid = false;
    bool keyFramesOnly = false;
    bool forward = true;
    int intervalMs = 0;
};

// Fast forward with value v: above 2000 refused; 1000 and more plays all
// frames every v - 1000 ms; below 1000 key frames only every v ms. (An
// interval of 0 or less leaves the timer's period as it is.)
FastPlaySetting fastPlayGo(int value);
// Fast backward (key frames) every v ms; 0 (or less) and above 1000 refused.
FastPlaySetting fastPlayBack(int value);

// What a step hands on.
class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    // One packet for the player's packet acceptance.
    virtual void acceptPacket(const uint8_t* packet, uint32_t size, uint8_t type, int resolution) = 0;
    // The play status message: the time in whole seconds, or -1 at the end.
    virtual void postStatus(int32_t value) = 0;
    // True when this player plays sound (the audio-on flag and the port).
    virtual bool playsAudio() = 0;
};

enum class StepEnd {
    kDone,    // the tick's frames were handed on
    kHeld,    // the reader holds a frame back: nothing more this tick
    kEnded,   // end of the recording: status -1 posted; pause playback
    kFailed,  // a reading failure: status -1 posted when a recording is
              // open, as at the end; pause playback
};

// One tick: reads frames until the tick's video frame (or, in normal play
// of a recording with audio and media headers, up to the next audio frame)
// was handed on. `lastPostedSecond` keeps the status message's last second
// between steps (start it at -1). At most `kMaxReadsPerStep` reads.
StepEnd playbackStep(RecordSource& source, PlayMode mode, PlaybackSink& sink, int32_t* lastPostedSecond);
constexpr int kMaxReadsPerStep = 4096;

}  // namespace vidplay::record
