/*
 * Cuts blocks of a byte stream into whole packets for a sink, and converts the 28-byte head to and
 * from its struct. Feed first tries a new packet where it lies in the block; one split across
 * blocks is gathered in the buffer, head first, then body, and dispatched from there. The fields
 * carry a half-read packet from one feed to the next without a lock, so calls on one collector
 * must not overlap.
 */
#include "netclient/PacketCollector.h"

#include <cstring>
#include <new>

COMM_HEAD DecodeCommHead(const unsigned char* bytes)
{
    COMM_HEAD head;
    head.magic = WordAt(bytes, 0);
    head.command = WordAt(bytes, 4);
    head.sequence = WordAt(bytes, 8);
    head.version = WordAt(bytes, 12);
    head.param = WordAt(bytes, 16);
    head.result = WordAt(bytes, 20);
    head.length = WordAt(bytes, 24);
    return head;
}

void EncodeCommHead(const COMM_HEAD& head, unsigned char* bytes)
{
    PutWord(bytes, 0, head.magic);
    PutWord(bytes, 4, head.command);
    PutWord(bytes, 8, head.sequence);
    PutWord(bytes, 12, head.version);
    PutWord(bytes, 16, head.param);
    PutWord(bytes, 20, head.result);
    PutWord(bytes, 24, head.length);
}

// A failed allocation does not throw: buffer_ stays null and Feed answers kNoBuffer.
PacketCollector::PacketCollector(uint32_t capacity)
    : buffer_(new (std::nothrow) unsigned char[capacity]), capacity_(capacity)
{
    if (buffer_ != nullptr)
        std::memset(buffer_, 0, 4);
}

PacketCollector::~PacketCollector()
{
    delete[] buffer_;
}

// headSize_ is left alone, as Feed asks the sink for it at the start of a packet.
void PacketCollector::Reset()
{
    expectingHead_ = true;
    bodyLength_ = 0;
    headBytes_ = 0;
    bodyBytes_ = 0;
    headHeld_ = false;
    packetBorrowed_ = false;
}

bool PacketCollector::StartBody(Sink& sink)
{
    int kind = 0;
    // The length is compared with the room left, not added to the head size: 0xFFFFFFF0 plus 28
    // would wrap to 12 and pass.
    sink.BodyOf(buffer_, bodyLength_, kind);
    // The announced length is checked against the buffer before a single
    // body byte is stored.
    if (bodyLength_ > capacity_ - headSize_) {
        sink.TooLong(kind, bodyLength_, headSize_);
        return false;
    }
    bodyBytes_ = 0;
    expectingHead_ = false;
    return true;
}

int PacketCollector::Feed(const unsigned char* data, uint32_t length, Sink& sink, uint32_t* taken)
{
    if (buffer_ == nullptr)
        return kNoBuffer;
    const unsigned char* const start = data;
    // taken is written for kHeld and kGoOn only; after kBroken or kNoBuffer it keeps the caller's
    // value.
    auto held = [&] {
        if (taken != nullptr)
            *taken = uint32_t(data - start);
        return kHeld;
    };
    const bool borrowed = sink.Borrowed();
    const bool underWay = headHeld_ || !expectingHead_ || headBytes_ > 0;
    if (underWay && borrowed && !packetBorrowed_)
        return held();  // the reader that began the packet finishes it
    // Once the other reader feeds, a borrowed feed may no longer finish the packet under way.
    if (!borrowed)
        packetBorrowed_ = false;
    if (headHeld_) {
        if (sink.Holds(buffer_))
            return held();
        headHeld_ = false;
        if (!StartBody(sink))
            return kBroken;
        // The loop below does not run when length is 0, so a packet without a body goes out here.
        if (bodyLength_ == 0) {
            expectingHead_ = true;
            headBytes_ = 0;
            if (!sink.Dispatch(buffer_, headSize_))
                return kBroken;
        }
    }
    while (length > 0) {
        if (expectingHead_) {
            if (headBytes_ == 0) {
                headSize_ = sink.HeadSize();
                const InPlace whole = DispatchInPlace(data, length, sink);
                if (whole == InPlace::broken)
                    return kBroken;
                if (whole == InPlace::held)
                    return held();
                if (whole == InPlace::dispatched)
                    continue;
            }
            if (headBytes_ == 0)
                packetBorrowed_ = borrowed;
            const uint32_t take = headSize_ - headBytes_ < length ? headSize_ - headBytes_ : length;
            std::memcpy(buffer_ + headBytes_, data, take);
            headBytes_ += take;
            data += take;
            length -= take;
            if (headBytes_ < headSize_)
                break;
            // Unlike a packet held in place, this head is already copied: taken counts its bytes,
            // and they must not be fed again.
            if (sink.Holds(buffer_)) {
                headHeld_ = true;
                return held();
            }
            if (!StartBody(sink))
                return kBroken;
        }
        // An empty body has 0 missing and falls through to the dispatch, even at the end of the
        // block.
        const uint32_t missing = bodyLength_ - bodyBytes_;
        const uint32_t take = missing < length ? missing : length;
        std::memcpy(buffer_ + headSize_ + bodyBytes_, data, take);
        bodyBytes_ += take;
        data += take;
        length -= take;
        if (bodyBytes_ < bodyLength_)
            break;
        expectingHead_ = true;
        headBytes_ = 0;
        if (!sink.Dispatch(buffer_, headSize_ + bodyLength_))
            return kBroken;
    }
    if (taken != nullptr)
        *taken = uint32_t(data - start);
    return kGoOn;
}

// A packet that lies whole in the block is handed over where it lies, not
// copied into the buffer first: a busy stream's blocks hold dozens of them.
// Dispatched moves data and length past the packet; none leaves a block that
// does not hold a whole packet to the buffer.
PacketCollector::InPlace PacketCollector::DispatchInPlace(const unsigned char*& data, uint32_t& length,
                                                          Sink& sink)
{
    if (length < headSize_)
        return InPlace::none;
    if (sink.Holds(data))
        return InPlace::held;
    int kind = 0;
    uint32_t bodyLength = 0;
    sink.BodyOf(data, bodyLength, kind);
    // The buffer's limit holds here too, so whether a packet is too long does not depend on how
    // the blocks were cut.
    if (bodyLength > capacity_ - headSize_) {
        sink.TooLong(kind, bodyLength, headSize_);
        return InPlace::broken;
    }
    // length is at least headSize_ here, so this cannot wrap. A 28-byte head announcing 100 in a
    // block of 90 has 62 behind it and goes to the buffer.
    if (bodyLength > length - headSize_)
        return InPlace::none;
    const uint32_t packet = headSize_ + bodyLength;
    const unsigned char* at = data;
    data += packet;
    length -= packet;
    return sink.Dispatch(at, packet) ? InPlace::dispatched : InPlace::broken;
}
