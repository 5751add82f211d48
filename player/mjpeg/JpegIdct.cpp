/*
 * Turns 64 dequantised coefficients into 8x8 samples by separable transforms: rows first, then
 * columns over the row results. The scalar route works in 64-bit integers and keeps one extra
 * fraction bit between the passes. The SSE2 route scales its rows through precomputed tables so
 * that the column pass gets by with 16-bit multiplications. A block with nothing but a DC value
 * can skip both passes and be filled with one sample value. No state is kept between calls except
 * constant tables.
 */
#include "player/mjpeg/JpegIdct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vidplay::mjpeg {

namespace {

inline uint8_t clampSample(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// 13-bit fixed-point constants of the integer transform.
constexpr int kConstBits = 13;
// Fraction bits that row results carry into the column pass, which removes them again in its final
// descale.
constexpr int kPass1Bits = 1;
// Each constant is the value in its name times 8192, rounded: 0.541196100 * 8192 = 4433.5 gives
// 4433.
constexpr int32_t kF0_298631336 = 2446;
constexpr int32_t kF0_390180644 = 3196;
constexpr int32_t kF0_541196100 = 4433;
constexpr int32_t kF0_765366865 = 6270;
constexpr int32_t kF0_899976223 = 7373;
constexpr int32_t kF1_175875602 = 9633;
constexpr int32_t kF1_501321110 = 12299;
constexpr int32_t kF1_847759065 = 15137;
constexpr int32_t kF1_961570560 = 16069;
constexpr int32_t kF2_053119869 = 16819;
constexpr int32_t kF2_562915447 = 20995;
constexpr int32_t kF3_072711026 = 25172;

// Divides by 2^bits, rounding to nearest with halves going up: with 12 bits, 2048 gives 1 and
// -2048 gives 0. `bits` must be at least 1.
inline int64_t descale(int64_t value, int bits)
{
    return (value + (1 << (bits - 1))) >> bits;
}

// One 8-point pass (in 64 bits: damaged data may hold any 16-bit
// coefficients): in[0..7] at `step` apart, results (before descaling)
// into out[0..7].
inline void idctPass(const int64_t* in, int step, int64_t* out)
{
    // Even half: inputs 2 and 6 are rotated with three multiplications instead of four by sharing
    // z1. Inputs 0 and 4 need only a sum and a difference, raised to the same 13-bit scale.
    int64_t z2 = in[2 * step];
    int64_t z3 = in[6 * step];
    int64_t z1 = (z2 + z3) * kF0_541196100;
    int64_t tmp2 = z1 - z3 * kF1_847759065;
    int64_t tmp3 = z1 + z2 * kF0_765366865;
    z2 = in[0];
    z3 = in[4 * step];
    int64_t tmp0 = (z2 + z3) * (1 << kConstBits);
    int64_t tmp1 = (z2 - z3) * (1 << kConstBits);
    int64_t tmp10 = tmp0 + tmp3;
    int64_t tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2;
    int64_t tmp12 = tmp1 - tmp2;

    // Odd half: the temporaries are reused for inputs 7, 5, 3 and 1. The pair sums z1 to z4 must
    // be taken before tmp0 to tmp3 are scaled, and z5 is the product shared by z3 and z4.
    tmp0 = in[7 * step];
    tmp1 = in[5 * step];
    tmp2 = in[3 * step];
    tmp3 = in[1 * step];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    int64_t z5 = (z3 + z4) * kF1_175875602;
    tmp0 *= kF0_298631336;
    tmp1 *= kF2_053119869;
    tmp2 *= kF3_072711026;
    tmp3 *= kF1_501321110;
    z1 *= -kF0_899976223;
    z2 *= -kF2_562915447;
    z3 = z3 * -kF1_961570560 + z5;
    z4 = z4 * -kF0_390180644 + z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    // Even cosines are symmetric about the middle of the block and odd ones change sign, so one
    // sum and one difference give outputs x and 7 - x.
    out[0] = tmp10 + tmp3;
    out[7] = tmp10 - tmp3;
    out[1] = tmp11 + tmp2;
    out[6] = tmp11 - tmp2;
    out[2] = tmp12 + tmp1;
    out[5] = tmp12 - tmp1;
    out[3] = tmp13 + tmp0;
    out[4] = tmp13 - tmp0;
}

}  // namespace

void idctScalar(const int16_t* block, uint8_t* out, int stride)
{
    int64_t work[64];
    for (int row = 0; row < 8; ++row) {
        const int16_t* in = block + row * 8;
        int64_t* dst = work + row * 8;
        // Without AC terms the full pass would give the same value eight times, so the shortcut is
        // exact: for in[0] = 5 it stores 10, and the pass gives (5 * 8192 + 2048) >> 12 = 10.
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            int64_t dc = in[0] * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i)
                dst[i] = dc;
            continue;
        }
        int64_t values[8];
        for (int i = 0; i < 8; ++i)
            values[i] = in[i];
        int64_t sums[8];
        idctPass(values, 1, sums);
        for (int i = 0; i < 8; ++i)
            dst[i] = descale(sums[i], kConstBits - kPass1Bits);
    }
    for (int col = 0; col < 8; ++col) {
        int64_t sums[8];
        idctPass(work + col, 8, sums);
        // The shift of 17 removes 13 constant bits, the extra pass bit and 3 bits for the factor 8
        // that the two unnormalised passes add. Clamping to +-1024 before the cast keeps a huge
        // 64-bit result from wrapping in int, and cannot alter the sample, as such values saturate
        // anyway.
        for (int i = 0; i < 8; ++i)
            out[i * stride + col] =
                clampSample(static_cast<int>(std::clamp<int64_t>(
                                descale(sums[i], kConstBits + kPass1Bits + 3), -1024, 1024)) +
                            128);
    }
}

