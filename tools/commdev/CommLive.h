#pragma once

// The live picture of the simulated device and the record file it offers:
// a moving test pattern of 352 x 288 coded as H.264 by libx264 (through
// libavcodec), 25 frames a second with a key frame every second, and G.711
// A-law sound, each frame and each block of sound in a stream packet of the
// player's format with its coded header. The pictures are coded once per
// process (a loop of two seconds) and sent again and again with rising
// frame numbers and times.

#include <cstdint>
#include <vector>

namespace commlive {

constexpr uint16_t kWidth = 352;
constexpr uint16_t kHeight = 288;
constexpr int64_t kFrameMs = 40;         // 25 frames a second
constexpr uint32_t kKeyEvery = 25;       // a key frame every second
constexpr uint32_t kLoopFrames = 50;     // coded once, sent in a loop
constexpr uint32_t kSoundSamples = 320;  // 40 ms of 8000 Hz sound per frame
constexpr uint16_t kCodecH264 = 1;       // the coded header's codec type
constexpr uint16_t kSoundALaw = 3;       // its audio type for G.711 A-law
// The resolution code of 352 x 288 H.264 in a record file's header.
constexpr uint8_t kRecordVideoCode = 18;

struct Coded {
    std::vector<uint8_t> bytes;  // one access unit, start codes included
    bool key = false;
};

// The loop of kLoopFrames coded pictures, key frame first; coded at the
// first call, and empty when libavcodec has no libx264 encoder.
const std::vector<Coded>& Loop();

// Frame number n (from 1) of the live picture: the loop's picture
// (n - 1) % kLoopFrames in a stream packet (0x0E or 0x0B, stamp n - 1, the
// coded header's time (n - 1) x 40 ms). Needs a non-empty Loop().
std::vector<uint8_t> VideoPacket(uint32_t n);
// The sound that goes with frame n: 320 A-law samples of a tone in a 0x0D
// stream packet.
std::vector<uint8_t> SoundPacket(uint32_t n);

// A record file of the given number of frames ("HHDV": 80-byte header, the
// frames each followed by its sound, an index entry per frame), as a
// recorder writes it. Needs a non-empty Loop().
std::vector<uint8_t> RecordFile(uint32_t frames);

// When a sender of the live picture sends which frame: frame k (from 0) is
// due at start + k x 40 ms. A sender that falls more than a second behind
// (a peer that reads slowly) does not send the backlog: it goes on at the
// next key frame, due now. Pure: the caller passes the time.
class Pace {
public:
    static constexpr int64_t kBehindMs = 1000;

    explicit Pace(int64_t startMs) : startMs_(startMs) {}
    // The index of the next frame to send (its number is index + 1).
    uint64_t Next() const { return next_; }
    int64_t DueAt() const { return startMs_ + int64_t(next_) * kFrameMs; }
    // Skips ahead when the sender is too far behind at nowMs.
    void CatchUp(int64_t nowMs);
    void Sent() { ++next_; }

private:
    int64_t startMs_;
    uint64_t next_ = 0;
};

}  // namespace commlive
