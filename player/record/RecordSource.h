#pragma once

#include "player/record/IndexedReader.h"
#include "player/record/StreamFileReader.h"

// The record file source of a player: the indexed reader for "HHDV" files
// first, else the stream file reader; every other operation goes to the one
// that accepted the recording.
namespace vidplay::record {

class RecordSource {
public:
    explicit RecordSource(RecordFileSystem& files = diskFileSystem(), Clock* clock = nullptr);

    // 0 when one of the readers accepts the paths, else -2.
    int Open(const std::string* paths, int count, int* lengthSeconds);
    // The active reader, or null before a successful open.
    RecordReader* active() { return active_; }
    // 0 without an active reader.
    int GetAudioFrameFlag();
    // The other operations answer -2 without an active reader.
    int ReadFrame(FrameRecord* frame);
    int GetFileInfo(int* lengthMs, uint32_t* sizeBytes);
    int GetStandard(int* standard);
    int GetPosition(int* timeMs);
    int SeekToOffset(int64_t offset);
    // The reader's own scale: a percentage for the indexed reader, a
    // fraction of the current file for the stream file reader.
    int SeekToFraction(float position);
    // The play position as the interface documents it, a fraction 0 to 1 of
    // the recording, in whichever reader is active.
    int SeekToPlayPosition(float fraction);
    int SeekToSecond(int second);
    int SetLoop(bool on);
    int SetForward(bool on);
    int SetKeyFramesOnly(bool on);
    int Close();

private:
    IndexedReader indexed_;
    StreamFileReader stream_;
    RecordReader* active_ = nullptr;
};

}  // namespace vidplay::record
