// The deblocking filter in SSE2: the eight lines that cross a block edge side
// by side, one per 16-bit lane. Every line computes both modes without
// branches; the group decisions become lane masks that pick what is kept.
#include <emmintrin.h>

#include <cstddef>

#include "player/codec2/Vdec2Filter.h"

namespace vdec2 {
namespace {

using V = __m128i;

inline V abs16(V x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline V times5(V x)
{
    return _mm_add_epi16(_mm_slli_epi16(x, 2), x);
}

inline V pick(V mask, V ifSet, V otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

inline V splat(int v)
{
    return _mm_set1_epi16(static_cast<short>(v));
}

// Each group of Group lanes (4 or 8) summed, in every lane of the group.
template <int Group>
inline V groupSum(V v)
{
    v = _mm_add_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1));
    v = _mm_add_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x4E), 0x4E));
    if (Group == 8) {
        v = _mm_add_epi16(v, _mm_shuffle_epi32(v, 0x4E));
    }
    return v;
}

// The ten samples s0..s9 of eight lines across one edge (s4 | s5).
struct Edge {
    V s[10];
};

// The two-pixel correction, in the lanes of `lanes` where it applies.
void defaultMode(Edge& e, int qp, V lanes)
{
    V* s = e.s;
    V d45 = _mm_sub_epi16(s[4], s[5]);
    V a0 = _mm_sub_epi16(_mm_slli_epi16(_mm_sub_epi16(s[3], s[6]), 1), times5(d45));
    V a1 = _mm_sub_epi16(_mm_slli_epi16(_mm_sub_epi16(s[1], s[4]), 1), times5(_mm_sub_epi16(s[2], s[3])));
    V a2 = _mm_sub_epi16(_mm_slli_epi16(_mm_sub_epi16(s[5], s[8]), 1), times5(_mm_sub_epi16(s[6], s[7])));
    const V zero = _mm_setzero_si128();
    V absD45 = abs16(d45), absA0 = abs16(a0);
    // A step of at least 2, a0 of the other sign than the step, |a0| below 8 QP.
    V apply = _mm_and_si128(lanes, _mm_cmpgt_epi16(absD45, splat(1)));
    apply = _mm_andnot_si128(_mm_cmpeq_epi16(a0, zero), apply);
    apply = _mm_and_si128(apply, _mm_xor_si128(_mm_cmpgt_epi16(a0, zero), _mm_cmpgt_epi16(d45, zero)));
    apply = _mm_and_si128(apply, _mm_cmplt_epi16(absA0, splat(8 * qp)));
    V x = _mm_sub_epi16(absA0, _mm_min_epi16(abs16(a1), abs16(a2)));
    apply = _mm_and_si128(apply, _mm_cmpgt_epi16(x, zero));
    V d = _mm_min_epi16(_mm_srai_epi16(_mm_add_epi16(times5(x), splat(32)), 6), _mm_srli_epi16(absD45, 1));
    V negative = _mm_cmplt_epi16(d45, zero);
    V delta = _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(d, negative), negative), apply);
    s[4] = _mm_sub_epi16(s[4], delta);
    s[5] = _mm_add_epi16(s[5], delta);
}

// The nine-tap smoothing of s1..s8 with the ends padded, in `lanes`.
void dcOffsetMode(Edge& e, int qp, bool padAtMost, V lanes)
{
    V* s = e.s;
    V q = splat(qp);
    auto near = [&](V a, V b) {
        V d = abs16(_mm_sub_epi16(a, b));
        return padAtMost ? _mm_cmpeq_epi16(_mm_cmpgt_epi16(d, q), _mm_setzero_si128())
                         : _mm_cmplt_epi16(d, q);
    };
    V left = pick(near(s[0], s[1]), s[0], s[1]);
    V right = pick(near(s[8], s[9]), s[9], s[8]);
    V p[16];  // positions -3..12
    for (int i = -3; i <= 12; ++i) {
        p[i + 3] = i < 1 ? left : i > 8 ? right : s[i];
    }
    auto at = [&](int i) { return p[i + 3]; };
    V out[9];
    for (int k = 1; k <= 8; ++k) {
        V ones = _mm_add_epi16(_mm_add_epi16(at(k - 4), at(k + 4)), _mm_add_epi16(at(k - 3), at(k + 3)));
        V twos = _mm_add_epi16(_mm_add_epi16(at(k - 2), at(k + 2)), _mm_add_epi16(at(k - 1), at(k + 1)));
        V sum = _mm_add_epi16(_mm_add_epi16(ones, _mm_slli_epi16(twos, 1)), _mm_slli_epi16(at(k), 2));
        out[k] = _mm_srli_epi16(_mm_add_epi16(sum, splat(8)), 4);
    }
    for (int k = 1; k <= 8; ++k) {
        s[k] = pick(lanes, out[k], s[k]);
    }
}

