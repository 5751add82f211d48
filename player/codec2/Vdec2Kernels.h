#pragma once
// Pixel kernels of the type-2 decoder: the 8x8 inverse transform, block put and
// add, and the four half-pixel predictions. Each exists as AVX2 and SSE2 code
// and as a scalar twin with the same results.
#include <cstdint>

namespace vdec2 {

/// Half-pixel kernel index: bit 0 horizontal half, bit 1 vertical half.
using PredictFn = void (*)(const uint8_t* src, uint8_t* dst, int pitch);

struct Kernels {
    /// In place, 64 coefficients in raster order; results saturated to 16 bits.
    void (*idct)(int16_t* block);
    /// dst = clamp(block) to 0..255, 8x8.
    void (*put)(const int16_t* block, uint8_t* dst, int pitch);
    /// dst = clamp(dst + block) to 0..255, 8x8.
    void (*add)(const int16_t* block, uint8_t* dst, int pitch);
    PredictFn predict16[4];  // 16x16 luma
    PredictFn predict8[4];   // 8x8 chroma
};

/// Plain C++; built without the compiler's automatic vectorisation, so that it
/// stays the reference the vector sets are measured and checked against.
const Kernels& scalarKernels();
const Kernels& sse2Kernels();
/// Only to be called when hasAvx2() is true.
const Kernels& avx2Kernels();
/// Whether the processor and the system run AVX2 code.
bool hasAvx2();
/// The fastest set this processor runs: AVX2 when it has it, otherwise SSE2.
const Kernels& bestKernels();

}  // namespace vdec2
