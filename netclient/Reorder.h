#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "netclient/CenterNumbering.h"

// Reordering of the media packets of a UDP preview whose device connected in
// (center mode). Datagrams come from the device's address and port alone
// (StreamSource.h) but may arrive late, twice or never: packets wait in
// lists sorted by frame and index, complete frames move on in frame order,
// missing packets are asked for again, and complete frames leave at the
// stream's own frame rate after a short pre-buffer (50 packets of whole
// frames, or 2 s after the first whole frame, whichever comes first). Each
// frame is due one interval after the one before it on the stream's own
// clock, so a step that runs late hands on every frame that fell due
// meanwhile. A second copy of a piece with its bytes is dropped. A piece that
// announces another count, or carries other bytes, than a piece of a frame
// of its number that waits (whole and waiting to be handed on, or not whole
// yet) shows that the device's numbering started again at or below it
// (CenterNumbering.h): the frames of the numbering before that came whole go
// on, those not whole yet may complete for one frame interval (but the
// frame of the piece with other bytes, which goes unless whole: whose its
// pieces are cannot be told), and then the window's frames not whole go with
// the frames after them up to the next key frame; the new numbering's frames
// up to the newest that came are late and not asked for. While the stream
// waits for a key frame after such a drop, a key frame of the new numbering
// a few behind, or among the frames it sends again (the one whose other
// bytes showed it too), that the next packet follows is where it starts,
// and the stream goes back to it. A whole frame
// with the bytes of one taken already under its number (a fingerprint of
// its pieces' sizes and ends, over the frames a copy or an answer can still
// bring again) is not taken again.
//
// A packet more than skipFrames ahead of the current frame, or a key
// frame's more than kLateFrames behind it, moves the stream only when the
// next video packet confirms its numbering (FrameNumbering.h): ahead, the
// stream goes on at the first key frame waiting; behind (the device's
// numbering started again lower), it starts again at the key frame, packets
// of the numbering before on their way are late, and of the frames it passes
// again those near the newest it had are not asked for (the device would
// answer with the frames it sent before) until the stream passes them, even
// after a jump ahead. Key frames alone numbered by a step are walked, asked
// for (a missing one under the number a step on) and resynchronised on by
// that step, and one held beyond the window goes on once the next key frame
// a step past it follows: a key frame lost with its answers costs itself,
// not the stream. Frames behind one that never completes go on from the
// next whole key frame that a packet of the frame after it follows, once
// the head has waited 1500 ms, on time alone.
//
// Sound goes its own way (SoundReorder.h), by the sound numbering rule
// that UDP and multicast sound follow too (SoundNumbering.h): it waits in
// order, each payload goes on as soon as nothing of the device's can come
// before it, reordering alone loses nothing, and payloads that wait behind a
// gap go on once the gap is given up (more than audioGapWaiting waiting, a
// confirmed jump, or the oldest of them waited stallMs, on time alone as the
// video head's stall). Frame numbers wrap at 32 bits.
//
// A sender that forges the device's address and port is the device here:
// its packets may go on and cost the device's frames, but every frame is
// whole pieces as they came, and none goes on twice or behind a newer one
// of its sender.
//
// The engine is pure: every decision takes `now` (milliseconds of the
// library tick, wrapping at 32 bits) and its results go to the sink; what it
// waits for next is PaceWaitMs(now), so that its thread can block until
// then. Packet entry and the pacing step run on one thread (the channel's
// receive thread).