// One edge of eight lines in groups of Group lines that decide together.
// Returns false when no line can have changed.
template <int Group, bool SecondPass>
bool filterEdge(Edge& e, const FilterRules& r)
{
    const V zero = _mm_setzero_si128();
    V flat = zero;
    for (int i = 1; i < 8; ++i) {
        V d = abs16(_mm_sub_epi16(e.s[i + 1], e.s[i]));
        flat = _mm_sub_epi16(flat, _mm_cmplt_epi16(d, splat(2)));
    }
    flat = groupSum<Group>(flat);
    V spread = abs16(_mm_sub_epi16(e.s[1], e.s[8]));
    int smoothFrom = !SecondPass ? 16 : r.mmx ? 33 : 32;
    V useDefault = _mm_cmplt_epi16(flat, splat(smoothFrom));
    V twoQp = splat(2 * r.qp);
    V smooth;
    if (!SecondPass && r.mmx) {  // the group's first line alone decides
        smooth = _mm_cmplt_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(spread, 0), 0), twoQp);
    } else if (SecondPass && r.mmx) {  // every line near
        smooth = _mm_cmpeq_epi16(groupSum<Group>(_mm_cmpgt_epi16(spread, twoQp)), zero);
    } else {
        smooth = _mm_cmpeq_epi16(
            _mm_cmpgt_epi16(groupSum<Group>(spread), splat((SecondPass ? 16 : 8) * r.qp)), zero);
    }
    V useDc = _mm_andnot_si128(useDefault, smooth);
    bool anyDefault = _mm_movemask_epi8(useDefault) != 0;
    bool anyDc = _mm_movemask_epi8(useDc) != 0;
    if (anyDefault) {
        defaultMode(e, r.qp, useDefault);
    }
    if (anyDc) {
        dcOffsetMode(e, r.qp, r.mmx && SecondPass, useDc);
    }
    return anyDefault || anyDc;
}

// Rows as lanes to columns as lanes, 8 x 8 16-bit.
void transpose(V r[8])
{
    V a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {  // rows 0-3, then 4-7
        V* x = a + 4 * h;
        b[4 * h] = _mm_unpacklo_epi32(x[0], x[2]);
        b[4 * h + 1] = _mm_unpackhi_epi32(x[0], x[2]);
        b[4 * h + 2] = _mm_unpacklo_epi32(x[1], x[3]);
        b[4 * h + 3] = _mm_unpackhi_epi32(x[1], x[3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[2 * i] = _mm_unpacklo_epi64(b[i], b[4 + i]);
        r[2 * i + 1] = _mm_unpackhi_epi64(b[i], b[4 + i]);
    }
}

inline V loadWidened(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(p)), _mm_setzero_si128());
}

inline void storeNarrowed(uint8_t* p, V v)
{
    _mm_storel_epi64(reinterpret_cast<V*>(p), _mm_packus_epi16(v, v));
}

// The vertical edge at column x of rows y..y+7 (two groups of four rows).
void verticalEdge(uint8_t* at, ptrdiff_t pitch, const FilterRules& r)
{
    V left[8], right[8];  // columns x-8..x-1 and x..x+7
    for (int i = 0; i < 8; ++i) {
        left[i] = loadWidened(at + i * pitch - 8);
        right[i] = loadWidened(at + i * pitch);
    }
    transpose(left);
    transpose(right);
    Edge e;
    for (int k = 0; k < 5; ++k) {
        e.s[k] = left[k + 3];
        e.s[k + 5] = right[k];
    }
    if (!filterEdge<4, false>(e, r)) {
        return;
    }
    V rows[8];  // columns x-4..x+3 back into rows
    for (int k = 0; k < 8; ++k) {
        rows[k] = e.s[k + 1];
    }
    transpose(rows);
    for (int i = 0; i < 8; ++i) {
        storeNarrowed(at + i * pitch - 4, rows[i]);
    }
}

// The horizontal edge between rows 4 and 5 from `at` on, columns 0..7.
void horizontalEdge(uint8_t* at, ptrdiff_t pitch, const FilterRules& r)
{
    Edge e;
    for (int k = 0; k < 10; ++k) {
        e.s[k] = loadWidened(at + k * pitch);
    }
    if (!filterEdge<8, true>(e, r)) {
        return;
    }
    for (int k = 1; k <= 8; ++k) {
        storeNarrowed(at + k * pitch, e.s[k]);
    }
}

}  // namespace

void filterEdgesSse2(uint8_t* plane, int width, int height, int pitch, const FilterRules& r)
{
    if (height % 8 != 0 || width % 8 != 0) {
        filterEdgesScalar(plane, width, height, pitch, r);
        return;
    }
    ptrdiff_t p = pitch;
    for (int y = 0; y < height; y += 8) {
        for (int x = 8; x <= width - 8; x += 8) {
            verticalEdge(plane + y * p + x, p, r);
        }
    }
    for (int y = 8; y <= height - 8; y += 8) {
        for (int x = 0; x < width; x += 8) {
            horizontalEdge(plane + (y - 5) * p + x, p, r);
        }
    }
}

}  // namespace vdec2
