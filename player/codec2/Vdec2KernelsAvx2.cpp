// The AVX2 kernels. This file alone is built for AVX2 and is entered only
// after the processor has said it has it, so it includes nothing but the
// intrinsics and headers whose code sits in an anonymous namespace: an inline
// function of a shared header compiled here could be the copy the linker
// keeps for every caller.
#include <immintrin.h>

#include "player/codec2/Vdec2Kernels.h"
#include "player/codec2/Vdec2Kernels128.h"

namespace vdec2 {
namespace {

// One 16-bit multiplier pair (first, second) in every 32-bit lane.
inline __m256i pair(int first, int second)
{
    return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                                              static_cast<uint16_t>(first)));
}

// Four 16-bit multiplier pairs, one per 32-bit lane, the same in both halves.
inline __m256i pairs(int a0, int a1, int b0, int b1, int c0, int c1, int d0, int d1)
{
    auto h = [](int v) { return static_cast<short>(v); };
    return _mm256_setr_epi16(h(a0), h(a1), h(b0), h(b1), h(c0), h(c1), h(d0), h(d1), h(a0), h(a1), h(b0),
                             h(b1), h(c0), h(c1), h(d0), h(d1));
}

// The row pass of two rows, one in each half: each half computes the even
// part (e0..e3) and odd part (o0..o3) of its row in 32-bit lanes.
inline __m256i rowPass(__m256i v)
{
    __m256i u = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));  // x0 x4 x1 x5 x2 x6 x3 x7
    __m256i p04 = _mm256_shuffle_epi32(u, 0x00), p15 = _mm256_shuffle_epi32(u, 0x55);
    __m256i p26 = _mm256_shuffle_epi32(u, 0xAA), p37 = _mm256_shuffle_epi32(u, 0xFF);
    __m256i a = _mm256_madd_epi16(p04, pairs(2048, 2048, 2048, -2048, 2048, -2048, 2048, 2048));
    __m256i b = _mm256_madd_epi16(p26, pairs(2676, 1108, 1108, -2676, -1108, 2676, -2676, -1108));
    __m256i e = _mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_set1_epi32(256));
    __m256i o =
        _mm256_add_epi32(_mm256_madd_epi16(p15, pairs(2841, 1609, 2408, -2841, 1609, 565, 565, 2408)),
                         _mm256_madd_epi16(p37, pairs(2408, 565, -565, -1609, -2841, 2408, -1609, -2841)));
    __m256i low = _mm256_srai_epi32(_mm256_add_epi32(e, o), 9);                               // y0 y1 y2 y3
    __m256i high = _mm256_shuffle_epi32(_mm256_srai_epi32(_mm256_sub_epi32(e, o), 9), 0x1B);  // y4 y5 y6 y7
    return _mm256_packs_epi32(low, high);
}

// Two output rows of the column pass, packed to 16 bits: first in the low
// half, second in the high half (each y holds columns 0-3 low, 4-7 high).
inline __m256i rowsOf(__m256i first, __m256i second)
{
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
}