namespace devlink {

// Pieces in order: by frame, then by index.
inline bool PieceBefore(uint32_t frameA, uint32_t indexA, uint32_t frameB, uint32_t indexB)
{
    return frameA != frameB ? FrameBefore(frameA, frameB) : indexA < indexB;
}

// How long ago a time was; 0 for one after now (a pass's time is read
// before its packets, which carry later times of their own).
inline uint32_t TimeSince(uint32_t time, uint32_t now)
{
    return FrameBefore(now, time) ? 0 : now - time;
}

// Media packet head (32 bytes, then the payload).
constexpr size_t kMediaHeadSize = 32;
constexpr uint32_t kMediaMagic = 0x4567;
constexpr uint8_t kFrameTypeKey = 14;
constexpr uint8_t kFrameTypeVideo = 11;
constexpr uint8_t kFrameTypeAudio = 13;

// The resend request datagram: magic, command, frame, index, counter, 0, 0.
constexpr size_t kResendRequestSize = 28;
constexpr uint32_t kResendCommand = 99;

struct ReorderLimits {
    uint32_t scanIntervalMs = 50;
    uint32_t stallMs = 1500;
    uint32_t skipFrames = 20;  // a packet further ahead, confirmed by the next, skips to a key frame
    size_t preBufferPackets = 50;
    uint32_t preBufferMs = 2000;  // the pre-buffer ends this long after the first whole frame at the latest
    uint32_t firstIntervalMs = 40;
    uint32_t maxRequests = 21;  // per packet
    // Bounds of what a peer can make us hold.
    uint32_t maxPacketCount = 2048;  // packets of one frame
    size_t maxWaiting = 4096;        // video packets waiting
    size_t maxReady = 4096;          // packets of complete frames not yet delivered
    size_t maxAudioWaiting = 256;
    size_t audioGapWaiting = 50;     // sound payloads waiting behind a gap before it is given up
    uint32_t audioAheadFrames = 64;  // steps of sound further ahead move its numbering once confirmed
    uint32_t maxAudioStep = 16;      // the largest step a sound numbering is taken to go by
    size_t maxResendEntries = 4096;
    size_t maxFrameBytes = 2 * 1024 * 1024;
};

class IReorderSink {
public:
    virtual ~IReorderSink() = default;
    // A complete video frame (payloads in index order); valid during the call.
    virtual void OnVideoFrame(const uint8_t* data, size_t length) = 0;
    // One audio payload; valid during the call.
    virtual void OnAudio(const uint8_t* data, size_t length) = 0;
    // A 28-byte resend request to send once to the device.
    virtual void SendResend(const uint8_t* request, size_t length) = 0;
};

// The request counter shared by every reordering preview of the library.
std::atomic<uint32_t>& SharedResendCounter();

class SoundReorder;

class CReorder {
public:
    // `sink` and `counter` are not owned and must outlive the engine.
    explicit CReorder(IReorderSink& sink, std::atomic<uint32_t>* counter = nullptr,
                      ReorderLimits limits = ReorderLimits());
    ~CReorder();
    CReorder(const CReorder&) = delete;
    CReorder& operator=(const CReorder&) = delete;

    // One datagram's media packet: false for fewer than 32 bytes, a bad magic,
    // an empty payload or a head that does not fit the datagram; true
    // otherwise (also when the packet is ignored as old, duplicate or
    // unsynchronised).
    bool OnPacket(const uint8_t* data, size_t length, uint32_t now);

    // Resend scan, the stall's resynchronisation, the pre-buffer and the
    // delivery of every frame due by now.
    void Pace(uint32_t now);
    // Milliseconds from now until Pace has something to do (0: at once), or
    // -1 when nothing is due until a packet arrives.
    int PaceWaitMs(uint32_t now) const;

    // The frame the stream is at; 0 while it waits for a key frame to start.
    uint32_t CurrentFrame() const { return synced_ ? current_ : 0; }
    // The first sound frame that may come next.
    uint32_t AudioFrame() const;
    size_t Waiting() const { return video_.size(); }
    size_t Ready() const { return ready_.size(); }
    size_t ResendEntries() const { return resend_.size(); }
    uint32_t FrameIntervalMs() const { return intervalMs_; }

private:
    struct Packet {
        uint32_t frame = 0;
        uint32_t index = 0;
        uint32_t count = 0;
        uint8_t type = 0;
        uint32_t stamp = 0;  // arrival, or the last request it led to
        std::vector<uint8_t> payload;
    };
    using Key = std::pair<uint32_t, uint32_t>;
    struct Requests {
        uint32_t last = 0;
        uint32_t made = 0;
    };
    // After a numbering started again, the frames of the one before that
    // wait not whole, which pieces on their way may complete until `until`.
    struct Completing {
        bool on = false;
        uint32_t from = 0;
        uint32_t to = 0;
        uint32_t until = 0;
    };
    // A whole frame taken: its number and the fingerprint of its pieces.
    struct Taken {
        uint32_t frame = 0;
        uint64_t print = 0;
    };

