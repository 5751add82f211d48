#pragma once

// Media packets as a device writes them, with the test's own little-endian
// writer (never the library's head code).

#include <cstdint>
#include <vector>

namespace mediabytes {

constexpr uint8_t kKey = 14, kP = 11, kAudio = 13;

inline void Put32(std::vector<unsigned char>& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(word >> shift));
}

// One COMM_HEAD packet: the 28-byte head (magic, command, the body's length
// at +24, the rest 0), then the body.
inline std::vector<unsigned char> CommPacket(uint32_t command, const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> out;
    Put32(out, 0x4567);
    Put32(out, command);
    for (int word = 0; word < 4; ++word)
        Put32(out, 0);
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One packet: 32-byte media head, then payloadSize bytes of fill (or the
// size announced but fewer bytes sent when sentBytes is smaller).
inline std::vector<unsigned char> Packet(uint8_t type, uint32_t frame, uint32_t index, uint32_t count,
                                         uint32_t payloadSize, uint8_t fill, uint32_t magic = 0x4567)
{
    std::vector<unsigned char> out;
    Put32(out, magic);
    Put32(out, frame);
    Put32(out, index);
    Put32(out, count);
    Put32(out, uint32_t(type) << 24);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, payloadSize);
    out.insert(out.end(), payloadSize, fill);
    return out;
}

// A whole video frame of the given size cut into 1024-byte pieces; the
// payload bytes are the frame number plus the piece index.
inline std::vector<unsigned char> Frame(uint8_t type, uint32_t frame, uint32_t size)
{
    const uint32_t count = (size + 1023) / 1024;
    std::vector<unsigned char> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t piece = i + 1 < count ? 1024 : size - i * 1024;
        const auto packet = Packet(type, frame, i, count, piece, uint8_t(frame + i));
        out.insert(out.end(), packet.begin(), packet.end());
    }
    return out;
}

}  // namespace mediabytes
