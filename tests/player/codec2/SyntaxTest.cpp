// The bit reader and the syntax elements, from bit strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/codec2/Vdec2Syntax.h"
#include "player/codec2/Vdec2Tables.h"

using namespace vdec2;

namespace {

// Bytes of a bit string in reading order, followed by the zero tail the
// decoder keeps behind every frame.
struct Bits {
    // The 16 extra bytes are in the vector but not in length, so the reader is told the true frame
    // size while zeros follow it in memory. A 3-bit string gives length 1 and 17 bytes. The member
    // order matters: length is declared before bytes because the size of bytes is computed from
    // it.
    explicit Bits(const std::string& s) : length((s.size() + 7) / 8), bytes(length + 16, 0)
    {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '1') {
                // The first character lands in the top bit of its byte: index 9 sets 0x40 in byte
                // 1.
                bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        }
    }
    // The reader gets a pointer into bytes, so the Bits object has to stay alive as long as the
    // reader is used; the tests keep it in a named local for that.
    BitReader reader() const { return BitReader(bytes.data(), length, 0); }
    size_t length;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(Codec2BitReader, ReadsAcrossBytesAndZerosPastTheEnd)
{
    Bits b("1011001110001111");
    BitReader r = b.reader();
    // The string splits as 101, 1001110001, 111. The peek must leave the position alone, which is
    // why skip(10) follows before the last three bits are read.
    EXPECT_EQ(r.read(3), 0b101u);
    EXPECT_EQ(r.peek(10), 0b1001110001u);
    r.skip(10);
    EXPECT_EQ(r.read(3), 0b111u);
    EXPECT_EQ(r.read(24), 0u);
    r.skip(1 << 30);  // far past the frame: still zeros, no read outside
    EXPECT_EQ(r.read(32), 0u);
}

TEST(Codec2Syntax, BitLevelCases)
{
    struct Case {
        const char* name;
        std::string bits;
        int kind;  // 0 I header, 1 P header, 2 intra DC, 3 motion difference
        int value0, value1, value2;
        int consumed;
    };
    // A motion code of index m with residual r has magnitude 2(m - 1) + r + 1: 0001 is index 3, so
    // residual 1 gives 6. The largest index, 32, with sign 0 and residual 1 gives +64, which is
    // expected to wrap to -64, while sign 1 with residual 0 stays at -63.
    const Case cases[] = {
        // An I macroblock: 1 (CBPC 00), 11 (CBPY 1111); then DC size 011 (0), flag 1.
        {"I header 1 11",
         "1"
         "11",
         0, 1, 0b111100, 0, 3},
        {"intra DC 011 1",
         "011"
         "1",
         2, 0, 1, 0, 4},
        {"P skipped by 1", "1", 1, -1, 0, 0, 1},
        {"P inter 00, CBPY 11",
         "0"
         "1"
         "11",
         1, 0, 0, 0, 4},
        {"P intra 0101 (CBPC 11), CBPY 0011",
         "0"
         "0101"
         "0011",
         1, 1, 0b000011, 0, 9},
        {"I CBPY prefix 00000 reads 1111 without bits",
         "1"
         "00000",
         0, 1, 0b111100, 0, 1},
        {"motion 1 is 0", "1", 3, 0, 0, 0, 1},
        {"motion 010 residual 1 is +2",
         "010"
         "1",
         3, 2, 0, 0, 4},
        {"motion 011 residual 0 is -1",
         "011"
         "0",
         3, -1, 0, 0, 4},
        {"motion 0001 sign 1 residual 1 is -6",
         "0001"
         "1"
         "1",
         3, -6, 0, 0, 6},
        {"motion 000000000010 0 then 1 is -64",
         "000000000010"
         "0"
         "1",
         3, -64, 0, 0, 14},
        {"motion 000000000010 1 then 0 is -63",
         "000000000010"
         "1"
         "0",
         3, -63, 0, 0, 14},
        {"motion 000000000011 0 then 1 is +62",
         "000000000011"
         "0"
         "1",
         3, 62, 0, 0, 14},
        {"motion eleven zeros read as 0", "00000000000", 3, 0, 0, 0, 11},
        {"intra DC size 8 difference 255",
         "0000001"
         "0"
         "11111111",
         2, 8, 0, 255, 16},
        {"intra DC size 2 difference 00 is -3",
         "10"
         "1"
         "00",
         2, 2, 1, -3, 5},
        {"intra DC size 1 difference 0 is -1",
         "11"
         "0"
         "0",
         2, 1, 0, -1, 4},
        {"intra DC seven zeros: size 1, 2-bit code",
         "0000000"
         "1",
         2, 1, 0, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bits b(c.bits);
        BitReader r = b.reader();
        switch (c.kind) {
        case 0:
        case 1: {
            MacroblockHeader h = readMacroblockHeader(r, c.kind == 1);
            if (c.value0 < 0) {
                EXPECT_TRUE(h.skipped);
                // This leaves the switch and not the loop, so the bit count of a skipped
                // macroblock is still checked below.
                break;
            }
            EXPECT_FALSE(h.skipped);
            EXPECT_EQ(h.intra, c.value0 == 1);
            EXPECT_EQ(h.cbp, c.value1);
            break;
        }
        case 2: {
            // A difference whose first bit is 0 is negative: its value less 2^size - 1. Size 2
            // with bits 00 gives 0 - 3 = -3, and size 8 with eight ones stays 255.
            IntraDc dc = readIntraDc(r);
            EXPECT_EQ(dc.size, c.value0);
            EXPECT_EQ(dc.acPrediction, c.value1 == 1);
            EXPECT_EQ(dc.difference, c.value2);
            break;
        }
        default: EXPECT_EQ(readMotionDifference(r), c.value0);
        }
        // Zeros follow the string, so a reader that takes too many bits could still return the
        // right values; the position exposes it.
        EXPECT_EQ(r.position(), static_cast<size_t>(c.consumed));
    }
}

TEST(Codec2Syntax, CoefficientEventsPlaceDequantisedLevels)
{
    Quantiser q = quantiserFor(4);  // 2Q 8, addend 3
    struct Case {
        const char* name;
        std::string bits;
        bool intra;
        // Scan position of the first event. With 1, position 0 stays zero unless a run wraps round
        // to it.
        int start;
        std::vector<std::pair<int, int>> expected;  // raster position, value
        int consumed;
    };
    // With 2Q = 8 and addend 3, level 1 becomes 8 + 3 = 11, level 5 becomes 43 and level -4
    // becomes -35. In the wrapping case, start 1 plus run 63 is 64, which comes back to position
    // 0.
    const Case cases[] = {
        {"inter 10 0 (0,0,1) then 0111 1 (last, run 0, -1)",
         "10"
         "0"
         "0111"
         "1",
         false,
         0,
         {{0, 11}, {1, -11}},
         8},
        {"intra from position 1",
         "0111"
         "0",
         true,
         1,
         {{1, 11}},
         5},
        {"escape type 3, run 63, last 0: wraps and ends the block",
         "0000011"
         "11"
         "0"
         "111111"
         "1"
         "000000000101"
         "1",
         true,
         1,
         {{0, 43}},
         30},
        {"escape type 1: level + LMAX(1, 0) = 1 + 3",
         "0000011"
         "0"
         "0111"
         "1",
         false,
         0,
         {{0, -35}},
         13},
        {"escape type 2: run + RMAX(1, 1) + 1 = 0 + 40 + 1",
         "0000011"
         "10"
         "0111"
         "0",
         false,
         0,
         {{kZigzag[41], 11}},
         14},
        {"escape type 3 level -2048 saturates",
         "0000011"
         "11"
         "1"
         "000000"
         "1"
         "100000000000"
         "1",
         false,
         0,
         {{0, -2048}},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bits b(c.bits);
        BitReader r = b.reader();
        int16_t block[64] = {};
        readEvents(r, block, kZigzag, c.start, c.intra, q);
        // Positions a case does not list must stay zero, so a stray write fails as well.
        int16_t expected[64] = {};
        for (auto [pos, v] : c.expected) {
            expected[pos] = static_cast<int16_t>(v);
        }
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(block[i], expected[i]) << "position " << i;
        }
        EXPECT_EQ(r.position(), static_cast<size_t>(c.consumed));
    }
}

TEST(Codec2Syntax, DamagedEventsStopAfterSixtyFourPositions)
{
    Bits b(std::string(40, '0'));  // nine zeros read as an eight-bit code, forever
    BitReader r = b.reader();
    int16_t block[64] = {};
    readEvents(r, block, kZigzag, 0, true, quantiserFor(1));
    // At most 64 events, at 30 bits for the longest one, the type 3 escape (7 + 2 + 1 + 6 + 1 + 12
    // + 1).
    EXPECT_LE(r.position(), 64u * 30u);
}
