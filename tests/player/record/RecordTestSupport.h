/*
 * Builds frame lists for the record tests and reads a frame's number back from a packet, which
 * lets a test name the frame it received.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkrec/MkRec.h"

namespace recordtest {

// Video frames with the given numbers; key frames where `key(n)` holds.
template <typename KeyRule>
std::vector<mkrec::Frame> videoFrames(const std::vector<uint32_t>& numbers, KeyRule key)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n : numbers) {
        mkrec::Frame f;
        f.type = key(n) ? 0x0E : 0x0B;
        f.number = n;
        f.payload = mkrec::h264Bytes(key(n), 40 + n % 7, static_cast<uint8_t>(n));
        out.push_back(f);
    }
    return out;
}

// Half-open: range(0, 3) gives 0, 1, 2, and from >= to gives an empty list.
inline std::vector<uint32_t> range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> out;
    for (uint32_t n = from; n < to; ++n)
        out.push_back(n);
    return out;
}

inline mkrec::Frame audioFrame(uint16_t type)
{
    mkrec::Frame a;
    a.type = 0x0D;
    a.payload = mkrec::audioPayload(type, mkrec::g711Bytes(160));
    return a;
}

// The packet must have at least 12 bytes. The low byte comes first: 2C 01 00 00 reads as 300.
inline uint32_t stampOf(const uint8_t* packet)
{
    return static_cast<uint32_t>(packet[8]) | (static_cast<uint32_t>(packet[9]) << 8) |
           (static_cast<uint32_t>(packet[10]) << 16) | (static_cast<uint32_t>(packet[11]) << 24);
}

}  // namespace recordtest
