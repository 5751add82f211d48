#pragma once

// The packet of the older discovery protocol: one UDP datagram holds a
// 24-byte head and a payload. Every multi-byte field is big-endian.
//
// Results are 0 or a negative code:
//   -2 a buffer could not be reserved, or the datagram would reach 10 MiB
//   -4 no bytes to decode
//   -231 fewer than 24 bytes, first byte not 0xFF, or a payload length that
//        differs from the bytes that follow the head
//   -232 the head could not be appended  -233 the head could not be consumed
//   -234 a head field or the payload could not be appended

#include <cstdint>

#include "base/ByteBuffer.h"

namespace oldproto {

constexpr int kPacketHeadLength = 24;
constexpr uint8_t kPacketMarker = 0xFF;
// A datagram must stay below this size.
constexpr int kMaxPacketLength = 10 * 1024 * 1024;

class PacketHead {
public:
    PacketHead() = default;
    virtual ~PacketHead();

    // Replaces out's content by the 24 head bytes.
    int encode(ByteBuffer& out) const;
    // Reads the head from the first 24 of size bytes; only the marker is
    // checked.
    int decode(const uint8_t* bytes, int size);
    // Reads the head from the first 24 unread bytes of in; nothing consumed.
    int decode(const ByteBuffer& in);

    uint8_t marker = kPacketMarker;
    uint8_t version = 1;
    uint32_t word1 = 1;
    uint32_t word2 = 1;
    uint8_t byte1 = 0;
    uint32_t word3 = 0;
    uint16_t short1 = 0;
    uint8_t spare[3] = {0, 0, 0};
    uint32_t payloadLength = 0;
};

class Packet {
public:
    Packet() = default;
    virtual ~Packet();

    // The payload becomes a copy of src's unread bytes. False when no room
    // could be reserved for them.
    bool setPayload(const ByteBuffer& src);
    // Replaces out's content by the whole datagram: head and payload.
    int encode(ByteBuffer& out);
    // Checks and consumes the head of in; in's unread bytes are then exactly
    // the payload.
    int decode(ByteBuffer& in);

    PacketHead head;
    ByteBuffer payload;
};

}  // namespace oldproto
