/*
 * Turns the code counts and symbols of a JPEG Huffman table into decoding tables: it checks the
 * counts, assigns canonical codes, then pairs short codes with the value bits behind them. The
 * caller's table is overwritten only at the end, so a rejected one leaves it intact.
 */
#include "player/mjpeg/JpegHuffman.h"

#include <cstring>

namespace vidplay::mjpeg {

bool buildHuffTable(const uint8_t counts[16], const uint8_t* symbols, HuffTable* table)
{
    int total = 0;
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        code += counts[length - 1];
        total += counts[length - 1];
        // Rejects more codes than the length can hold: counts 2, 1 give 2 * 2 + 1 = 5 > 4.
        if (code > (1u << length) || total > 255)
            return false;
        code <<= 1;
    }

    HuffTable built;
    std::memset(built.fast, 0, sizeof built.fast);
    std::memcpy(built.symbols, symbols, static_cast<size_t>(total));
    code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        int count = counts[length - 1];
        built.maxCode[length] = count == 0 ? -1 : static_cast<int32_t>(code + count - 1);
        // Code plus offset gives the symbol index: with counts 0, 2, 1 the 3-bit code 4 has offset
        // -2, so index 2.
        built.valOffset[length] = index - static_cast<int32_t>(code);
        for (int i = 0; i < count; ++i, ++code, ++index) {
            if (length > HuffTable::kLookBits)
                continue;
            int spare = HuffTable::kLookBits - length;
            uint32_t first = code << spare;
            uint16_t entry = static_cast<uint16_t>((length << 8) | built.symbols[index]);
            for (uint32_t fill = 0; fill < (1u << spare); ++fill)
                built.fast[first + fill] = entry;
        }
        code <<= 1;
    }
    for (uint32_t prefix = 0; prefix < (1u << HuffTable::kLookBits); ++prefix) {
        built.fastAc[prefix] = 0;
        uint16_t entry = built.fast[prefix];
        int length = entry >> 8;
        int run = (entry >> 4) & 15;
        int size = entry & 15;
        // Entry 0 means no code this short, as real entries carry a length of at least 1.
        if (entry == 0 || size == 0 || length + size > HuffTable::kLookBits)
            continue;
        int value = static_cast<int>(prefix >> (HuffTable::kLookBits - length - size)) & ((1 << size) - 1);
        // A leading 0 bit marks a negative value: size 3, bits 010 give 2 - 7 = -5.
        if (value < (1 << (size - 1)))
            value -= (1 << size) - 1;
        built.fastAc[prefix] =
            static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (run << 4) | (length + size);
    }
    built.maxCode[0] = -1;
    built.valOffset[0] = 0;
    *table = built;
    return true;
}

}  // namespace vidplay::mjpeg