    enum class Insert { added, dropped, otherCount, otherBytes };
    // The earliest of a few times, kept as the wait from a reference time.
    struct Soonest {
        bool set = false;
        uint32_t at = 0;
        void Take(uint32_t time, uint32_t now);
    };

    static Insert InsertSorted(std::vector<Packet>& list, Packet&& packet);
    // How many entries the whole frames at the head of a sorted list take:
    // frames numbered on from frame (which moves past them), each with its
    // packets 0 to its last; a frame may come next when it is at most span - 1
    // past frame. onWhole gets each whole frame's last packet.
    template <typename OnWhole>
    static size_t WalkWholeFrames(const std::vector<Packet>& list, uint32_t& frame, uint32_t span,
                                  OnWhole onWhole);
    void OnVideoPacket(Packet&& packet, uint32_t now);
    void Jump(uint32_t frame);
    void SyncAt(uint32_t frame);
    bool TakesLateKeyFrame(Packet& packet, uint32_t now);
    bool Takes(const Packet& packet);
    void Admit(Packet&& packet, uint32_t now);
    void CompletionPass(uint32_t now);
    void MoveCompleteFrames(uint32_t now);
    void WalkVideo(uint32_t now);
    bool SkipBrokenChain();
    bool ConflictsWithReady(const Packet& packet) const;
    void StartedAgain(uint32_t frame, uint32_t now, bool ambiguous);
    bool Completes(const Packet& packet, uint32_t now) const;
    void EndCompleting(uint32_t now);
    static size_t FrameRun(const std::vector<Packet>& list, size_t i, bool& whole);
    uint32_t FirstUnwhole(uint32_t from, uint32_t to) const;
    void DropUnwhole(uint32_t from, uint32_t to);
    static uint64_t Fingerprint(const Packet* first, uint32_t count);
    bool TakenBefore(uint32_t frame, uint64_t print) const;
    size_t TakenLimit() const;
    void NoteTaken(uint32_t frame, uint64_t print);
    bool Resynchronise();
    void KeyFrameSkip(std::vector<Packet>* skipped = nullptr);
    void MovedToKeyFrame();
    void ForgetRequestsBefore(uint32_t frame);
    void TrimReady();
    void ResendScan(uint32_t now);
    void Request(uint32_t frame, uint32_t index, bool key, Packet& from, uint32_t now);
    bool DeliverOne();

    IReorderSink& sink_;
    std::atomic<uint32_t>* counter_;
    ReorderLimits limits_;
    std::vector<Packet> video_;
    std::unique_ptr<SoundReorder> sound_;
    std::deque<Packet> ready_;  // head first
    std::map<Key, Requests> resend_;
    CenterNumbering follow_;
    Packet held_;          // a packet far from the current frame, until the next one confirms it
    bool synced_ = false;  // a key frame started the stream at current_
    uint32_t current_ = 0;
    // A frame whose copies differ was dropped: nothing goes on until a key
    // frame after it.
    bool keyNeeded_ = false;
    uint32_t keyAfter_ = 0;
    // A key frame's piece a few behind while the stream waits for a key
    // frame, until the next packet shows whether it starts a numbering.
    Packet lateKey_;
    bool lateKeyHeld_ = false;
    Completing completing_;
    std::vector<Taken> taken_;  // a ring of the last frames taken, the oldest at takenAt_
    size_t takenAt_ = 0;
    uint32_t newestTaken_ = 0;
    bool preBuffer_ = true;
    uint32_t readySince_ = 0;  // the first whole frame's time, while the pre-buffer fills
    uint32_t due_ = 0;         // when the next frame is due, once the pre-buffer is over
    uint32_t intervalMs_;
    bool stallArmed_ = false;  // the head may stall into a resynchronisation
    bool scanned_ = false;
    uint32_t lastScan_ = 0;
    bool scanNow_ = false;
    Soonest nextRequest_;  // when a missing packet may be asked for again
    std::vector<uint8_t> frame_;
};

// Encodes a resend request.
void EncodeResendRequest(uint32_t frame, uint32_t index, uint32_t counter, uint8_t out[kResendRequestSize]);

}  // namespace devlink
