#include <emmintrin.h>

#include "player/codec2/Vdec2Kernels.h"
#include "player/codec2/Vdec2Kernels128.h"

namespace vdec2 {
namespace {

// Two 16-bit multipliers for _mm_madd_epi16 over (first, second) pairs.
inline __m128i pair(int first, int second)
{
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                                           static_cast<uint16_t>(first)));
}

// The 1-D transform of four lines held in 32-bit lanes: u04, u26, u13, u57 are
// the interleaved input pairs; y receives the eight 32-bit outputs.
template <int Shift>
__attribute__((always_inline)) inline void halfPass(__m128i u04, __m128i u26, __m128i u13, __m128i u57,
                                                    __m128i round, __m128i y[8])
{
    __m128i a0 = _mm_add_epi32(_mm_madd_epi16(u04, pair(2048, 2048)), round);
    __m128i a1 = _mm_add_epi32(_mm_madd_epi16(u04, pair(2048, -2048)), round);
    __m128i b0 = _mm_madd_epi16(u26, pair(2676, 1108));
    __m128i b1 = _mm_madd_epi16(u26, pair(1108, -2676));
    __m128i e0 = _mm_add_epi32(a0, b0), e3 = _mm_sub_epi32(a0, b0);
    __m128i e1 = _mm_add_epi32(a1, b1), e2 = _mm_sub_epi32(a1, b1);
    __m128i o0 = _mm_add_epi32(_mm_madd_epi16(u13, pair(2841, 2408)), _mm_madd_epi16(u57, pair(1609, 565)));
    __m128i o1 =
        _mm_add_epi32(_mm_madd_epi16(u13, pair(2408, -565)), _mm_madd_epi16(u57, pair(-2841, -1609)));
    __m128i o2 = _mm_add_epi32(_mm_madd_epi16(u13, pair(1609, -2841)), _mm_madd_epi16(u57, pair(565, 2408)));
    __m128i o3 = _mm_add_epi32(_mm_madd_epi16(u13, pair(565, -1609)), _mm_madd_epi16(u57, pair(2408, -2841)));
    y[0] = _mm_srai_epi32(_mm_add_epi32(e0, o0), Shift);
    y[1] = _mm_srai_epi32(_mm_add_epi32(e1, o1), Shift);
    y[2] = _mm_srai_epi32(_mm_add_epi32(e2, o2), Shift);
    y[3] = _mm_srai_epi32(_mm_add_epi32(e3, o3), Shift);
    y[4] = _mm_srai_epi32(_mm_sub_epi32(e3, o3), Shift);
    y[5] = _mm_srai_epi32(_mm_sub_epi32(e2, o2), Shift);
    y[6] = _mm_srai_epi32(_mm_sub_epi32(e1, o1), Shift);
    y[7] = _mm_srai_epi32(_mm_sub_epi32(e0, o0), Shift);
}

// One pass over eight lines: x[i] holds input i of every line (lane = line).
template <int Round, int Shift>
__attribute__((always_inline)) inline void pass(__m128i x[8])
{
    const __m128i round = _mm_set1_epi32(Round);
    __m128i lo[8], hi[8];
    halfPass<Shift>(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpacklo_epi16(x[2], x[6]),
                    _mm_unpacklo_epi16(x[1], x[3]), _mm_unpacklo_epi16(x[5], x[7]), round, lo);
    halfPass<Shift>(_mm_unpackhi_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[2], x[6]),
                    _mm_unpackhi_epi16(x[1], x[3]), _mm_unpackhi_epi16(x[5], x[7]), round, hi);
    for (int i = 0; i < 8; ++i) {
        x[i] = _mm_packs_epi32(lo[i], hi[i]);
    }
}

// Four 16-bit multiplier pairs, one per 32-bit lane, for _mm_madd_epi16.
inline __m128i pairs(int a0, int a1, int b0, int b1, int c0, int c1, int d0, int d1)
{
    return _mm_setr_epi16(static_cast<int16_t>(a0), static_cast<int16_t>(a1), static_cast<int16_t>(b0),
                          static_cast<int16_t>(b1), static_cast<int16_t>(c0), static_cast<int16_t>(c1),
                          static_cast<int16_t>(d0), static_cast<int16_t>(d1));
}

// The row pass of one row held in a register: the even part (e0..e3) and the
// odd part (o0..o3) in four 32-bit lanes each, from the input pairs.
__attribute__((always_inline)) inline __m128i rowPass(__m128i v)
{
    __m128i u = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));  // x0 x4 x1 x5 x2 x6 x3 x7
    __m128i p04 = _mm_shuffle_epi32(u, 0x00), p15 = _mm_shuffle_epi32(u, 0x55);
    __m128i p26 = _mm_shuffle_epi32(u, 0xAA), p37 = _mm_shuffle_epi32(u, 0xFF);
    __m128i a = _mm_madd_epi16(p04, pairs(2048, 2048, 2048, -2048, 2048, -2048, 2048, 2048));
    __m128i b = _mm_madd_epi16(p26, pairs(2676, 1108, 1108, -2676, -1108, 2676, -2676, -1108));
    __m128i e = _mm_add_epi32(_mm_add_epi32(a, b), _mm_set1_epi32(256));
    __m128i o = _mm_add_epi32(_mm_madd_epi16(p15, pairs(2841, 1609, 2408, -2841, 1609, 565, 565, 2408)),
                              _mm_madd_epi16(p37, pairs(2408, 565, -565, -1609, -2841, 2408, -1609, -2841)));
    __m128i low = _mm_srai_epi32(_mm_add_epi32(e, o), 9);                            // y0 y1 y2 y3
    __m128i high = _mm_shuffle_epi32(_mm_srai_epi32(_mm_sub_epi32(e, o), 9), 0x1B);  // y4 y5 y6 y7
    return _mm_packs_epi32(low, high);
}

// Rows one at a time (a row of zeros stays zeros, and most rows are), then
// the columns eight at a time.
void idct(int16_t* block)
{
    __m128i r[8];
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
        r[i] = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) == 0xFFFF ? zero : rowPass(v);
    }
    pass<32768, 16>(r);
    for (int i = 0; i < 8; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
    }
}

void put(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; y += 2) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y + 8));
        __m128i p = _mm_packus_epi16(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * pitch), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * pitch), _mm_srli_si128(p, 8));
    }
}

void add(const int16_t* block, uint8_t* dst, int pitch)
{
    addBlock(block, dst, pitch, [](__m128i row0, __m128i row1, const int16_t* coefficients) {
        const __m128i zero = _mm_setzero_si128();
        __m128i p0 = _mm_unpacklo_epi8(row0, zero);
        __m128i p1 = _mm_unpacklo_epi8(row1, zero);
        __m128i a = _mm_adds_epi16(p0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients)));
        __m128i b = _mm_adds_epi16(p1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8)));
        return _mm_packus_epi16(a, b);
    });
}

constexpr Kernels kSse2 = vectorKernels(idct, put, add);

}  // namespace

const Kernels& sse2Kernels()
{
    return kSse2;
}

bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

const Kernels& bestKernels()
{
    static const Kernels& best = hasAvx2() ? avx2Kernels() : sse2Kernels();
    return best;
}

}  // namespace vdec2
