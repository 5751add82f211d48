#pragma once

// The 24-byte command head, written and read the way a device does it: the
// mark 0xAF 0xAF, version, sequence, two zero bytes, command id, request id,
// payload length, two zero bytes, the XOR of the 22 bytes before it and the
// end mark 0x23, all numbers big-endian.

#include <cstdint>
#include <cstring>
#include <string>

#include "tools/common/WireBytes.h"

namespace toolwire {

constexpr size_t kHeadLength = 24;

struct WireHead {
    uint16_t version = 1;
    uint16_t sequence = 0;
    uint32_t commandId = 0;
    uint32_t requestId = 0;
    uint32_t payloadLength = 0;
};

inline uint8_t headCheck(const uint8_t* bytes)
{
    uint8_t check = 0;
    for (size_t i = 0; i < 22; ++i)
        check ^= bytes[i];
    return check;
}

// Writes kHeadLength bytes to out.
inline void packHead(const WireHead& head, uint8_t* out)
{
    std::memset(out, 0, kHeadLength);
    out[0] = 0xAF;
    out[1] = 0xAF;
    putU16(out + 2, head.version);
    putU16(out + 4, head.sequence);
    putU32(out + 8, head.commandId);
    putU32(out + 12, head.requestId);
    putU32(out + 16, head.payloadLength);
    out[22] = headCheck(out);
    out[23] = 0x23;
}

// Reads kHeadLength bytes; false unless both marks and the check agree.
inline bool unpackHead(const uint8_t* bytes, WireHead& head)
{
    if (bytes[0] != 0xAF || bytes[1] != 0xAF || bytes[23] != 0x23 || headCheck(bytes) != bytes[22])
        return false;
    head.version = getU16(bytes + 2);
    head.sequence = getU16(bytes + 4);
    head.commandId = getU32(bytes + 8);
    head.requestId = getU32(bytes + 12);
    head.payloadLength = getU32(bytes + 16);
    return true;
}

// Head and body as one frame; the head's payload length is the body's.
inline std::string makeFrame(const WireHead& head, const std::string& body)
{
    WireHead withLength = head;
    withLength.payloadLength = static_cast<uint32_t>(body.size());
    uint8_t bytes[kHeadLength];
    packHead(withLength, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), kHeadLength) + body;
}

// Reads a whole frame (a datagram): false unless the head is valid and the
// payload complete; bytes after the payload are ignored.
inline bool readFrame(const std::string& data, WireHead& head, std::string& body)
{
    if (data.size() < kHeadLength || !unpackHead(reinterpret_cast<const uint8_t*>(data.data()), head))
        return false;
    if (data.size() - kHeadLength < head.payloadLength)
        return false;
    body = data.substr(kHeadLength, head.payloadLength);
    return true;
}

}  // namespace toolwire
