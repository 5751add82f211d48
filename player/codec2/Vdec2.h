#pragma once
// The type-2 video decoder: one compressed frame of codec type 2 in, one
// picture out, in the caller's buffer and pixel format. One allocation at
// creation holds every frame buffer and work area; decoding allocates nothing.
// A decoder is used by one thread at a time; decoders are independent.
#include <cstddef>
#include <cstdint>

struct Vdec2;

/// Largest frame length a header can announce (header included).
constexpr uint32_t kVdec2MaxFrameLength = 262140;
/// Largest width or height: macroblock counts are 8-bit, the row pitch 16-bit.
constexpr int kVdec2MaxSide = 4080;

/// Flags of VDEC2_DecodeFrame.
constexpr unsigned kVdec2SkipFilter = 1;      // convert without the post filter
constexpr unsigned kVdec2InternalLayout = 2;  // copy the decoded frame as the decoder holds it

/// Which arithmetic the decoder follows where the two historic kernel sets
/// differ (vector range rule, refusals, RGB form, filter decisions). Users get
/// Sse; Mmx exists so that tests can check the other set's documented results.
enum class Vdec2KernelSet { Sse, Mmx };

/// Creates a decoder for pictures of width x height pixels (each rounded up to
/// a multiple of 16). Returns null when a side is below 1 or above
/// kVdec2MaxSide, when memory is not null (caller blocks are not taken: their
/// size cannot be checked) or when the block cannot be allocated. The frame
/// buffers start black. Free it with VDEC2_Destroy.
Vdec2* VDEC2_Create(int width, int height, void* memory);
/// As VDEC2_Create with the chosen kernel set's rules and, when scalar is
/// true, the scalar twins of the SIMD kernels (same results).
Vdec2* VDEC2_CreateWith(int width, int height, Vdec2KernelSet set, bool scalar);

/// Selects the output: pitch in bytes (negative: bottom-up), format bits 0..2
/// bytes per pixel, bits 8..10 format index 1..6 (0x0102 YUY2, 0x0204 RGB32,
/// 0x0303 RGB24, 0x0402 RGB565, 0x0502 RGB555, 0x0601 planar 4:2:0). Another
/// index, or a pitch outside the signed 16-bit range, leaves no converter:
/// later decodes write no converted output.
void VDEC2_SetOutput(Vdec2* decoder, int pitch, int format);

/// Decodes the frame of `length` bytes at `frame`. output null: decode only.
/// Returns the frame length from the header when the frame was decoded or was
/// a blank picture, 0 when it was refused (no byte-order marker, header length
/// below 8 or above `length`, word-order frame with bit 24 set); a refused
/// frame changes nothing. The output must hold H16 rows of the selected
/// format at the pitch (internal layout: VDEC2_InternalLayoutBytes bytes).
uint32_t VDEC2_DecodeFrame(Vdec2* decoder, const uint8_t* frame, size_t length, uint8_t* output,
                           unsigned flags);

/// Post-filters a frame in the internal layout (VDEC2_InternalLayoutBytes
/// bytes at frame) and converts it into output with the selected converter.
/// Does nothing when output is null. The reference frame is not touched.
void VDEC2_FilterOutput(Vdec2* decoder, const uint8_t* frame, uint8_t* output, unsigned flags);

/// Frees the decoder. Null is ignored.
void VDEC2_Destroy(Vdec2* decoder);

/// Geometry of a decoder: W16, H16 and the internal row pitch S = W16 + 32.
struct Vdec2Geometry {
    int width16 = 0;
    int height16 = 0;
    int pitch = 0;
};
Vdec2Geometry VDEC2_GetGeometry(const Vdec2* decoder);
/// Bytes of the internal layout: S x H16 luma then S x H16 / 2 chroma (U at
/// the start of each chroma row, V S / 2 bytes after it).
size_t VDEC2_InternalLayoutBytes(const Vdec2* decoder);
