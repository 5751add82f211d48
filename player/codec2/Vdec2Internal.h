#pragma once
// The decoder object and the pieces its source files share.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/codec2/Vdec2.h"
#include "player/codec2/Vdec2Kernels.h"

namespace vdec2 {

/// What an intra block leaves for its right and lower neighbours: its
/// dequantised DC (quantised DC x DC scaler in 16 bits, not the saturated
/// coefficient the transform gets), coefficients 1..7 of its first row, its
/// quantised DC and coefficients 8, 16, ..., 56 of its first column.
struct BlockRecord {
    int16_t dcDequantised;
    int16_t row[7];
    int16_t dcQuantised;
    int16_t column[7];
};

struct MacroblockRecords {
    BlockRecord block[6];
};

/// Info entry values of the macroblock array.
constexpr int16_t kInfoIntra = 0;
constexpr int16_t kInfoSkipped = 0x0100;

/// Per-picture quantiser values.
struct Quantiser {
    int q = 0;
    int twiceQ = 0;
    int addend = 0;          // Q when odd, Q - 1 when even
    int scaler[2] = {8, 8};  // luma, chroma
};

Quantiser quantiserFor(int q);

/// Reads a frame's bits most significant first from the work buffer, which
/// holds the frame in reading order followed by at least 8 zero bytes. The
/// position never makes a read leave the copied frame: past its end every bit
/// reads as 0.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t length, size_t bitPosition)
        : data_(data), limit_(length), position_(bitPosition)
    {
    }
    /// The next n bits (1..32).
    uint32_t peek(int n) const
    {
        size_t byte = position_ >> 3;
        if (byte > limit_) {
            byte = limit_;
        }
        uint64_t word;
        std::memcpy(&word, data_ + byte, 8);
        word = __builtin_bswap64(word) << (position_ & 7);
        return static_cast<uint32_t>(word >> (64 - n));
    }
    void skip(int n) { position_ += static_cast<size_t>(n); }
    uint32_t read(int n)
    {
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    size_t position() const { return position_; }

private:
    const uint8_t* data_;
    size_t limit_;
    size_t position_;
};

/// A decoded picture's planes (luma, and U and V each half size).
struct PlanePicture {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int lumaPitch;
    int chromaPitch;
    int width;
    int height;
};

/// Output settings made by VDEC2_SetOutput.
struct OutputSettings {
    int index = 0;  // 1..6, or 0 when no converter is selected
    int pitch = 0;
};

/// Converts a picture into the selected output format (Sse or Mmx RGB form).
void convertPicture(const PlanePicture& picture, uint8_t* output, const OutputSettings& settings,
                    Vdec2KernelSet set, bool simd);
/// Writes a blank picture of grey level `grey`.
void fillPicture(int grey, uint8_t* output, const OutputSettings& settings, int width, int height,
                 Vdec2KernelSet set);
/// Deblocks a picture into another of the same geometry (luma pitch and chroma
/// pitch of `in`), by the rules of the kernel set; simd false runs the
/// scalar twin (same results).
void postFilter(const PlanePicture& in, uint8_t* outY, uint8_t* outU, uint8_t* outV, int q,
                Vdec2KernelSet set, bool simd);

}  // namespace vdec2

struct Vdec2 {
    void* allocation = nullptr;
    Vdec2KernelSet set = Vdec2KernelSet::Sse;
    bool simd = true;
    const vdec2::Kernels* kernels = nullptr;
    int width16 = 0;
    int height16 = 0;
    int columns = 0;
    int rows = 0;
    int pitch = 0;            // S
    uint8_t* luma[2] = {};    // first picture pixel of each frame
    uint8_t* chroma[2] = {};  // first U sample of each frame
    int current = 0;          // frame being decoded; the other is the reference
    int16_t* info = nullptr;  // (columns + 2) x (rows + 1) entries
    vdec2::MacroblockRecords* records[2] = {};
    vdec2::BlockRecord defaults[2] = {};  // luma, chroma
    vdec2::Quantiser quant;
    vdec2::OutputSettings output;
    uint8_t* work = nullptr;  // kVdec2MaxFrameLength + tail
};
