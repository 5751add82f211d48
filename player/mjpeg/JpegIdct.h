#pragma once

#include <cstdint>

// Inverse transforms of one dequantised 8x8 block (natural order), written
// as 8 rows of 8 samples (value + 128, clamped to 0..255) `stride` bytes
// apart.
namespace vidplay::mjpeg {

// Integer transform with 13-bit constants and one extra bit between the
// passes: rows first (descaled by 12 bits), then columns (by 17).
void idctScalar(const int16_t* block, uint8_t* out, int stride);

// The fixed-point transform with SSE2: rows by 32-bit multiply-adds (shifted
// by 12 and saturated to 16 bits), columns in saturating 16-bit arithmetic
// with the tangent constants, then shifted by 5. Only where the processor
// has SSE2 (`idctSse2Available`).
void idctSse2(const int16_t* block, uint8_t* out, int stride);
bool idctSse2Available();

// A block whose only coefficient is the DC value: every sample is
// (dc + 4) / 8 (rounded down) + 128, clamped; both transforms give exactly
// this for such a block.
void idctDcOnly(int dc, uint8_t* out, int stride);

}  // namespace vidplay::mjpeg