// The shift rounds down for negative values too: dc = -20 gives -16 >> 3 = -2, so the samples are
// 126. This equals what idctScalar yields for the same block.
void idctDcOnly(int dc, uint8_t* out, int stride)
{
    uint8_t value = clampSample(((dc + 4) >> 3) + 128);
    for (int row = 0; row < 8; ++row)
        std::memset(out + row * stride, value, 8);
}

#if defined(__SSE2__)

namespace {

// Row coefficient tables. Row r of the block is scaled by the cosine that
// lets the column pass work with tangents only: rows 0 and 4 by cos(4pi/16),
// 1 and 7 by cos(pi/16), 2 and 6 by cos(2pi/16), 3 and 5 by cos(3pi/16).
// For each output x of 0..3 the table holds the pairs (u0, u2), (u4, u6),
// (u1, u3) and (u5, u7) of 32768 * scale * C(u) * cos((2x+1) u pi / 16).
struct alignas(16) RowTable {
    // Each array fills one 16-byte register, so the struct's alignment also holds for each member,
    // as the aligned loads in rowPass require.
    int16_t even02[8];
    int16_t even46[8];
    int16_t odd13[8];
    int16_t odd57[8];
};

// Computed by a constructor at start-up, so idctSse2 must not be called from static initialisers
// that may run before this one.
struct RowTables {
    RowTable group[4];  // by scale: cos(4pi/16), cos(pi/16), cos(2pi/16), cos(3pi/16)
    RowTables() : group()
    {
        const double pi = 3.14159265358979323846;
        const int scaleIndex[4] = {4, 1, 2, 3};
        for (int g = 0; g < 4; ++g) {
            double scale = std::cos(scaleIndex[g] * pi / 16);
            auto coefficient = [&](int u, int x) {
                double cu = u == 0 ? std::cos(4 * pi / 16) : 1.0;
                double value = 32768.0 * scale * cu * std::cos((2 * x + 1) * u * pi / 16);
                // The largest product, with scale and cosine both cos(pi/16), is about 31521, so
                // the entries fit 16 bits.
                return static_cast<int16_t>(std::lround(value));
            };
            RowTable& t = group[g];
            for (int x = 0; x < 4; ++x) {
                t.even02[2 * x] = coefficient(0, x);
                t.even02[2 * x + 1] = coefficient(2, x);
                t.even46[2 * x] = coefficient(4, x);
                t.even46[2 * x + 1] = coefficient(6, x);
                t.odd13[2 * x] = coefficient(1, x);
                t.odd13[2 * x + 1] = coefficient(3, x);
                t.odd57[2 * x] = coefficient(5, x);
                t.odd57[2 * x + 1] = coefficient(7, x);
            }
        }
    }
};
const RowTables kRowTables;
constexpr int kRowGroup[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Rounders of the row pass: row 0's carries the column pass's rounding.
constexpr int32_t kRowRounder[8] = {65536, 5802, 4520, 3408, 2048, 910, 1024, 746};

// Transforms one row into eight 16-bit values. The row number selects both the scale table and the
// rounder, so it must match the row that `in` points to.
inline __m128i rowPass(const int16_t* in, int row)
{
    const RowTable& t = kRowTables.group[kRowGroup[row]];
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Words x0 x2 x1 x3 x4 x6 x5 x7: dwords (x0,x2) (x1,x3) (x4,x6) (x5,x7).
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    // Each coefficient pair is copied to all four lanes; the multiply-add with the table then
    // leaves the partial sum for output x in lane x.
    __m128i e02 = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 0, 0, 0));
    __m128i o13 = _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 1, 1));
    __m128i e46 = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 2, 2, 2));
    __m128i o57 = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    __m128i even =
        _mm_add_epi32(_mm_madd_epi16(e02, _mm_load_si128(reinterpret_cast<const __m128i*>(t.even02))),
                      _mm_madd_epi16(e46, _mm_load_si128(reinterpret_cast<const __m128i*>(t.even46))));
    even = _mm_add_epi32(even, _mm_set1_epi32(kRowRounder[row]));
    __m128i odd =
        _mm_add_epi32(_mm_madd_epi16(o13, _mm_load_si128(reinterpret_cast<const __m128i*>(t.odd13))),
                      _mm_madd_epi16(o57, _mm_load_si128(reinterpret_cast<const __m128i*>(t.odd57))));
    __m128i low = _mm_srai_epi32(_mm_add_epi32(even, odd), 12);
    // The differences are outputs 7, 6, 5, 4 in lane order, so they are reversed before packing
    // behind outputs 0 to 3.
    __m128i high = _mm_srai_epi32(_mm_sub_epi32(even, odd), 12);
    high = _mm_shuffle_epi32(high, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_packs_epi32(low, high);
}

