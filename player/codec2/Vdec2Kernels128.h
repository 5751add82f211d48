#pragma once

// What the vector kernel sets share: the block predictions, one row per
// 128-bit register (the work is loads and stores, and pairs of rows in one
// 256-bit register would only add moves), the row walk of the block add, and
// the table that puts a set together. Included by each kernel file, so the
// same code is compiled once per instruction set; the anonymous namespace
// keeps each copy to its own file, so the linker never hands the SSE2 table an
// AVX2-encoded copy.

#include <emmintrin.h>

#include <cstdint>

#include "player/codec2/Vdec2Kernels.h"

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

// dst = clamp(dst + block), two rows at a time: addRows(row0, row1, coefficients)
// gets the two 8-pixel rows in the low bytes of its registers and the 16
// coefficients of both, and returns the first row's sums in the low 8 bytes
// and the second's in the high 8, so each set adds in its own register width.
template <class AddRows>
inline void addBlock(const int16_t* block, uint8_t* dst, int pitch, AddRows addRows)
{
    for (int y = 0; y < 8; y += 2) {
        uint8_t* d0 = dst + y * pitch;
        uint8_t* d1 = d0 + pitch;
        __m128i sums = addRows(load<8>(d0), load<8>(d1), block + 8 * y);
        store<8>(d0, sums);
        store<8>(d1, _mm_srli_si128(sums, 8));
    }
}

// A set's table: its own transform, put and add, and the shared predictions.
// constexpr, so the table is constant data, ready before any constructor runs.
constexpr Kernels vectorKernels(void (*idct)(int16_t*), void (*put)(const int16_t*, uint8_t*, int),
                                void (*add)(const int16_t*, uint8_t*, int))
{
    return {
        idct,
        put,
        add,
        {predictFull<16>, predictH<16>, predictV<16>, predictHV<16>},
        {predictFull<8>, predictH<8>, predictV<8>, predictHV<8>},
    };
}

}  // namespace
}  // namespace vdec2
