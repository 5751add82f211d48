#pragma once
// spandsp used directly as the reference the codecs are checked against.
#include <stdbool.h>
#include <stdint.h>

#include <cmath>
#include <vector>

// spandsp needs its base header first, then its bit operations.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/bitstream.h>
#include <spandsp/g711.h>
#include <spandsp/g722.h>
#include <spandsp/g726.h>
#include <spandsp/ima_adpcm.h>

// A voice-like test signal: two tones and a slow sweep, 16-bit.
inline std::vector<int16_t> TestSignal(int samples, int rate = 16000)
{
    std::vector<int16_t> out(samples);
    for (int i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / rate;
        double v = 9000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * (300 + 2000 * t) * t) +
                   3000 * std::sin(2 * M_PI * 3100 * t);
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

inline std::vector<uint8_t> ToBytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> out(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(pcm[i]);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    return out;
}

inline std::vector<int16_t> ToSamples(const uint8_t* p, int bytes)
{
    std::vector<int16_t> out(bytes / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
    return out;
}
