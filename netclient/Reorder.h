#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "netclient/FrameNumbering.h"

// Reordering of the media packets of a UDP preview whose device connected in
// (center mode). Datagrams may arrive late, twice or never: packets wait in
// lists sorted by frame and index, complete frames move on in frame order,
// missing packets are asked for again, and complete frames leave at the
// stream's own frame rate after a short pre-buffer. Every piece of a frame
// announces the same count: one that announces another count than the
// pieces of its frame before it is dropped. A packet more than skipFrames
// ahead of the current frame, or a key frame's more than kLateFrames behind
// it, moves the stream only when the next video packet confirms its
// numbering (FrameNumbering.h): a stray cannot take the stream, and a device whose
// numbering jumped or started again lower goes on at a whole key frame.
// Sound follows the same rule with its own numbering (audioAheadFrames).
// Frame numbers wrap at 32 bits.
//
// The engine is pure: every decision takes `now` (milliseconds of the
// library tick, wrapping at 32 bits) and its results go to the sink. Packet
// entry and the pacing step run on one thread (the channel's receive thread).

namespace devlink {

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
    uint32_t firstIntervalMs = 40;
    uint32_t maxRequests = 21;  // per packet
    // Bounds of what a peer can make us hold.
    uint32_t maxPacketCount = 2048;  // packets of one frame
    size_t maxWaiting = 4096;        // video packets waiting
    size_t maxReady = 4096;          // packets of complete frames not yet delivered
    size_t maxAudioWaiting = 256;
    uint32_t audioAheadFrames = 64;  // sound further ahead, confirmed by the next, moves its numbering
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

class CReorder {
public:
    // `sink` and `counter` are not owned and must outlive the engine.
    explicit CReorder(IReorderSink& sink, std::atomic<uint32_t>* counter = nullptr,
                      ReorderLimits limits = ReorderLimits());

    // One datagram's media packet: false for fewer than 32 bytes, a bad magic
    // or a head that does not fit the datagram; true otherwise (also when the
    // packet is ignored as old, duplicate or unsynchronised).
    bool OnPacket(const uint8_t* data, size_t length, uint32_t now);

    // Resend scan, pre-buffer and paced delivery of at most one frame.
    void Pace(uint32_t now);

    // The frame the stream is at; 0 while it waits for a key frame to start.
    uint32_t CurrentFrame() const { return synced_ ? current_ : 0; }
    uint32_t AudioFrame() const { return audioFrame_; }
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

    static bool InsertSorted(std::vector<Packet>& list, Packet&& packet);
    // How many entries the whole frames at the head of a sorted list take:
    // frames numbered on from frame (which moves past them), each with its
    // packets 0 to its last. onWhole gets each whole frame's last packet.
    template <typename OnWhole>
    static size_t WalkWholeFrames(const std::vector<Packet>& list, uint32_t& frame, OnWhole onWhole);
    void OnAudioPacket(Packet&& packet);
    void DeliverAudio();
    void OnVideoPacket(Packet&& packet, uint32_t now);
    void Jump(uint32_t frame);
    void SyncAt(uint32_t frame);
    bool Takes(const Packet& packet);
    void Admit(Packet&& packet, uint32_t now);
    void CompletionPass(uint32_t now);
    void MoveCompleteFrames();
    bool Resynchronise();
    void KeyFrameSkip();
    void ForgetRequestsBefore(uint32_t frame);
    void TrimReady();
    void ResendScan(uint32_t now);
    void Request(uint32_t frame, uint32_t index, bool key, Packet& from, uint32_t now);
    void DeliverOne(uint32_t now);

    IReorderSink& sink_;
    std::atomic<uint32_t>* counter_;
    ReorderLimits limits_;
    std::vector<Packet> video_;
    std::vector<Packet> audio_;
    std::deque<Packet> ready_;  // head first
    std::map<Key, Requests> resend_;
    FrameNumbering numbering_;
    Packet held_;  // a packet far from the current frame, until the next one confirms it
    FrameNumbering audioNumbering_;
    Packet heldAudio_;
    bool synced_ = false;  // a key frame started the stream at current_
    uint32_t current_ = 0;
    bool audioSynced_ = false;
    uint32_t audioFrame_ = 0;
    bool preBuffer_ = true;
    bool delivered_ = false;
    uint32_t lastDelivery_ = 0;
    uint32_t intervalMs_;
    bool scanned_ = false;
    uint32_t lastScan_ = 0;
    bool scanNow_ = false;
    std::vector<uint8_t> frame_;
};

// Encodes a resend request.
void EncodeResendRequest(uint32_t frame, uint32_t index, uint32_t counter, uint8_t out[kResendRequestSize]);

}  // namespace devlink
