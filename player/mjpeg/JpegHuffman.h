#pragma once

#include <cstdint>

// One Huffman decoding table: codes up to kLookBits long are found with one
// look-up; longer ones (up to 16 bits) by the per-length code limits.
namespace vidplay::mjpeg {

struct HuffTable {
    static constexpr int kLookBits = 9;
    // (code length << 8) | symbol for every kLookBits-bit prefix that starts
    // with a code of at most kLookBits bits; 0 otherwise.
    uint16_t fast[1 << kLookBits];
    // For AC tables: where a prefix holds a whole coefficient (code and its
    // value bits within kLookBits), (value << 16) | (run << 4) | bits used;
    // 0 otherwise.
    int32_t fastAc[1 << kLookBits];
    // Largest code of each length (-1: none of that length), and the offset
    // that turns a code of that length into its index in `symbols`.
    int32_t maxCode[17];
    int32_t valOffset[17];
    uint8_t symbols[256];
};

// Builds `table` from the sixteen code counts and the symbols in code order.
// False, with `table` unchanged, when the counts hold more than 255 symbols
// or overfill the code space at some length.
bool buildHuffTable(const uint8_t counts[16], const uint8_t* symbols, HuffTable* table);

}  // namespace vidplay::mjpeg
