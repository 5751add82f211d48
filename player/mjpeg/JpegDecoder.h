#pragma once

#include <cstddef>
#include <cstdint>

// The JPEG frame decoder of the MJPEG streams: one complete baseline
// (sequential, Huffman-coded, 8-bit) JPEG image per call, decoded into planar
// Y, U and V planes that the decoder owns. A handle keeps its quantisation
// and Huffman tables from frame to frame, and decodes into two plane sets in
// turn, so that the picture of the previous call stays valid while the next
// frame is decoded.
namespace vidplay::mjpeg {

// The creation record: seven words, of which only the two sizes are read.
// A size outside 16..4096 is taken as 2048.
struct JpegDecCreateRecord {
    int32_t kind = 2;
    int32_t reserved0 = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
};

// Chroma formats of a decoded picture: the chroma planes' size against the
// luma plane's, from luma's sampling factors over chroma's (luma 2x2 over
// chroma 1x1 and luma 2x2 over chroma 1x2 are both written 2x1, say). A
// frame of three components decodes when Cb and Cr are sampled alike, each
// factor is 1, 2 or 4, luma's are whole multiples of chroma's in one of the
// ratios below, and an MCU holds at most 10 blocks; a grey frame when its
// one component is sampled 1x1. Any other frame fails.
enum JpegChromaFormat : int32_t {
    kChroma420 = 0,   // luma over chroma 2x2: chroma half width, half height
    kChroma422 = 1,   // 2x1: chroma half width, full height
    kChroma444 = 2,   // 1x1: chroma full size
    kChroma440 = 3,   // 1x2: chroma full width, half height
    kChromaGrey = 4,  // one component: chroma planes not written
    kChromaNone = 5,  // no picture
    kChroma411 = 6,   // 4x1: chroma quarter width, full height
};

// What one decoded frame gives. The planes belong to the decoder and stay
// valid until the call after the next one (the decoder alternates between
// two plane sets) or until `JpegDecRelease`. Rows are `lumaStride` (Y) and
// `chromaStride` (U, V) bytes apart; every plane holds whole MCUs, so rows
// and columns beyond `width` x `height` up to the MCU grid are readable.
struct JpegFrameOutput {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t chromaFormat = kChromaNone;
    int32_t errorFlag = 0;  // 1 when an interval had a decoding error
    int32_t untouched = 0;  // never written by the decoder
    int32_t callerValue1 = 0;
    int32_t callerValue2 = 0;
    int32_t zero1 = 0;
    int32_t zero2 = 0;
};

struct JpegDecoder;
using JpegDecHandle = JpegDecoder*;

// The processor's level: 0 no MMX, 1 MMX, 2 MMX and CMOV (also with SSE that
// the system does not save), 3 SSE, 4 SSE2, 5 SSE3.
int JpegProcessorLevel();

// Creates a decoder for frames up to the record's sizes, with every buffer it
// will need (no allocation per frame). Null when the record is null, the
// processor is below level 2 or memory runs out. Level 4 and above decode
// with the SSE2 inverse transform. Free it with `JpegDecRelease`.
JpegDecHandle JpegDecCreate(const JpegDecCreateRecord* record);

// Decodes `data` as one JPEG frame. Returns 0 with `out` filled (the picture
// of the frame; damaged intervals only set `errorFlag`), -1 when the frame
// fails (`out` then holds no planes, chroma format 5), or -2 with `out`
// untouched when the handle, the data or `out` is null.
int JpegDecFrame(JpegDecHandle decoder, const uint8_t* data, size_t length, int32_t callerValue1,
                 int32_t callerValue2, JpegFrameOutput* out);

// Frees the decoder and its planes; a null handle is ignored.
void JpegDecRelease(JpegDecHandle decoder);

// Test switch: decode with the scalar inverse transform even where the SSE2
// one is available (and back). No effect on a null handle.
void JpegDecUseScalarTransform(JpegDecHandle decoder, bool scalar);

}  // namespace vidplay::mjpeg
