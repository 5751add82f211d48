#pragma once

#include <cstdint>
#include <string>

// The interface of the record file readers: a recording of one or more
// files read frame by frame, forward or backward, with seeks and a loop.
namespace vidplay::record {

// Results of the readers: 0 or one of these.
enum RecordResult : int {
    kRecordOk = 0,
    kRecordOpenFailed = -1,  // file or header unreadable; no paths (stream reader)
    kRecordBadFile = -2,     // bad header, no paths, nothing open, offset outside the data
    kRecordCannotOpen = -3,  // the single file cannot be opened
    kRecordNoKeyFrame = -4,  // no file has a key frame followed by later frames
    kRecordNoFile = -5,      // no file open
    kRecordHeld = -6,        // nothing delivered now; read again at the next tick
    kRecordShortRead = -7,   // short or broken packet; seek found no key frame
    kRecordBeyondFile = -9,  // seek offset beyond the file
    kRecordEnd = -10,        // end of the recording in the reading direction
    kRecordNoMemory = -11,   // read buffer cannot be grown
};

// Packet types of the stream packets in record files.
constexpr uint8_t kPacketKeyFrame = 0x0E;
constexpr uint8_t kPacketVideoFrame = 0x0B;
constexpr uint8_t kPacketAudioFrame = 0x0D;

// Play mode of a single-frame step.
constexpr int16_t kPlayModeFrameStep = 4;

// One frame read. `packet` (the whole packet, head included) belongs to the
// reader and is valid until its next read or close. `playMode` is set by the
// caller and kept by the reads.
struct FrameRecord {
    uint8_t type = 0;
    int32_t time = 0;  // milliseconds
    uint32_t size = 0;
    int32_t resolution = 0;
    const uint8_t* packet = nullptr;
    int16_t playMode = 0;
    int16_t audioPresent = 0;

    // Clears what a read fills, keeping the caller's play mode.
    void clear()
    {
        int16_t mode = playMode;
        *this = FrameRecord();
        playMode = mode;
    }
};

class RecordReader {
public:
    virtual ~RecordReader() = default;
    virtual int Open(const std::string& path) = 0;
    virtual int OpenList(const std::string* paths, int count, int* lengthSeconds) = 0;
    virtual int GetFileInfo(int* lengthMs, uint32_t* sizeBytes) = 0;
    // 1 when the recording runs at the 480-line frame rate.
    virtual int GetStandard(int* standard) = 0;
    virtual int GetPosition(int* timeMs) = 0;
    virtual int SeekToOffset(int64_t offset) = 0;
    virtual int SeekToFraction(float position) = 0;
    virtual int SeekToSecond(int second) = 0;
    virtual int SetLoop(bool on) = 0;
    virtual int SetForward(bool on) = 0;
    virtual int SetKeyFramesOnly(bool on) = 0;
    // 1 when audio frames play in 32 ms steps.
    virtual int GetAudioFrameFlag() = 0;
    virtual int ReadFrame(FrameRecord* frame) = 0;
    virtual int Close() = 0;
};

}  // namespace vidplay::record
