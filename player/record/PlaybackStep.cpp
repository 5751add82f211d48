/*
 * Turns fast-play values into timer settings and runs one playback tick. A refused value comes
 * back as the default, invalid setting. A step pulls frames from the source into the sink, and the
 * kind of frame decides whether the tick ends or another read follows.
 */
#include "player/record/PlaybackStep.h"

namespace vidplay::record {

FastPlaySetting fastPlayGo(int value)
{
    FastPlaySetting s;
    if (value > 2000)
        return s;
    s.valid = true;
    s.keyFramesOnly = value < 1000;
    // 1500 gives all frames every 500 ms, 400 gives key frames every 400 ms, and 1000 gives an
    // interval of 0.
    s.intervalMs = value < 1000 ? value : value - 1000;
    return s;
}

FastPlaySetting fastPlayBack(int value)
{
    FastPlaySetting s;
    if (value <= 0 || value > 1000)
        return s;
    s.valid = true;
    s.keyFramesOnly = true;
    s.forward = false;
    s.intervalMs = value;
    return s;
}

namespace {

bool carriesMediaHeader(const FrameRecord& frame)
{
    // The size test comes first, so bytes 40 to 43 exist before they are read.
    return frame.size > 44 && le32(frame.packet + 12) == 0x06070809 && le32(frame.packet + 40) == 0x0A0B0C0D;
}

}  // namespace

StepEnd playbackStep(RecordSource& source, PlayMode mode, PlaybackSink& sink, int32_t* lastPostedSecond)
{
    for (int reads = 0; reads < kMaxReadsPerStep; ++reads) {
        FrameRecord frame;
        frame.playMode = static_cast<int16_t>(mode);
        int result = source.ReadFrame(&frame);
        if (result == kRecordEnd) {
            sink.postStatus(-1);
            return StepEnd::kEnded;
        }
        if (result == kRecordHeld)
            return StepEnd::kHeld;
        if (result != kRecordOk) {
            // A recording that cannot be read on ends here as at its end: a
            // caller waiting for the end message must not wait forever on a
            // silent pause. Without a recording there is nothing to end.
            if (source.active() != nullptr)
                sink.postStatus(-1);
            return StepEnd::kFailed;
        }
        bool paceByAudio = mode == PlayMode::kNormal && frame.audioPresent != 0 && carriesMediaHeader(frame);
        if (frame.type == kPacketAudioFrame) {
            if (sink.playsAudio() && mode == PlayMode::kNormal)
                sink.acceptPacket(frame.packet, frame.size, frame.type, frame.resolution);
            // Audio sets the pace even when the sink plays no sound; without pacing it does not
            // use up the tick.
            if (paceByAudio)
                return StepEnd::kDone;
            continue;
        }
        sink.acceptPacket(frame.packet, frame.size, frame.type, frame.resolution);
        int32_t second = frame.time / 1000;
        if (lastPostedSecond != nullptr && second != *lastPostedSecond) {
            sink.postStatus(second);
            *lastPostedSecond = second;
        }
        // With pacing, video frames keep flowing until an audio frame ends the tick.
        if (!paceByAudio)
            return StepEnd::kDone;
    }
    // Running out of reads counts as a finished tick.
    return StepEnd::kDone;
}

}  // namespace vidplay::record
