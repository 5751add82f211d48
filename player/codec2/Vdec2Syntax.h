#pragma once
// The syntax elements of a macroblock, read from the bit reader. Every bit
// pattern reads as some value (see Vdec2Tables.h for the fixed results of the
// patterns no code has).
#include <cstdint>
#include <cstdlib>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Tables.h"

namespace vdec2 {

struct MacroblockHeader {
    bool skipped;
    bool intra;
    int cbp;  // bit 5 block 0 ... bit 2 block 3, bit 1 U, bit 0 V
};
inline MacroblockHeader readMacroblockHeader(BitReader& br, bool predicted)
{
    if (predicted && br.read(1) == 1) {
        return MacroblockHeader{true, false, 0};
    }
    const Tables& t = tables();
    uint32_t peek = br.peek(10);
    int kind = t.kind[predicted ? 1 : 0][peek >> 6];
    int kindLength = kind >> 4;
    int cbpy = t.cbpy[(peek >> (4 - kindLength)) & 63];
    br.skip(kindLength + (cbpy >> 4));
    bool intra = (kind & 4) != 0;
    int luma = intra ? (cbpy & 15) : 15 - (cbpy & 15);
    return MacroblockHeader{false, intra, luma << 2 | (kind & 3)};
}

/// A motion vector difference in half pixels, -64..62.
inline int readMotionDifference(BitReader& br)
{
    const Tables& t = tables();
    uint32_t peek = br.peek(13);
    uint16_t entry = peek >= 512 ? t.motionHigh[peek >> 8] : t.motionLow[peek];
    int length = entry & 0xFF;
    int code = static_cast<int8_t>(entry >> 8);
    if (code == 0) {
        br.skip(length);
        return 0;
    }
    int residual = static_cast<int>(br.peek(length) & 1);
    br.skip(length);
    int magnitude = (std::abs(code) - 1) * 2 + residual + 1;
    return code < 0 ? -magnitude : magnitude;
}

struct IntraDc {
    int size;
    bool acPrediction;
    int difference;
};
inline IntraDc readIntraDc(BitReader& br)
{
    uint32_t peek = br.peek(24);
    int entry = tables().dcSize[peek >> 17];
    int size = entry >> 4, length = entry & 15;
    bool acPrediction = ((peek >> (24 - length)) & 1) != 0;
    int difference = 0;
    if (size != 0) {
        int v = static_cast<int>((peek >> (24 - length - size)) & ((1u << size) - 1));
        difference = (v >> (size - 1)) ? v : v + 1 - (1 << size);
    }
    br.skip(length + size);
    return IntraDc{size, acPrediction, difference};
}

/// Reads the coefficient events of one block and places their dequantised
/// levels at scan[(counter + run) & 63], the counter starting at `start`.
/// Returns whether a value other than 0 went anywhere but the DC position.
bool readEvents(BitReader& br, int16_t* block, const uint8_t* scan, int start, bool intra,
                const Quantiser& q);

/// level x 2Q +- the odd-rounding addend, kept within -2048..2047.
// Dequantised values are kept in -2048..2047, the range a transform of 8-bit
// pictures needs, instead of wrapping in 16 bits.
inline int16_t saturate12(int v)
{
    return static_cast<int16_t>(v < -2048 ? -2048 : v > 2047 ? 2047 : v);
}

inline int16_t dequantise(int level, const Quantiser& q)
{
    if (level == 0) {
        return 0;
    }
    return saturate12(level * q.twiceQ + (level > 0 ? q.addend : -q.addend));
}

}  // namespace vdec2
