#pragma once
// Code tables of the type-2 bitstream: the code words as written (so that tests
// can check them as prefix codes and derive their largest levels and runs) and
// the look-up tables the decoder reads them through.
#include <cstdint>

namespace vdec2 {

/// One coefficient code word: the bits without the sign bit that follows it.
struct CoefCode {
    const char* bits;
    uint8_t last;
    uint8_t run;
    uint8_t level;
};
constexpr int kCoefCodes = 102;
extern const CoefCode kIntraCoefCodes[kCoefCodes];
extern const CoefCode kInterCoefCodes[kCoefCodes];
extern const char* const kEscapeCode;  // "0000011"

/// Motion codes by magnitude 0..32; every code but magnitude 0 is followed by
/// a sign bit (1 = negative).
extern const char* const kMotionCodes[33];
/// CBPY codes; the value is the pattern of an intra macroblock (bit 3 = block 0).
struct ValueCode {
    const char* bits;
    uint8_t value;
};
extern const ValueCode kCbpyCodes[16];
/// DC size codes, sizes 0..8.
extern const ValueCode kDcSizeCodes[9];
/// Macroblock kind and CBPC: value bit 2 = intra, bits 1..0 = U bit, V bit.
extern const ValueCode kIPictureKindCodes[4];
extern const ValueCode kPPictureKindCodes[8];

extern const uint8_t kZigzag[64];
extern const uint8_t kAlternateHorizontal[64];
extern const uint8_t kAlternateVertical[64];

/// Largest level of a non-escape code by last and run (0 beyond), and largest
/// run by last and level (0 beyond), as the escapes of type 1 and 2 use them.
struct EscapeLimits {
    uint8_t lmax[2][64];
    uint8_t rmax[2][64];
};

/// A decoded coefficient code: code length without the sign bit, or 0 for the
/// escape code (whose length is 7).
struct CoefEntry {
    uint8_t length;
    uint8_t last;
    uint8_t run;
    uint8_t level;
};

/// The look-up tables, built once from the code lists above. Bit patterns
/// that start no code read as fixed entries, so that damaged data decodes to
/// some picture:
/// - coefficients: the nine-zero prefix reads as the eight-bit code 00011110
///   (next three bits below 4) or 00011111, with a sign bit after it; the
///   escape code met inside an escape reads as last 1, run 47, level 63;
/// - motion: eleven zeros read as the difference 0, 11 bits long;
/// - DC size: seven zeros read as size 1 with a 2-bit code;
/// - CBPY: the prefix 00000 reads as 1111 and takes no bits.
struct Tables {
    // Coefficient codes from a 12-bit peek: >= 512 -> peek / 32 - 16,
    // < 128 -> peek + 200, else peek / 4 + 80. The nine-zero prefix, which no
    // code has, shares entries 200..207 with codes of the prefix 0001111.
    CoefEntry intra[328];
    CoefEntry inter[328];
    EscapeLimits intraLimits;
    EscapeLimits interLimits;
    // Motion codes from a 13-bit peek: >= 512 -> motionHigh[peek >> 8], else
    // motionLow[peek]. Each entry: length including sign and residual bit in the
    // low byte, signed motion code in the high byte.
    uint16_t motionHigh[32];
    uint16_t motionLow[512];
    // DC size from the top 7 bits: size << 4 | (length + 1).
    uint8_t dcSize[128];
    // CBPY from 6 bits: length << 4 | intra pattern.
    uint8_t cbpy[64];
    // Kind and CBPC from 4 bits, [0] I pictures, [1] P pictures:
    // length << 4 | intra << 2 | cbpc.
    uint8_t kind[2][16];
};

/// Builds the look-up tables from the code lists (once, through tables()).
Tables buildTables();

inline const Tables& tables()
{
    static const Tables built = buildTables();
    return built;
}

/// Coefficient table index of a 12-bit peek.
inline int coefIndex(uint32_t peek12)
{
    if (peek12 >= 512) {
        return static_cast<int>(peek12 >> 5) - 16;
    }
    if (peek12 < 128) {
        return static_cast<int>(peek12) + 200;
    }
    return static_cast<int>(peek12 >> 2) + 80;
}

}  // namespace vdec2
