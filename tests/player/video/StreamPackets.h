#pragma once

// Stream packets as a camera sends them, written byte by byte by the tests:
// 00 00 01 type, the payload length, a time stamp, then the payload,
// optionally behind the 32-byte media header. Light on purpose: no codec
// library, so that every player test can build its packets here.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace h264test {

inline void putLe16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct MediaHeader {
    uint16_t kind = 1;
    uint16_t codecType = 1;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t standard = 0;
    uint16_t length = 32;
    uint32_t timeStamp = 0;
};

// A stream packet: 00 00 01 type, payload length, time stamp, then the media
// header when given, then `coded`.
inline std::vector<uint8_t> packet(uint8_t type, const std::vector<uint8_t>& coded,
                                   const MediaHeader* header = nullptr, uint32_t timeStamp = 0)
{
    std::vector<uint8_t> b(12 + (header ? 32 : 0));
    b[2] = 1;
    b[3] = type;
    putLe32(b, 8, timeStamp);
    if (header != nullptr) {
        putLe32(b, 12, 0x06070809);
        putLe16(b, 16, header->kind);
        putLe16(b, 18, header->length);
        putLe16(b, 20, header->codecType);
        putLe16(b, 22, header->width);
        putLe16(b, 24, header->height);
        b[26] = header->standard;
        putLe32(b, 36, header->timeStamp);
        putLe32(b, 40, 0x0A0B0C0D);
    }
    b.insert(b.end(), coded.begin(), coded.end());
    putLe32(b, 4, static_cast<uint32_t>(b.size() - 12));
    return b;
}

}  // namespace h264test
