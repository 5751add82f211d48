#include <algorithm>
#include <cstring>

#include "player/mjpeg/JpegIdct.h"
#include "player/mjpeg/JpegState.h"
#include "player/mjpeg/JpegTables.h"

namespace vidplay::mjpeg {

namespace {

// Room kept behind the copied bytes of an interval: the bit reader loads
// eight bytes at a time and a damaged block may read a few hundred bytes
// past the end before the check after the block sees it.
constexpr size_t kEntropySlack = 4096;

// Copies the entropy-coded bytes from `pos` into the entropy buffer, 0xFF
// 0x00 turned into 0xFF, up to the next marker, the end of the data or the
// buffer's room; returns the data offset where copying stopped.
size_t copyInterval(JpegDecoder& d, const uint8_t* data, size_t length, size_t pos, size_t* copied)
{
    uint8_t* out = d.entropy.data();
    size_t room = d.entropy.size() - kEntropySlack;
    size_t n = 0;
    while (pos < length && n < room) {
        size_t span = std::min(length - pos, room - n);
        const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(data + pos, 0xFF, span));
        size_t run = ff == nullptr ? span : static_cast<size_t>(ff - (data + pos));
        std::memcpy(out + n, data + pos, run);
        n += run;
        pos += run;
        if (ff == nullptr)
            continue;
        if (length - pos < 2) {
            pos = length;
            break;
        }
        if (data[pos + 1] != 0)
            break;
        out[n++] = 0xFF;
        pos += 2;
    }
    // Zero bytes behind the interval for the reader's look-ahead.
    std::memset(out + n, 0, 64);
    *copied = n;
    return pos;
}

// Reads the unstuffed entropy bytes: `position` counts bits.
struct BitReader {
    const uint8_t* bytes;
    size_t position;

