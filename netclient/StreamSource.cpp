#include "netclient/StreamSource.h"

#include <cstring>
#include <new>

namespace devlink {

namespace {

constexpr uint32_t kMagic = 0x4567;
constexpr uint32_t kHeadBytes = 32;
constexpr uint8_t kKeyFrame = 14, kOtherFrame = 11, kSound = 13;

uint32_t Word(const unsigned char* bytes, uint32_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Whether `to` lies 1 to kProbationStep numbers past `from` (wrapping at 32
// bits).
bool NumberOn(uint32_t from, uint32_t to)
{
    const uint32_t ahead = to - from;
    return ahead >= 1 && ahead <= StreamSource::kProbationStep;
}

}  // namespace

SourcePacket ReadSourcePacket(const unsigned char* data, uint32_t length)
{
    SourcePacket packet;
    if (data == nullptr || length < kHeadBytes || Word(data, 0) != kMagic)
        return packet;
    if (Word(data, 28) > length - kHeadBytes)
        return packet;
    const uint8_t type = data[19];
    const uint32_t index = Word(data, 8), count = Word(data, 12);
    if (type == kSound) {
        packet.kind = SourcePacket::sound;
    } else if (type == kKeyFrame || type == kOtherFrame) {
        if (index >= count)
            return packet;
        packet.kind = SourcePacket::video;
    } else {
        return packet;
    }
    packet.number = Word(data, 4);
    packet.index = index;
    packet.count = count;
    return packet;
}

void StreamSource::Expect(uint16_t port, uint32_t now)
{
    DropRun();
    known_ = true;
    port_ = port;
    heard_ = now;
}

void StreamSource::Reset()
{
    *this = StreamSource();
}

SourceDecision StreamSource::Step(uint16_t port, const SourcePacket& packet, uint32_t now)
{
    if (known_ && port == port_) {
        heard_ = now;
        if (!running_)
            return {SourceStep::stream, 0};
        const uint32_t dropped = DropRun();
        CountDropped(runPort_, dropped);
        return {SourceStep::stream, dropped};
    }
    return OtherPort(port, packet, now);
}

SourceDecision StreamSource::OtherPort(uint16_t port, const SourcePacket& packet, uint32_t now)
{
    uint32_t dropped = 0;
    if (running_ && port != runPort_) {
        // One run at a time: a third port breaks nothing, unless the run's
        // port went silent (a lone stray must not hold the probation).
        if (now - runHeard_ < kQuietMs) {
            CountDropped(port, 1);
            return {SourceStep::dropped, 0};
        }
        dropped = DropRun();
        CountDropped(runPort_, dropped);
    }
    if (packet.kind == SourcePacket::other) {
        // No media packet: it breaks its port's run and starts none.
        if (running_) {
            dropped = DropRun();
            CountDropped(runPort_, dropped);
        }
        CountDropped(port, 1);
        return {SourceStep::dropped, dropped};
    }
    if (!running_) {
        StartRun(port, packet, now);
        return {SourceStep::kept, dropped};
    }
    return Extend(packet, now);
}

// A media packet of the run's port.
SourceDecision StreamSource::Extend(const SourcePacket& packet, uint32_t now)
{
    bool moved = false;
    if (!Follows(packet, moved)) {
        const uint32_t dropped = DropRun();
        CountDropped(runPort_, dropped);
        StartRun(runPort_, packet, now);
        return {SourceStep::kept, dropped};
    }
    Chain& chain = packet.kind == SourcePacket::video ? video_ : sound_;
    chain = {true, packet.number, packet.index, packet.count};
    ++runLength_;
    runMoved_ = runMoved_ || moved;
    runHeard_ = now;
    const bool quiet = !known_ || now - heard_ >= kQuietMs;
    if (runLength_ >= kProbation && runMoved_ && quiet) {
        known_ = true;
        port_ = runPort_;
        heard_ = now;
        running_ = false;
        kept_ = 0;
        return {SourceStep::moved, 0};
    }
    if (kept_ < kKeptMax) {
        ++kept_;
        return {SourceStep::kept, 0};
    }
    CountDropped(runPort_, 1);
    return {SourceStep::kept, 1};
}

bool StreamSource::Follows(const SourcePacket& packet, bool& moved) const
{
    if (packet.kind == SourcePacket::sound) {
        if (!sound_.on)
            return true;
        moved = NumberOn(sound_.number, packet.number);
        return moved;
    }
    if (!video_.on)
        return true;
    if (packet.number == video_.number)
        return packet.count == video_.count && packet.index == video_.index + 1;
    moved = video_.index + 1 == video_.count && packet.index == 0 && NumberOn(video_.number, packet.number);
    return moved;
}

void StreamSource::StartRun(uint16_t port, const SourcePacket& packet, uint32_t now)
{
    running_ = true;
    runPort_ = port;
    runLength_ = 1;
    runMoved_ = false;
    runHeard_ = now;
    video_ = Chain();
    sound_ = Chain();
    Chain& chain = packet.kind == SourcePacket::video ? video_ : sound_;
    chain = {true, packet.number, packet.index, packet.count};
    kept_ = 1;
}

uint32_t StreamSource::DropRun()
{
    const uint32_t dropped = running_ ? kept_ : 0;
    running_ = false;
    kept_ = 0;
    return dropped;
}

void StreamSource::CountDropped(uint16_t port, uint32_t count)
{
    if (count == 0)
        return;
    otherDropped_ += count;
    droppedPort_ = port;
}

SourceGate::SourceGate() = default;
SourceGate::~SourceGate() = default;

void SourceGate::Expect(uint16_t port, uint32_t now)
{
    source_.Expect(port, now);
    DropOldest(kept_);
}

void SourceGate::Reset()
{
    source_.Reset();
    DropOldest(kept_);
}

bool SourceGate::Offer(uint16_t port, const unsigned char* data, uint32_t length, uint32_t now,
                       ISourceSink& sink, bool* moved)
{
    if (moved != nullptr)
        *moved = false;
    // The stream's port goes on whatever it sends: its head is not read. A
    // datagram of another port longer than a slot is no media packet of a
    // live stream: it is read as none, so that it is never kept.
    const bool ownPort = source_.Known() && port == source_.Port();
    const SourcePacket packet =
        ownPort || length > kKeptBytes ? SourcePacket() : ReadSourcePacket(data, length);
    const SourceDecision decision = source_.Step(port, packet, now);
    if (decision.drop != 0)
        DropOldest(decision.drop);
    switch (decision.step) {
    case SourceStep::stream: return sink.OnSourceDatagram(data, length);
    case SourceStep::kept: Keep(data, length); return true;
    case SourceStep::dropped: return true;
    case SourceStep::moved: break;
    }
    if (moved != nullptr)
        *moved = true;
    while (kept_ != 0) {
        const unsigned char* slot = ring_.get() + size_t(first_) * kKeptBytes;
        const uint32_t slotLength = lengths_[first_];
        // Taken off before it goes: a sink that stops the stream leaves
        // only the rest behind, which is dropped.
        DropOldest(1);
        if (!sink.OnSourceDatagram(slot, slotLength)) {
            DropOldest(kept_);
            return false;
        }
    }
    return sink.OnSourceDatagram(data, length);
}

void SourceGate::Keep(const unsigned char* data, uint32_t length)
{
    if (ring_ == nullptr) {
        // Without the memory the run's datagrams are lost when it passes,
        // nothing else: the stream goes on from the one that moved it.
        ring_.reset(new (std::nothrow) unsigned char[size_t(StreamSource::kKeptMax) * kKeptBytes]);
        if (ring_ == nullptr)
            return;
    }
    if (kept_ == StreamSource::kKeptMax)
        DropOldest(1);
    const uint32_t slot = (first_ + kept_) % StreamSource::kKeptMax;
    std::memcpy(ring_.get() + size_t(slot) * kKeptBytes, data, length);
    lengths_[slot] = length;
    ++kept_;
}

void SourceGate::DropOldest(uint32_t count)
{
    if (count > kept_)
        count = kept_;
    first_ = (first_ + count) % StreamSource::kKeptMax;
    kept_ -= count;
}

}  // namespace devlink
