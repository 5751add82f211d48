#pragma once

#include <cstdint>

// Fixed tables of baseline JPEG: the zig-zag order and the example tables
// that a decoder starts with (quantisation tables for luma and chroma, and
// the typical Huffman tables), used by frames that do not define their own.
namespace vidplay::mjpeg {

// Natural (row-major) position of each zig-zag index: `kZigZag.at[k]`.
struct ZigZagOrder {
    uint8_t at[64];
    // Walks the anti-diagonals, alternating up-right and down-left.
    constexpr ZigZagOrder() : at()
    {
        int k = 0;
        for (int sum = 0; sum < 15; ++sum) {
            for (int i = 0; i <= sum; ++i) {
                int row = (sum % 2 == 0) ? sum - i : i;
                int col = sum - row;
                if (row < 8 && col < 8)
                    at[k++] = static_cast<uint8_t>(row * 8 + col);
            }
        }
    }
};
inline constexpr ZigZagOrder kZigZag{};

// Example quantisation tables, in zig-zag order.
extern const uint8_t kLumaQuant[64];
extern const uint8_t kChromaQuant[64];

// A Huffman table as a segment defines it: code counts per length 1..16 and
// the symbols in code order.
struct HuffmanSpec {
    uint8_t counts[16];
    const uint8_t* symbols;
};
extern const HuffmanSpec kLumaDcSpec;
extern const HuffmanSpec kChromaDcSpec;
extern const HuffmanSpec kLumaAcSpec;
extern const HuffmanSpec kChromaAcSpec;

}  // namespace vidplay::mjpeg
