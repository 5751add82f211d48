/*
 * Turns a packet into the bytes of a datagram and back. When encoding, the packet sizes the
 * output, stores the payload length in its head and lets the head lay out its fields at fixed
 * offsets. Decoding checks the head against the bytes behind it before consuming it. The decoded
 * payload stays in the caller's buffer; the payload member is not filled.
 */
#include "searcher/older/OldPacket.h"

#include <cstring>

#include "base/ErrorCodes.h"
#include "searcher/older/OldWire.h"

namespace oldproto {

PacketHead::~PacketHead() = default;

int PacketHead::encode(ByteBuffer& out) const
{
    if (!out.reserve(kPacketHeadLength))
        return -2;
    uint8_t bytes[kPacketHeadLength];
    bytes[0] = marker;
    bytes[1] = version;
    ::wire::writeU32(bytes + 2, word1);
    ::wire::writeU32(bytes + 6, word2);
    bytes[10] = byte1;
    ::wire::writeU32(bytes + 11, word3);
    ::wire::writeU16(bytes + 15, short1);
    std::memcpy(bytes + 17, spare, sizeof spare);
    ::wire::writeU32(bytes + 20, payloadLength);
    if (!out.append(bytes, sizeof bytes))
        return kSdkPacketNotMade;
    return 0;
}

int PacketHead::decode(const uint8_t* bytes, int size)
{
    if (bytes == nullptr)
        return -4;
    if (size < kPacketHeadLength)
        return kSdkPacketHeadBad;
    // A wrong first byte is still stored here, while the other fields keep their old values.
    marker = bytes[0];
    if (marker != kPacketMarker)
        return kSdkPacketHeadBad;
    version = bytes[1];
    word1 = ::wire::readU32(bytes + 2);
    word2 = ::wire::readU32(bytes + 6);
    byte1 = bytes[10];
    word3 = ::wire::readU32(bytes + 11);
    short1 = ::wire::readU16(bytes + 15);
    std::memcpy(spare, bytes + 17, sizeof spare);
    payloadLength = ::wire::readU32(bytes + 20);
    return 0;
}

int PacketHead::decode(const ByteBuffer& in)
{
    if (in.getLength() < static_cast<uint32_t>(kPacketHeadLength))
        return kSdkPacketHeadBad;
    return decode(in.getReadPosition(), kPacketHeadLength);
}

Packet::~Packet() = default;

bool Packet::setPayload(const ByteBuffer& src)
{
    // reserve refuses a size of 0, so an empty source is handled by dropping the old storage.
    if (src.getLength() == 0) {
        payload = ByteBuffer();
        return true;
    }
    if (!payload.reserve(static_cast<int>(src.getLength())))
        return false;
    return payload.assignBuffer(src);
}

int Packet::encode(ByteBuffer& out)
{
    uint64_t length = payload.getLength();
    // A payload of 10485735 bytes makes 10485759 with the head and passes; one byte more is
    // refused.
    if (length + kPacketHeadLength >= static_cast<uint64_t>(kMaxPacketLength))
        return -2;
    if (!out.reserve(static_cast<int>(length) + kPacketHeadLength))
        return -2;
    head.payloadLength = static_cast<uint32_t>(length);
    ByteBuffer headBytes;
    int rc = head.encode(headBytes);
    if (rc != 0)
        return rc;
    if (!out.appendBuffer(headBytes))
        return kSdkPacketHeadNotMade;
    // appendBuffer refuses an empty buffer, so a packet without payload must skip it.
    if (length > 0 && !out.appendBuffer(payload))
        return kSdkPacketNotMade;
    return 0;
}

int Packet::decode(ByteBuffer& in)
{
    int rc = head.decode(in);
    if (rc != 0)
        return rc;
    // Cannot wrap below zero, because head.decode has already refused fewer than 24 bytes.
    if (in.getLength() - kPacketHeadLength != head.payloadLength)
        return kSdkPacketHeadBad;
    if (!in.consume(kPacketHeadLength))
        return kSdkPacketPayloadBad;
    return 0;
}

}  // namespace oldproto
