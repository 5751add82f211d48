#pragma once

#include <cstdint>
#include <memory>

// Which datagrams from the device's address are a live stream's: those of
// one source, the device's address and one port, as a receiver of
// real-time media takes a source by its transport address. Another port of
// the device's address (a device that still sends the stream of an
// earlier open, a second encoder sending to the same client port, any
// other sender on that host) is not the stream: its datagrams never reach
// the frame building or the reordering, and never move, hold or confirm
// anything there.
//
// The stream's port is given (over UDP, the port that answered the open)
// or found: in center mode and for multicast the first port whose
// datagrams pass probation. The stream moves to another port only when
// that port's datagrams pass probation:
// - kProbation (3) datagrams from that port in a row, with no datagram of
//   the stream's port between them (a third port's are dropped and break
//   nothing: one run is in probation at a time, until it passes or
//   breaks), each one's media numbering following the one before of its
//   kind (a copy does not): for video the next
//   piece of the same frame (same count), or the first piece of a frame 1
//   to kProbationStep numbers on after a frame's last piece; for sound a
//   payload 1 to kProbationStep numbers on. The first packet of a kind in
//   the run starts that kind's chain. At least one of the moves must go
//   from one frame or payload to the next (pieces of one frame alone do
//   not pass: another sender's frame of many pieces comes in a row too).
// - and the stream's port has been silent for kQuietMs: a second stream
//   beside the device's, whatever its bursts, never takes it while the
//   device sends, while a device whose sender restarted on a new socket
//   goes on within kQuietMs (a device that sends less often than that may
//   lose its stream to such a second stream).
// The datagrams of a run are kept (at most kKeptMax, the oldest dropped
// beyond) and go on, first, when the run passes, so that a port move costs
// nothing while the new port's datagrams fit; they are dropped when the
// run breaks: a datagram of its port that does not follow breaks it and
// starts a new one with itself (one that is no media packet starts none),
// and any datagram of the stream's port ends it. A run whose port has been silent for kQuietMs
// breaks at the next datagram of another port, which starts a run of its
// own: a lone stray that came before the stream's port is known (center
// mode, multicast) holds the probation for no longer than that. A lone
// stray, a copy, another sender's burst or a flood of unrelated heads never
// moves the stream. A sender that forges the device's address and port is
// the device here: its datagrams go on.
//
// Pure: time is passed in (milliseconds of the library tick, wrapping at 32
// bits), no I/O; StreamSource allocates nothing, SourceGate its kept copies
// once, on first use. Not thread-safe: the channel's receive thread runs it.

namespace devlink {

// What the source rule reads of a datagram: its packet's media head (one
// packet per datagram). Anything that is no media packet (shorter than 32
// bytes, another magic, a type neither video nor sound, a payload size
// beyond the datagram's end, a video piece at or past its frame's count)
// is `other`.
struct SourcePacket {
    enum Kind : uint8_t { other, video, sound };
    Kind kind = other;
    uint32_t number = 0;  // the frame word
    uint32_t index = 0;
    uint32_t count = 0;
};
SourcePacket ReadSourcePacket(const unsigned char* data, uint32_t length);

enum class SourceStep : uint8_t {
    stream,   // of the stream's port: goes on
    kept,     // another port's, in probation: kept until its run passes or breaks
    moved,    // its run passed: the stream's port is its port now; the kept datagrams go on first, then this
              // one
    dropped,  // another port's that extends no run and starts none (no media head, or a third port's):
              // dropped
};

struct SourceDecision {
    SourceStep step = SourceStep::stream;
    // How many of the oldest kept datagrams are dropped before this one is
    // placed: all of them when a run breaks or the stream's port speaks,
    // the oldest when the kept ones are at kKeptMax.
    uint32_t drop = 0;
};

class StreamSource {
public:
    static constexpr uint32_t kProbation = 3;
    static constexpr uint32_t kProbationStep = 32;
    static constexpr uint32_t kQuietMs = 300;
    static constexpr uint32_t kKeptMax = 64;

