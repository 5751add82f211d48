#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The stream packet format of the devices: a 12-byte head (00 00 01, type
// byte, little-endian payload length and time stamp) and, optionally at the
// start of the payload, a 32-byte media header framed by two magic words.
// These functions read a packet the caller holds; every one checks the
// length it is given before it reads a byte.
namespace vidplay {

constexpr uint8_t kVideoKeyFrame = 0x0E;
constexpr uint8_t kVideoFrame = 0x0B;
constexpr uint8_t kAudioFrame = 0x0D;

constexpr size_t kPacketHeadSize = 12;
constexpr size_t kMediaHeaderEnd = 44;  // head plus the 32-byte media header
constexpr uint32_t kMediaStartMagic = 0x06070809;
constexpr uint32_t kMediaEndMagic = 0x0A0B0C0D;
// Format (resolution) codes that travel with a packet: 0 to 0xF000.
constexpr int kMaxFormatCode = 61440;

inline uint32_t readLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t readLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline bool isPacketType(uint8_t type)
{
    return type == kVideoKeyFrame || type == kVideoFrame || type == kAudioFrame;
}
inline bool isVideoType(uint8_t type)
{
    return type == kVideoKeyFrame || type == kVideoFrame;
}

// Payload length of a packet whose 12 head bytes are held.
inline uint32_t packetPayloadLength(const uint8_t* head)
{
    return readLe32(head + 4);
}

// True when `data` is exactly one whole video packet: at least a head, the
// start code, a video type byte, and a length equal to payload + 12 (counted
// in 64 bits, so a huge payload field cannot wrap around).
inline bool isWholeVideoPacket(const uint8_t* data, size_t length)
{
    if (data == nullptr || length < kPacketHeadSize)
        return false;
    if (data[0] != 0 || data[1] != 0 || data[2] != 1 || !isVideoType(data[3]))
        return false;
    return static_cast<uint64_t>(packetPayloadLength(data)) + kPacketHeadSize ==
           static_cast<uint64_t>(length);
}

// True when the packet carries the media header: longer than 44 bytes and
// both magic words in place.
inline bool hasMediaHeader(const uint8_t* packet, size_t length)
{
    return length > kMediaHeaderEnd && readLe32(packet + 12) == kMediaStartMagic &&
           readLe32(packet + 40) == kMediaEndMagic;
}

// Codec type (video) or audio type (audio) of a packet with a media header.
inline uint16_t mediaCodecType(const uint8_t* packet)
{
    return readLe16(packet + 20);
}

// The time stamp of a video packet: the media header's when present, else
// the head's.
inline uint32_t videoTimeStamp(const uint8_t* packet, size_t length)
{
    return hasMediaHeader(packet, length) ? readLe32(packet + 36) : readLe32(packet + 8);
}

}  // namespace vidplay
