/*
 * Plain C++ versions of the inverse transform, block put and add, and half-pixel predictions,
 * gathered in one constant table that scalarKernels() returns by reference. The transform works in
 * place, rows first and then columns, and put and add clamp 16-bit values to pixels. Saturation
 * and rounding follow the vector sets step for step, so a change here needs the same change there.
 */
#include <algorithm>

#include "player/codec2/Vdec2Kernels.h"

namespace vdec2 {
namespace {

int16_t saturate16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

uint8_t clampPixel(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// One pass of the transform over 8 values at `p`, `step` apart.
void transform1d(int16_t* p, int step, int32_t round, int shift)
{
    // All eight inputs are read first because the outputs overwrite the same places.
    int32_t x0 = p[0], x1 = p[step], x2 = p[2 * step], x3 = p[3 * step];
    int32_t x4 = p[4 * step], x5 = p[5 * step], x6 = p[6 * step], x7 = p[7 * step];
    // The rounding term enters through a0 and a1 alone, so it reaches each output once.
    int32_t a0 = 2048 * x0 + 2048 * x4 + round;
    int32_t a1 = 2048 * x0 - 2048 * x4 + round;
    int32_t b0 = 2676 * x2 + 1108 * x6;
    int32_t b1 = 1108 * x2 - 2676 * x6;
    int32_t e0 = a0 + b0, e1 = a1 + b1, e2 = a1 - b1, e3 = a0 - b0;
    int32_t o0 = 2841 * x1 + 2408 * x3 + 1609 * x5 + 565 * x7;
    int32_t o1 = 2408 * x1 - 565 * x3 - 2841 * x5 - 1609 * x7;
    int32_t o2 = 1609 * x1 - 2841 * x3 + 565 * x5 + 2408 * x7;
    int32_t o3 = 565 * x1 - 1609 * x3 + 2408 * x5 - 2841 * x7;
    p[0] = saturate16((e0 + o0) >> shift);
    p[step] = saturate16((e1 + o1) >> shift);
    p[2 * step] = saturate16((e2 + o2) >> shift);
    p[3 * step] = saturate16((e3 + o3) >> shift);
    p[4 * step] = saturate16((e3 - o3) >> shift);
    p[5 * step] = saturate16((e2 - o2) >> shift);
    p[6 * step] = saturate16((e1 - o1) >> shift);
    p[7 * step] = saturate16((e0 - o0) >> shift);
}

void idct(int16_t* block)
{
    // Rows keep two extra fraction bits for the column pass. A lone DC of 80 gives (163840 + 256)
    // >> 9 = 320 along row 0, then (655360 + 32768) >> 16 = 10 everywhere.
    for (int row = 0; row < 8; ++row) {
        transform1d(block + 8 * row, 1, 256, 9);
    }
    for (int col = 0; col < 8; ++col) {
        transform1d(block + col, 8, 32768, 16);
    }
}

void put(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[y * pitch + x] = clampPixel(block[8 * y + x]);
        }
    }
}

void add(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[y * pitch + x] = clampPixel(dst[y * pitch + x] + block[8 * y + x]);
        }
    }
}

int avg(int p, int q)
{
    return (p + q + 1) >> 1;
}

template <int Size, int Kind>
void predict(const uint8_t* src, uint8_t* dst, int pitch)
{
    for (int y = 0; y < Size; ++y) {
        const uint8_t* a = src + y * pitch;
        const uint8_t* c = a + pitch;
        for (int x = 0; x < Size; ++x) {
            int v = a[x];
            if (Kind == 1) {
                v = avg(a[x], a[x + 1]);
            } else if (Kind == 2) {
                v = avg(a[x], c[x]);
            } else if (Kind == 3) {
                // Rounding twice matters: samples 0, 1, 0, 0 give avg(1, 0) = 1, where a single
                // rounded mean would give 0.
                v = avg(avg(a[x], a[x + 1]), avg(c[x], c[x + 1]));
            }
            dst[y * pitch + x] = static_cast<uint8_t>(v);
        }
    }
}

// Position in each prediction list equals Kind, the half-pixel index callers use.
const Kernels kScalar = {
    idct,
    put,
    add,
    {predict<16, 0>, predict<16, 1>, predict<16, 2>, predict<16, 3>},
    {predict<8, 0>, predict<8, 1>, predict<8, 2>, predict<8, 3>},
};

}  // namespace

const Kernels& scalarKernels()
{
    return kScalar;
}

}  // namespace vdec2
