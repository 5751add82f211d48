#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "player/record/RecordFile.h"
#include "player/record/RecordFormat.h"
#include "player/record/RecordReader.h"

// The reader of plain stream files: packets one after another, optionally
// behind a 512-byte "KWRB" header, in one file or a list of files that
// continue each other. No index: the first key frame and the length are
// found by scanning, backward reading searches key frames block by block.
namespace vidplay::record {

class StreamFileReader final : public RecordReader {
public:
    // The largest packet, and the block of the scans.
    static constexpr uint32_t kMaxPacket = 0x300000;
    // The pause before a loop starts the recording over.
    static constexpr uint64_t kLoopPauseMs = 1500;

    // `scanBlock` (default 3 MiB) is the block of the scans; tests use
    // smaller ones. `clock` times the loop pause.
    explicit StreamFileReader(RecordFileSystem& files = diskFileSystem(), Clock* clock = nullptr,
                              uint32_t scanBlock = kMaxPacket);
    ~StreamFileReader() override;

    int Open(const std::string& path) override;
    int OpenList(const std::string* paths, int count, int* lengthSeconds) override;
    int GetFileInfo(int* lengthMs, uint32_t* sizeBytes) override;
    int GetStandard(int* standard) override;
    int GetPosition(int* timeMs) override;
    int SeekToOffset(int64_t offset) override;
    // `position` is a fraction (0 to 1) of the current file's size.
    int SeekToFraction(float position) override;
    int SeekToSecond(int second) override;
    int SetLoop(bool on) override;
    int SetForward(bool on) override;
    int SetKeyFramesOnly(bool on) override;
    int GetAudioFrameFlag() override;
    // Besides the common results: -6 while the hold rule holds a frame back,
    // and during the pause before a loop starts over (read again later).
    int ReadFrame(FrameRecord* frame) override;
    int Close() override;

    int frameRate() const { return frameRate_; }
    size_t fileCount() const { return paths_.size(); }

private:
    struct Head {
        uint64_t offset = 0;
        PacketHead head;
    };

    bool openFile(size_t index);
    void closeFile();
    void readKwrbHeader();
    void probe();
    bool findFirstKeyFrame(uint64_t from);
    int64_t lastFrameTimeOfFile();
    int64_t lastFrameTimeOfOtherFile(size_t index);
    int64_t findPacketStart(uint64_t from, bool videoOnly);
    bool readHead(uint64_t offset, Head* head);
    bool mediaHeaderInPlace(uint64_t offset);
    int64_t timeOf(int64_t frameNumber) const;
    void setRate(int videoCode);
    int readForward(FrameRecord* frame);
    int readBackward(FrameRecord* frame);
    int nextFile(bool* keepReading);
    int deliver(FrameRecord* frame, const Head& h, int time, int resolution);
    int readPacket(const Head& h);
    int seekLocked(int64_t offset);

    RecordFileSystem& files_;
    Clock& clock_;
    const uint32_t scanBlock_;
    std::vector<std::string> paths_;
    size_t fileIndex_ = 0;
    std::unique_ptr<RecordFile> file_;
    uint64_t fileSize_ = 0;
    uint64_t position_ = 0;
    bool mediaHeaders_ = false;
    int audioFrameFlag_ = 0;
    int standard_ = 0;
    int frameRate_ = 25;
    int videoCode_ = 0;
    int audioCode_ = 0;
    bool kwrbHeader_ = false;
    uint64_t firstKeyOffset_ = 0;
    int64_t firstKeyTime_ = 0;
    int64_t fileLastTime_ = 0;
    int64_t lengthMs_ = 0;
    bool open_ = false;
    bool listOpen_ = false;
    int64_t expected_ = -1;
    int currentTime_ = 0;
    uint64_t backOffset_ = 0;
    size_t backFile_ = 0;
    int videoCount_ = 0;
    bool audioPresent_ = false;
    bool forward_ = true;
    bool keyOnly_ = false;
    bool loop_ = false;
    bool loopPending_ = false;
    uint64_t loopResumeMs_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> block_;
    std::mutex mutex_;
};

}  // namespace vidplay::record
