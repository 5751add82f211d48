#pragma once
// The syntax elements of a macroblock, read from the bit reader. Every bit
// pattern reads as some value (see Vdec2Tables.h for the fixed results of the
// patterns no code has).
#include <cstdint>

#include "player/codec2/Vdec2Internal.h"

namespace vdec2 {

struct MacroblockHeader {
    bool skipped;
    bool intra;
    int cbp;  // bit 5 block 0 ... bit 2 block 3, bit 1 U, bit 0 V
};
MacroblockHeader readMacroblockHeader(BitReader& br, bool predicted);

/// A motion vector difference in half pixels, -64..62.
int readMotionDifference(BitReader& br);

struct IntraDc {
    int size;
    bool acPrediction;
    int difference;
};
IntraDc readIntraDc(BitReader& br);

/// Reads the coefficient events of one block and places their dequantised
/// levels at scan[(counter + run) & 63], the counter starting at `start`.
void readEvents(BitReader& br, int16_t* block, const uint8_t* scan, int start, bool intra,
                const Quantiser& q);

/// level x 2Q +- the odd-rounding addend, kept within -2048..2047.
int16_t dequantise(int level, const Quantiser& q);
int16_t saturate12(int v);

}  // namespace vdec2