// The whole block in four registers of two rows each; the rows pass
// transforms each row across its half, the column pass works on all eight
// columns at once from (row i, row j) pairs interleaved per column.
void idct(int16_t* block)
{
    auto* io = reinterpret_cast<__m256i*>(block);
    __m256i r01 = rowPass(_mm256_loadu_si256(io));
    __m256i r23 = rowPass(_mm256_loadu_si256(io + 1));
    __m256i r45 = _mm256_loadu_si256(io + 2);
    __m256i r67 = _mm256_loadu_si256(io + 3);
    // Most coded blocks end in the upper half; zero rows give zeros.
    if (!_mm256_testz_si256(_mm256_or_si256(r45, r67), _mm256_or_si256(r45, r67))) {
        r45 = rowPass(r45);
        r67 = rowPass(r67);
    }

    __m256i lo = _mm256_unpacklo_epi16(r01, r45);  // (r0, r4) | (r1, r5), columns 0-3
    __m256i hi = _mm256_unpackhi_epi16(r01, r45);  // the same, columns 4-7
    __m256i u04 = _mm256_permute2x128_si256(lo, hi, 0x20);
    __m256i u15 = _mm256_permute2x128_si256(lo, hi, 0x31);
    lo = _mm256_unpacklo_epi16(r23, r67);
    hi = _mm256_unpackhi_epi16(r23, r67);
    __m256i u26 = _mm256_permute2x128_si256(lo, hi, 0x20);
    __m256i u37 = _mm256_permute2x128_si256(lo, hi, 0x31);

    const __m256i round = _mm256_set1_epi32(32768);
    __m256i a0 = _mm256_add_epi32(_mm256_madd_epi16(u04, pair(2048, 2048)), round);
    __m256i a1 = _mm256_add_epi32(_mm256_madd_epi16(u04, pair(2048, -2048)), round);
    __m256i b0 = _mm256_madd_epi16(u26, pair(2676, 1108));
    __m256i b1 = _mm256_madd_epi16(u26, pair(1108, -2676));
    __m256i e0 = _mm256_add_epi32(a0, b0), e3 = _mm256_sub_epi32(a0, b0);
    __m256i e1 = _mm256_add_epi32(a1, b1), e2 = _mm256_sub_epi32(a1, b1);
    __m256i o0 =
        _mm256_add_epi32(_mm256_madd_epi16(u15, pair(2841, 1609)), _mm256_madd_epi16(u37, pair(2408, 565)));
    __m256i o1 = _mm256_add_epi32(_mm256_madd_epi16(u15, pair(2408, -2841)),
                                  _mm256_madd_epi16(u37, pair(-565, -1609)));
    __m256i o2 =
        _mm256_add_epi32(_mm256_madd_epi16(u15, pair(1609, 565)), _mm256_madd_epi16(u37, pair(-2841, 2408)));
    __m256i o3 =
        _mm256_add_epi32(_mm256_madd_epi16(u15, pair(565, 2408)), _mm256_madd_epi16(u37, pair(-1609, -2841)));
    auto out = [](__m256i s) { return _mm256_srai_epi32(s, 16); };
    _mm256_storeu_si256(io, rowsOf(out(_mm256_add_epi32(e0, o0)), out(_mm256_add_epi32(e1, o1))));
    _mm256_storeu_si256(io + 1, rowsOf(out(_mm256_add_epi32(e2, o2)), out(_mm256_add_epi32(e3, o3))));
    _mm256_storeu_si256(io + 2, rowsOf(out(_mm256_sub_epi32(e3, o3)), out(_mm256_sub_epi32(e2, o2))));
    _mm256_storeu_si256(io + 3, rowsOf(out(_mm256_sub_epi32(e1, o1)), out(_mm256_sub_epi32(e0, o0))));
}

// Eight 8-pixel rows as two 16-bit registers of four rows each.
void put(const int16_t* block, uint8_t* dst, int pitch)
{
    auto* in = reinterpret_cast<const __m256i*>(block);
    for (int y = 0; y < 8; y += 4) {
        __m256i p =
            _mm256_packus_epi16(_mm256_loadu_si256(in + y / 4 * 2), _mm256_loadu_si256(in + y / 4 * 2 + 1));
        // p: rows y, y+2 | y+1, y+3 as 8-byte halves of each 128-bit lane.
        __m128i lo = _mm256_castsi256_si128(p), hi = _mm256_extracti128_si256(p, 1);
        uint8_t* d = dst + y * pitch;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + pitch), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * pitch), _mm_srli_si128(lo, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * pitch), _mm_srli_si128(hi, 8));
    }
}

// Both rows widened to 16 bits in one register.
void add(const int16_t* block, uint8_t* dst, int pitch)
{
    addBlock(block, dst, pitch, [](__m128i row0, __m128i row1, const int16_t* coefficients) {
        __m256i pixels = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(row0, row1));
        __m256i s =
            _mm256_adds_epi16(pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients)));
        return _mm_packus_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    });
}

constexpr Kernels kAvx2 = vectorKernels(idct, put, add);

}  // namespace

const Kernels& avx2Kernels()
{
    return kAvx2;
}

}  // namespace vdec2
