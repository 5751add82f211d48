/*
 * Builds and reads back session datagrams as byte vectors. A test fills a Fields, directly or
 * through Fragment or Control, and Make lays it out as a 28-byte header followed by the payload,
 * with integers stored low byte first. Read takes the same offsets back out of a datagram into a
 * Seen, keeping the payload's size but not its bytes.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The session protocol's datagrams written and read by hand, field by field
// at their offsets, so that the tests do not check the library's encoder
// against itself.
namespace sessionbytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline uint16_t Get16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

inline uint32_t Get32(const Bytes& b, size_t at)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Fields {
    uint8_t type = 2;
    uint32_t msgId = 0;
    uint16_t fragIndex = 0;
    uint8_t last = 1;
    uint32_t timestamp = 0;
    std::string payload;
    uint32_t ackMsgId = 0;
    uint16_t ackFragIndex = 0;
    uint16_t magic = 0x4844;
    uint16_t version = 2;
};

inline Bytes Make(const Fields& f)
{
    // The zero fill matters: bytes 22 to 27 are written by nothing below and go out as 0.
    Bytes b(28 + f.payload.size(), 0);
    Put16(b, 0, f.magic);
    Put16(b, 2, f.version);
    Put32(b, 4, f.msgId);
    Put32(b, 8, f.ackMsgId);
    Put16(b, 12, f.fragIndex);
    Put16(b, 14, f.ackFragIndex);
    Put32(b, 16, f.timestamp);
    b[20] = f.type;
    b[21] = f.last;
    for (size_t i = 0; i < f.payload.size(); ++i)
        b[28 + i] = uint8_t(f.payload[i]);
    return b;
}

inline Bytes Fragment(uint8_t type, uint32_t msgId, uint16_t fragIndex, bool last, uint32_t timestamp,
                      const std::string& payload)
{
    Fields f;
    f.type = type;
    f.msgId = msgId;
    f.fragIndex = fragIndex;
    f.last = last ? 1 : 0;
    f.timestamp = timestamp;
    f.payload = payload;
    return Make(f);
}

inline Bytes Control(uint8_t type, uint32_t timestamp, uint32_t ackMsgId = 0, uint16_t ackFragIndex = 0)
{
    Fields f;
    f.type = type;
    f.timestamp = timestamp;
    f.ackMsgId = ackMsgId;
    f.ackFragIndex = ackFragIndex;
    return Make(f);
}

// What a test reads back from a datagram.
struct Seen {
    uint8_t type;
    uint32_t msgId;
    uint16_t fragIndex;
    uint8_t last;
    uint32_t ackMsgId;
    uint16_t ackFragIndex;
    size_t payloadBytes;
};

inline Seen Read(const Bytes& b)
{
    // The datagram must hold at least the 28 header bytes, as nothing here checks it; one of 33
    // bytes gives payloadBytes 5.
    return Seen{b[20], Get32(b, 4), Get16(b, 12), b[21], Get32(b, 8), Get16(b, 14), b.size() - 28};
}

}  // namespace sessionbytes