    // No port yet: the first run that passes probation names it.
    StreamSource() = default;
    // The stream's port is `port`, heard at `now` (over UDP: the port the
    // open's answer came from, when it came). Ends a run in probation: its
    // kept datagrams are the caller's to drop (SourceGate::Expect does).
    void Expect(uint16_t port, uint32_t now);
    // Forgets the port, any run and the count (a new stream).
    void Reset();

    // The step of a datagram from the device's address and `port`, read as
    // `packet`, that came at `now`.
    SourceDecision Step(uint16_t port, const SourcePacket& packet, uint32_t now);

    bool Known() const { return known_; }
    uint16_t Port() const { return port_; }  // 0 while unknown
    uint32_t Kept() const { return kept_; }
    // Datagrams of other ports dropped so far (counted as they are dropped:
    // at once, or kept and dropped later), and the port of the last of them
    // (0 before any).
    uint64_t OtherPortDropped() const { return otherDropped_; }
    uint16_t LastDroppedPort() const { return droppedPort_; }

private:
    struct Chain {
        bool on = false;
        uint32_t number = 0, index = 0, count = 0;
    };
    bool Follows(const SourcePacket& packet, bool& moved) const;
    void StartRun(uint16_t port, const SourcePacket& packet, uint32_t now);
    // Ends the run in probation; its kept datagrams are dropped.
    uint32_t DropRun();
    SourceDecision OtherPort(uint16_t port, const SourcePacket& packet, uint32_t now);
    SourceDecision Extend(const SourcePacket& packet, uint32_t now);
    void CountDropped(uint16_t port, uint32_t count);

    bool known_ = false;
    uint16_t port_ = 0;
    uint32_t heard_ = 0;  // when the stream's port was last heard
    // The run of another port in probation.
    bool running_ = false;
    uint16_t runPort_ = 0;
    uint32_t runLength_ = 0;
    bool runMoved_ = false;  // it went from one frame or payload to the next
    uint32_t runHeard_ = 0;  // when its port was last heard
    Chain video_, sound_;
    uint32_t kept_ = 0;
    uint64_t otherDropped_ = 0;
    uint16_t droppedPort_ = 0;
};

// The rule with the datagrams its probation keeps: what the datagram
// channel runs for each datagram from the device's address, and what the
// tests feed. Copies of kept datagrams (media packets, at most
// kKeptBytes each; a longer datagram of another port is no media packet
// and starts no run) live in a ring allocated on the first one.
class ISourceSink {
public:
    // One datagram that goes on; false stops the stream (what is left of a
    // replay is dropped).
    virtual bool OnSourceDatagram(const unsigned char* data, uint32_t length) = 0;

protected:
    ~ISourceSink() = default;
};

class SourceGate {
public:
    static constexpr uint32_t kKeptBytes = 32 + 1400;  // a media head and the largest payload

    SourceGate();
    ~SourceGate();
    SourceGate(const SourceGate&) = delete;
    SourceGate& operator=(const SourceGate&) = delete;

    const StreamSource& Source() const { return source_; }
    // StreamSource::Expect and Reset, with the kept copies dropped.
    void Expect(uint16_t port, uint32_t now);
    void Reset();

    // Runs the rule on one datagram and hands what goes on to `sink`, in
    // order (kept ones first when a run passes). Whether the stream goes on
    // (false: the sink stopped it). `moved` is set when the stream's port
    // changed (or was found) with this datagram.
    bool Offer(uint16_t port, const unsigned char* data, uint32_t length, uint32_t now, ISourceSink& sink,
               bool* moved = nullptr);

private:
    void Keep(const unsigned char* data, uint32_t length);
    void DropOldest(uint32_t count);

    StreamSource source_;
    std::unique_ptr<unsigned char[]> ring_;  // kKeptMax slots of kKeptBytes
    uint32_t lengths_[StreamSource::kKeptMax] = {};
    uint32_t first_ = 0;  // the oldest kept slot
    uint32_t kept_ = 0;
};

}  // namespace devlink
