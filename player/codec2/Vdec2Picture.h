#pragma once
// Decoding of one picture's macroblocks from the work buffer into the current
// frame, with the reference frame's edges extended first for a P picture.
#include <cstdint>

struct Vdec2;

namespace vdec2 {

/// The frame of `frameLength` bytes is in the work buffer in reading order;
/// the quantiser values are set. Every macroblock is decoded; damaged data
/// gives a damaged picture, never a read outside the frame's bytes.
void decodePicture(Vdec2* decoder, uint32_t frameLength, bool predicted);

/// Copies the border pixels of a frame into its margins (16 luma, 8 chroma).
void extendEdges(const Vdec2* decoder, uint8_t* luma, uint8_t* chroma);

}  // namespace vdec2
