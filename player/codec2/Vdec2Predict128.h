#pragma once

// The block predictions of the vector kernel sets: one row per 128-bit
// register, which both sets use (the work is loads and stores, and pairs of
// rows in one 256-bit register would only add moves). Included by each
// kernel file, so the same code is compiled once per instruction set; the
// anonymous namespace keeps each copy to its own file, so the linker never
// hands the SSE2 table an AVX2-encoded copy.

#include <emmintrin.h>

#include <cstdint>

namespace vdec2 {
namespace {

template <int Size>
inline __m128i load(const uint8_t* p)
{
    if (Size == 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Size>
inline void store(uint8_t* p, __m128i v)
{
    if (Size == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

// Every row is written out so that nothing waits on a loop counter.
template <int Size>
void predictFull(const uint8_t* src, uint8_t* dst, int pitch)
{
#pragma GCC unroll 16
    for (int y = 0; y < Size; ++y) {
        store<Size>(dst + y * pitch, load<Size>(src + y * pitch));
    }
}

template <int Size>
void predictH(const uint8_t* src, uint8_t* dst, int pitch)
{
#pragma GCC unroll 16
    for (int y = 0; y < Size; ++y) {
        const uint8_t* a = src + y * pitch;
        store<Size>(dst + y * pitch, _mm_avg_epu8(load<Size>(a), load<Size>(a + 1)));
    }
}

template <int Size>
void predictV(const uint8_t* src, uint8_t* dst, int pitch)
{
    __m128i above = load<Size>(src);
#pragma GCC unroll 16
    for (int y = 0; y < Size; ++y) {
        __m128i below = load<Size>(src + (y + 1) * pitch);
        store<Size>(dst + y * pitch, _mm_avg_epu8(above, below));
        above = below;
    }
}

// avg(avg(a, b), avg(c, d)): two upward roundings, as the format defines it.
template <int Size>
void predictHV(const uint8_t* src, uint8_t* dst, int pitch)
{
    __m128i above = _mm_avg_epu8(load<Size>(src), load<Size>(src + 1));
#pragma GCC unroll 16
    for (int y = 0; y < Size; ++y) {
        const uint8_t* c = src + (y + 1) * pitch;
        __m128i below = _mm_avg_epu8(load<Size>(c), load<Size>(c + 1));
        store<Size>(dst + y * pitch, _mm_avg_epu8(above, below));
        above = below;
    }
}

}  // namespace
}  // namespace vdec2
