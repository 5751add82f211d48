#pragma once

// File playback on a stepping play clock: a target that notes every packet
// with the clock's time, recordings of both kinds made by mkrec in memory,
// and a driver that moves the clock from one worker deadline to the next.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/FilePlayback.h"
#include "player/record/RecordFile.h"
#include "tests/player/SteppingClock.h"
#include "tests/player/record/RecordTestSupport.h"

namespace fileplaytest {

struct Delivered {
    uint64_t at = 0;  // clock time of the acceptance
    uint8_t type = 0;
    uint32_t number = 0;  // the packet's time stamp field
    int resolution = 0;
    uint32_t size = 0;
};

struct Status {
    uintptr_t window = 0;
    uint32_t message = 0;
    uint16_t port = 0;
    int32_t value = 0;
};

// What the controller drove, noted under a lock (the worker and the test
// thread both call it).
struct TargetLog {
    std::mutex mutex;
    std::vector<Delivered> packets;
    std::vector<Status> statuses;
    std::vector<int> speeds;
    int soundStops = 0;
    int soundResumes = 0;
    bool playsAudio = false;
    vidplay::PlayClock* clock = nullptr;

    std::vector<Delivered> Packets()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return packets;
    }
    std::vector<Status> Statuses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
};

class LogTarget final : public vidplay::FilePlaybackTarget {
public:
    explicit LogTarget(TargetLog& log) : log_(log) {}
    void AcceptPacket(const uint8_t* packet, uint32_t size, uint8_t type, int formatCode) override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        Delivered d;
        d.at = log_.clock != nullptr ? log_.clock->nowMs() : 0;
        d.type = type;
        d.number = size >= 12 ? recordtest::stampOf(packet) : 0xFFFFFFFFu;
        d.resolution = formatCode;
        d.size = size;
        log_.packets.push_back(d);
    }
    bool PlaysAudio() override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        return log_.playsAudio;
    }
    void SetSpeed(int level) override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.speeds.push_back(level);
    }
    void StopSound() override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        ++log_.soundStops;
    }
    void ResumeSound() override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        ++log_.soundResumes;
    }
    void PostStatus(uintptr_t window, uint32_t message, uint16_t port, int32_t value) override
    {
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.statuses.push_back(Status{window, message, port, value});
    }

private:
    TargetLog& log_;
};

// Video frames numbered `from` to `to` - 1, a key frame every `gop`; key
// frames carry 600 bytes (the stream reader takes a key frame of fewer than
// 500 for a false start), others 60.
inline std::vector<mkrec::Frame> frames(uint32_t from, uint32_t to, uint32_t gop)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = from; n < to; ++n) {
        mkrec::Frame f;
        const bool key = n % gop == 0;
        f.type = key ? 0x0E : 0x0B;
        f.number = n;
        f.payload = mkrec::h264Bytes(key, key ? 600 : 60, static_cast<uint8_t>(n));
        out.push_back(f);
    }
    return out;
}

enum class Kind { Indexed, Stream };

inline const char* kindName(Kind kind)
{
    return kind == Kind::Indexed ? "indexed file" : "stream file";
}

// The recording in the reader kind's own file format.
inline std::vector<uint8_t> recording(Kind kind, const std::vector<mkrec::Frame>& f, uint8_t videoCode = 2)
{
    if (kind == Kind::Indexed) {
        mkrec::HhdvOptions o;
        o.videoCode = videoCode;
        o.audioCode = 0x0102;
        return mkrec::buildHhdv(f, o).bytes;
    }
    mkrec::KwrbOptions o;
    o.videoCode = videoCode;
    o.videoCodeCopy = videoCode;
    o.audioCode = 0x0102;
    return mkrec::buildKwrb(f, o);
}

// Waits (bounded by 5 s of real time) until the worker has nothing to do
// before the clock's time.
inline bool settle(vidplay::TimerWorker& worker, playertest::SteppingClock& clock)
{
    for (int slice = 0; slice < 5000; ++slice) {
        if (worker.Parked(clock.nowMs()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return worker.Parked(clock.nowMs());
}

// Waits until a player's loops and its file worker are parked at the same
// time: a frame the worker hands over wakes the loops after they had parked,
// and a look at the player between the two waits would see it half-way (and
// a clock moved then would let it show the next picture too).
inline bool settleTogether(playertest::SteppingClock& clock, vidplay::PlayerThreads& loops,
                           vidplay::TimerWorker& worker)
{
    for (int round = 0; round < 1000; ++round) {
        if (!clock.settle(loops) || !settle(worker, clock))
            return false;
        if (loops.LoopsParked(clock.nowMs()))
            return true;
    }
    return false;
}

// Moves the clock from deadline to deadline of the worker until `until`,
// letting the worker finish each tick.
inline bool runUntil(vidplay::TimerWorker& worker, playertest::SteppingClock& clock, uint64_t until)
{
    for (int step = 0; step < 100000; ++step) {
        if (!settle(worker, clock))
            return false;
        uint64_t next = worker.NextDeadline();
        if (next == vidplay::kNoDeadline || next > until) {
            clock.advanceTo(until);
            return settle(worker, clock);
        }
        clock.advanceTo(next);
    }
    return false;
}

// The frame numbers of the video packets, in delivery order.
inline std::vector<uint32_t> videoNumbers(const std::vector<Delivered>& packets)
{
    std::vector<uint32_t> out;
    for (const Delivered& d : packets)
        if (d.type != 0x0D)
            out.push_back(d.number);
    return out;
}

// The deliveries as "tick:word", the tick counted in periods from `start`;
// words: k<n> key frame, f<n> other video frame, r<n> empty repeat packet,
// a audio.
inline std::vector<std::string> timeline(const std::vector<Delivered>& packets, uint64_t start,
                                         uint64_t period)
{
    std::vector<std::string> out;
    for (const Delivered& d : packets) {
        std::string word = d.type == 0x0D   ? "a"
                           : d.size == 12   ? "r" + std::to_string(d.number)
                           : d.type == 0x0E ? "k" + std::to_string(d.number)
                                            : "f" + std::to_string(d.number);
        out.push_back(std::to_string((d.at - start) / period) + ":" + word);
    }
    return out;
}

inline std::vector<uint32_t> numbers(uint32_t from, uint32_t to, uint32_t stride = 1)
{
    std::vector<uint32_t> out;
    for (uint32_t n = from; n < to; n += stride)
        out.push_back(n);
    return out;
}

// File playback for port `port` on a stepping clock that starts at `start`,
// reading an in-memory file system, with a target that logs what it gets.
struct PlaybackRig {
    playertest::SteppingClock clock;
    playertest::ScopedPlayClock installed{&clock};
    vidplay::record::MemoryFileSystem files;
    TargetLog log;
    vidplay::FilePlayback playback;

    PlaybackRig(uint64_t start, int port)
        : clock{start}, playback(std::make_unique<LogTarget>(log), port, files)
    {
        log.clock = &clock;
    }
    bool RunFor(uint64_t ms) { return runUntil(playback, clock, clock.nowMs() + ms); }
};

}  // namespace fileplaytest