    // The next 57 or more bits at the top of a 64-bit word.
    inline uint64_t peek() const
    {
        uint64_t word;
        std::memcpy(&word, bytes + (position >> 3), 8);
        return __builtin_bswap64(word) << (position & 7);
    }
};

// Decodes one Huffman symbol from the top of `bits`; its length into
// `length`, or -1 when no code of the table matches.
inline int decodeSymbol(const HuffTable& table, uint64_t bits, int* length)
{
    uint16_t entry = table.fast[bits >> (64 - HuffTable::kLookBits)];
    if (entry != 0) {
        *length = entry >> 8;
        return entry & 0xFF;
    }
    uint32_t code16 = static_cast<uint32_t>(bits >> 48);
    for (int l = HuffTable::kLookBits + 1; l <= 16; ++l) {
        int32_t code = static_cast<int32_t>(code16 >> (16 - l));
        if (code <= table.maxCode[l]) {
            *length = l;
            return table.symbols[table.valOffset[l] + code];
        }
    }
    return -1;
}

// The signed value of `size` bits (size 1..16) at the top of `bits`.
inline int extendValue(uint64_t bits, int size)
{
    int value = static_cast<int>(bits >> (64 - size));
    if (value < (1 << (size - 1)))
        value -= (1 << size) - 1;
    return value;
}

// Decodes one block's coefficients (dequantised, natural order) into
// `block`, which must be zero. Returns false on a code that matches no
// table entry or a coefficient beyond the block; `acPresent` tells whether
// any AC coefficient was coded.
inline bool decodeBlock(BitReader& reader, const HuffTable& dcTable, const HuffTable& acTable,
                        const uint8_t* quant, int* predictor, int16_t* block, bool* acPresent)
{
    uint64_t bits = reader.peek();
    int length = 0;
    int size = decodeSymbol(dcTable, bits, &length);
    if (size < 0 || size > 16)
        return false;
    int diff = 0;
    if (size > 0)
        diff = extendValue(bits << length, size);
    reader.position += static_cast<size_t>(length + size);
    // Wrapping sums: damaged data may add up differences without bound.
    uint32_t sum = static_cast<uint32_t>(*predictor) + static_cast<uint32_t>(diff);
    *predictor = static_cast<int32_t>(sum);
    block[0] = static_cast<int16_t>(sum * quant[0]);

    bool ac = false;
    for (int k = 1; k < 64;) {
        bits = reader.peek();
        int32_t whole = acTable.fastAc[bits >> (64 - HuffTable::kLookBits)];
        if (whole != 0) {
            k += (whole >> 4) & 15;
            if (k > 63)
                return false;
            reader.position += static_cast<size_t>(whole & 15);
            block[kZigZag.at[k]] = static_cast<int16_t>((whole >> 16) * quant[k]);
            ac = true;
            ++k;
            continue;
        }
        int symbol = decodeSymbol(acTable, bits, &length);
        if (symbol < 0)
            return false;
        int run = symbol >> 4;
        size = symbol & 15;
        if (size == 0) {
            reader.position += static_cast<size_t>(length);
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        int value = extendValue(bits << length, size);
        reader.position += static_cast<size_t>(length + size);
        block[kZigZag.at[k]] = static_cast<int16_t>(value * quant[k]);
        ac = true;
        ++k;
    }
    *acPresent = ac;
    return true;
}

}  // namespace

void setMcuLayout(JpegDecoder& d)
{
    int w = d.width, h = d.height;
    d.blockCount = 0;
    // A grey frame's scan has one component: its MCU is one block.
    const int components = d.chromaFormat == kChromaGrey ? 1 : 3;
    for (int i = 0; i < components; ++i) {
        const int across = components == 1 ? 1 : d.frameComponents[i].h;
        const int down = components == 1 ? 1 : d.frameComponents[i].v;
        for (int y = 0; y < down; ++y)
            for (int x = 0; x < across; ++x)
                d.blocks[d.blockCount++] = {i, 8 * x, 8 * y};
    }
    d.mcuWidth = components == 1 ? 8 : 8 * d.frameComponents[0].h;
    d.mcuHeight = components == 1 ? 8 : 8 * d.frameComponents[0].v;
    d.mcuColumns = (w + d.mcuWidth - 1) / d.mcuWidth;
    d.mcuRows = (h + d.mcuHeight - 1) / d.mcuHeight;
    d.mcuCount = d.mcuColumns * d.mcuRows;
    d.lumaStride = d.mcuWidth * d.mcuColumns;
    if (components == 3) {
        d.chromaMcuWidth = 8 * d.frameComponents[1].h;
        d.chromaMcuHeight = 8 * d.frameComponents[1].v;
        d.chromaStride = d.chromaMcuWidth * d.mcuColumns;
    }
}

void startScan(JpegDecoder& d)
{
    d.mcuPosition = 0;
    if (d.restartInterval == 0)
        d.restartInterval = d.mcuCount;
}

size_t decodeInterval(JpegDecoder& d, const uint8_t* data, size_t length, size_t pos)
{
    size_t copied = 0;
    pos = copyInterval(d, data, length, pos, &copied);
    d.predictors[0] = d.predictors[1] = d.predictors[2] = 0;

    int first = d.mcuPosition;
    int last =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(first) + d.restartInterval, d.mcuCount));
    d.mcuPosition = last;
    if (first >= last)
        return pos;

    BitReader reader{d.entropy.data(), 0};
    const size_t limit = copied * 8;
    uint8_t* planes[3] = {d.planes[d.setIndex][0].data(), d.planes[d.setIndex][1].data(),
                          d.planes[d.setIndex][2].data()};
    const int strides[3] = {d.lumaStride, d.chromaStride, d.chromaStride};
    const bool simd = d.simd;
    alignas(16) int16_t block[64];

    for (int mcu = first; mcu < last; ++mcu) {
        int column = mcu % d.mcuColumns;
        int row = mcu / d.mcuColumns;
        for (int b = 0; b < d.blockCount; ++b) {
            const McuBlock& mb = d.blocks[b];
            const FrameComponent& fc = d.frameComponents[mb.component];
            std::memset(block, 0, sizeof block);
            bool ac = false;
            bool good = decodeBlock(reader, d.dcTables[fc.dcTable], d.acTables[fc.acTable], d.quant[fc.quant],
                                    &d.predictors[mb.component], block, &ac);
            if (!good || reader.position > limit) {
                d.errorFlag = 1;
                return pos;
            }
            int stride = strides[mb.component];
            int x = (mb.component == 0 ? column * d.mcuWidth : column * d.chromaMcuWidth) + mb.x;
            int y = (mb.component == 0 ? row * d.mcuHeight : row * d.chromaMcuHeight) + mb.y;
            uint8_t* out = planes[mb.component] + static_cast<size_t>(y) * stride + x;
            if (!ac)
                idctDcOnly(block[0], out, stride);
            else if (simd)
                idctSse2(block, out, stride);
            else
                idctScalar(block, out, stride);
        }
    }
    return pos;
}

}  // namespace vidplay::mjpeg
