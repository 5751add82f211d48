#pragma once

#include <cstdint>

// The device protocol's 28-byte packet head: seven little-endian u32.
struct COMM_HEAD {
    uint32_t magic;     // 0x4567 when sent; 0x4567 or 0 accepted
    uint32_t command;   // a reply carries the request's number plus 1000
    uint32_t sequence;  // request-specific (upgrade packet number, 1042 piece offset)
    uint32_t version;   // login reply: version word; 1042 reply: total length
    uint32_t param;     // request-specific; 1000 reply: piece index
    uint32_t result;    // 0 success, else passed to the caller
    uint32_t length;    // body bytes behind the head
};
static_assert(sizeof(COMM_HEAD) == 28, "COMM_HEAD is 28 bytes on the wire");

constexpr uint32_t kCommMagic = 0x4567;
constexpr uint32_t kCommHeadSize = 28;
constexpr uint32_t kMediaHeadSize = 32;
constexpr uint32_t kPacketBufferSize = 1263616;

// Words of a head or media head in a byte buffer (little-endian).
inline uint32_t WordAt(const unsigned char* bytes, uint32_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

inline void PutWord(unsigned char* bytes, uint32_t offset, uint32_t value)
{
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
    bytes[offset + 2] = uint8_t(value >> 16);
    bytes[offset + 3] = uint8_t(value >> 24);
}

// The head of 28 wire bytes, and back.
COMM_HEAD DecodeCommHead(const unsigned char* bytes);
void EncodeCommHead(const COMM_HEAD& head, unsigned char* bytes);