// a * c / 65536 for a constant c in 32768..65535, given as c - 65536.
inline __m128i mulHighUnsigned(__m128i a, __m128i cMinus65536)
{
    // The signed multiply cannot take c itself, so a is added back afterwards: for a = 1000 and c
    // = 46341, the high half of 1000 * -19195 is -293, and adding 1000 gives 707.
    return _mm_adds_epi16(_mm_mulhi_epi16(a, cMinus65536), a);
}

}  // namespace

void idctSse2(const int16_t* block, uint8_t* out, int stride)
{
    __m128i r0 = rowPass(block + 0, 0);
    __m128i r1 = rowPass(block + 8, 1);
    __m128i r2 = rowPass(block + 16, 2);
    __m128i r3 = rowPass(block + 24, 3);
    __m128i r4 = rowPass(block + 32, 4);
    __m128i r5 = rowPass(block + 40, 5);
    __m128i r6 = rowPass(block + 48, 6);
    __m128i r7 = rowPass(block + 56, 7);

    // Fractions of 65536: tan(pi/16), tan(2pi/16), tan(3pi/16) and cos(4pi/16). The last two
    // exceed the signed 16-bit range and must go through mulHighUnsigned.
    const __m128i tg1 = _mm_set1_epi16(13036);
    const __m128i tg2 = _mm_set1_epi16(27146);
    const __m128i tg3 = _mm_set1_epi16(static_cast<int16_t>(43790 - 65536));
    const __m128i cos4 = _mm_set1_epi16(static_cast<int16_t>(46341 - 65536));

    // Odd rows: the row tables already multiplied in the cosines, so each rotation needs only a
    // tangent product and a sum or difference.
    __m128i tp17 = _mm_adds_epi16(r1, _mm_mulhi_epi16(r7, tg1));
    __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(r1, tg1), r7);
    __m128i tp35 = _mm_adds_epi16(r3, mulHighUnsigned(r5, tg3));
    __m128i tm35 = _mm_subs_epi16(mulHighUnsigned(r3, tg3), r5);
    __m128i b0 = _mm_adds_epi16(tp17, tp35);
    __m128i b3 = _mm_subs_epi16(tm17, tm35);
    __m128i t1 = _mm_subs_epi16(tp17, tp35);
    __m128i t2 = _mm_adds_epi16(tm17, tm35);
    __m128i b1 = mulHighUnsigned(_mm_adds_epi16(t1, t2), cos4);
    __m128i b2 = mulHighUnsigned(_mm_subs_epi16(t1, t2), cos4);

    __m128i tp26 = _mm_adds_epi16(r2, _mm_mulhi_epi16(r6, tg2));
    __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(r2, tg2), r6);
    // Rows 0 and 4 share the scale cos(4pi/16), so they combine without a multiplication.
    __m128i tp04 = _mm_adds_epi16(r0, r4);
    __m128i tm04 = _mm_subs_epi16(r0, r4);
    __m128i a0 = _mm_adds_epi16(tp04, tp26);
    __m128i a3 = _mm_subs_epi16(tp04, tp26);
    __m128i a1 = _mm_adds_epi16(tm04, tm26);
    __m128i a2 = _mm_subs_epi16(tm04, tm26);

    const __m128i bias = _mm_set1_epi16(128);
    auto store = [&](int row, __m128i value) {
        // Rounding is already inside the value: row 0's rounder 65536 >> 12 adds 16, half of the
        // 32 divided out here. The unsigned pack then does the clamping to 0..255, and only the
        // low 8 bytes are written.
        value = _mm_adds_epi16(_mm_srai_epi16(value, 5), bias);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + row * stride), _mm_packus_epi16(value, value));
    };
    store(0, _mm_adds_epi16(a0, b0));
    store(7, _mm_subs_epi16(a0, b0));
    store(1, _mm_adds_epi16(a1, b1));
    store(6, _mm_subs_epi16(a1, b1));
    store(2, _mm_adds_epi16(a2, b2));
    store(5, _mm_subs_epi16(a2, b2));
    store(3, _mm_adds_epi16(a3, b3));
    store(4, _mm_subs_epi16(a3, b3));
}

// Settled at compile time: a build with SSE2 enabled already demands it of the processor.
bool idctSse2Available()
{
    return true;
}

#else

// Keeps callers linking in builds without SSE2, with the scalar result.
void idctSse2(const int16_t* block, uint8_t* out, int stride)
{
    idctScalar(block, out, stride);
}

bool idctSse2Available()
{
    return false;
}

#endif

}  // namespace vidplay::mjpeg
