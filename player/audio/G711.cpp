/*
 * Converts between 16-bit PCM and 8-bit A-law and mu-law codes. Four formula functions define the
 * mapping for one value; the tables are filled from them on first use, once even when threads
 * arrive together, and the buffer functions then look values up. Those functions check the length
 * but are given no output capacity, so the caller must provide half the input length for encoding
 * and twice for decoding.
 */
#include "player/audio/G711.h"

#include <array>
#include <cstring>

namespace vidplay {
namespace {

constexpr int16_t kAlawSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int16_t kUlawSegEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kUlawClip = 8159;
constexpr int kUlawBias = 33;  // 0x84 >> 2: the sample is taken at 14 bits

int segmentOf(int value, const int16_t (&ends)[8])
{
    for (int seg = 0; seg < 8; ++seg) {
        if (value <= ends[seg])
            return seg;
    }
    return 8;
}

// Works on the sample divided by 8. A sample of 1000 gives 125, which is segment 2 with low bits
// 15, so 0x2F, and the mask makes it 0xFA; decodeAlaw turns that into 1008.
uint8_t encodeAlaw(int16_t sample)
{
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // The complement, not the negation, keeps -32768 inside segment 7: -4096 becomes 4095,
        // where negating would give 4096.
        value = ~value;
    }
    int seg = segmentOf(value, kAlawSegEnd);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << 4;
    code |= seg < 2 ? (value >> 1) & 0x0F : (value >> seg) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t decodeAlaw(uint8_t code)
{
    int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        // 0x100 restores the leading bit the code leaves out; the 8 is half a step, here and in
        // segment 0.
        t += 0x108;
        t <<= seg - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// A sample of 1000 gives 250, with the bias 283, which is segment 3 with low bits 1, so 0x31,
// inverted to 0xCE; decodeUlaw returns 988.
uint8_t encodeUlaw(int16_t sample)
{
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    // 8159 plus the bias is 8192, one past the last segment end, so clipped samples leave by the
    // branch for segment 8 as 0x80 or, when negative, 0x00.
    if (value > kUlawClip)
        value = kUlawClip;
    value += kUlawBias;
    int seg = segmentOf(value, kUlawSegEnd);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = (seg << 4) | ((value >> (seg + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t decodeUlaw(uint8_t code)
{
    // The code is stored inverted, so after this a set top bit means a negative sample. The 0x84
    // added next is the bias at 16-bit scale and comes off again after the shift.
    int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// The codes of every sample, made once: encoding is then one look-up.
template <uint8_t (*Encode)(int16_t)>
struct EncodeTable {
    // Indexed by the sample's 16 bits as unsigned, so -1 sits at 65535 and encodeBuffer can use
    // the raw input bits as the index.
    std::array<uint8_t, 65536> codes{};
    EncodeTable()
    {
        for (int s = -32768; s <= 32767; ++s)
            codes[static_cast<uint16_t>(s)] = Encode(static_cast<int16_t>(s));
    }
};

template <int16_t (*Decode)(uint8_t)>
struct DecodeTable {
    std::array<int16_t, 256> samples{};
    DecodeTable()
    {
        for (int c = 0; c < 256; ++c)
            samples[c] = Decode(static_cast<uint8_t>(c));
    }
};

const EncodeTable<encodeAlaw>& alawCodes()
{
    static const EncodeTable<encodeAlaw> table;
    return table;
}
const EncodeTable<encodeUlaw>& ulawCodes()
{
    static const EncodeTable<encodeUlaw> table;
    return table;
}
const DecodeTable<decodeAlaw>& alawSamples()
{
    static const DecodeTable<decodeAlaw> table;
    return table;
}
const DecodeTable<decodeUlaw>& ulawSamples()
{
    static const DecodeTable<decodeUlaw> table;
    return table;
}

// The samples are little-endian, as the host's are: four samples (and four
// codes) move per step as one load and one store, so that the look-ups are
// all that is left of the work. Other hosts take the byte form.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

int encodeBuffer(const std::array<uint8_t, 65536>& codes, const uint8_t* pcm, int len, uint8_t* out)
{
    // An odd length is refused whole: nothing is written and 0 is returned.
    if (len <= 0 || len % 2 != 0)
        return 0;
    const int n = len / 2;
    const uint8_t* table = codes.data();
    int i = 0;
    if (kLittleEndianHost) {
        // The memcpy calls make the wide load and store valid at any address. Ten bytes of PCM are
        // five samples: four go here, the fifth in the loop below.
        for (; i + 4 <= n; i += 4) {
            uint64_t s;
            std::memcpy(&s, pcm + 2 * static_cast<size_t>(i), sizeof s);
            const uint32_t c = static_cast<uint32_t>(table[s & 0xFFFF]) |
                               static_cast<uint32_t>(table[(s >> 16) & 0xFFFF]) << 8 |
                               static_cast<uint32_t>(table[(s >> 32) & 0xFFFF]) << 16 |
                               static_cast<uint32_t>(table[s >> 48]) << 24;
            std::memcpy(out + i, &c, sizeof c);
        }
    }
    for (; i < n; ++i)
        out[i] = table[pcm[2 * i] | pcm[2 * i + 1] << 8];
    return n;
}

int decodeBuffer(const std::array<int16_t, 256>& samples, const uint8_t* in, int len, uint8_t* pcm)
{
    if (len <= 0)
        return 0;
    const int16_t* table = samples.data();
    int i = 0;
    if (kLittleEndianHost) {
        for (; i + 4 <= len; i += 4) {
            uint32_t c;
            std::memcpy(&c, in + i, sizeof c);
            // The uint16_t cast stops a negative sample from spreading its sign over its
            // neighbours: -8 must enter as 0xFFF8, with the bits above it clear.
            const uint64_t s = static_cast<uint64_t>(static_cast<uint16_t>(table[c & 0xFF])) |
                               static_cast<uint64_t>(static_cast<uint16_t>(table[(c >> 8) & 0xFF])) << 16 |
                               static_cast<uint64_t>(static_cast<uint16_t>(table[(c >> 16) & 0xFF])) << 32 |
                               static_cast<uint64_t>(static_cast<uint16_t>(table[c >> 24])) << 48;
            std::memcpy(pcm + 2 * static_cast<size_t>(i), &s, sizeof s);
        }
    }
    for (; i < len; ++i) {
        auto s = static_cast<uint16_t>(table[in[i]]);
        pcm[2 * i] = static_cast<uint8_t>(s);
        pcm[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    return 2 * len;
}

}  // namespace

uint8_t linearToAlaw(int16_t sample)
{
    return encodeAlaw(sample);
}
int16_t alawToLinear(uint8_t code)
{
    return decodeAlaw(code);
}
uint8_t linearToUlaw(int16_t sample)
{
    return encodeUlaw(sample);
}
int16_t ulawToLinear(uint8_t code)
{
    return decodeUlaw(code);
}

int G711EncodeAlaw(const uint8_t* pcm, int len, uint8_t* out)
{
    return encodeBuffer(alawCodes().codes, pcm, len, out);
}
int G711EncodeUlaw(const uint8_t* pcm, int len, uint8_t* out)
{
    return encodeBuffer(ulawCodes().codes, pcm, len, out);
}
int G711DecodeAlaw(const uint8_t* in, int len, uint8_t* pcm)
{
    return decodeBuffer(alawSamples().samples, in, len, pcm);
}
int G711DecodeUlaw(const uint8_t* in, int len, uint8_t* pcm)
{
    return decodeBuffer(ulawSamples().samples, in, len, pcm);
}

}  // namespace vidplay
