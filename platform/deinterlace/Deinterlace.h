#pragma once

#include <cstdint>

// The deinterlacer kit's calls, under its own names: a weaver made for one
// field size and set of strides takes the two fields of a frame one at a
// time and, with the second (picture type 2), writes the whole frame of
// twice the field height into the destination planes.
namespace vkdeint {

struct DeinterlacePara {
    int width;
    int fieldHeight;
    int srcLumaStride;
    int srcChromaStride;
    int dstLumaStride;
    int dstChromaStride;
};

struct DeinterlaceFrame {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

enum PicType { kPicFrame = 0, kPicTopField = 1, kPicBottomField = 2 };

// Largest field the weaver takes, in either direction.
constexpr int kMaxFieldSide = 8192;

// Stores a new weaver in *handle and answers 0; stores null and answers -1
// when the parameters are refused: a width under 128 or above the largest
// side, a field height under 4 or above it, a source or destination luma
// stride under the width or a chroma stride under half the width.
int VK_InitDeinterlace(void** handle, DeinterlacePara para);
// Takes one field (planes at the source strides, field height lines, chroma
// half of that rounded up). A top field (1) is kept; a bottom field (2)
// writes the frame: top field lines at even destination lines, bottom field
// lines at odd ones; the frame's chroma has one line per field line, woven alike. A bottom field with no top
// field kept doubles its own lines. Answers 0, or -1 for a null handle or plane, or a picture type other than
// 1 and 2.
int VK_Deinterlace(void* handle, DeinterlaceFrame destination, const uint8_t* y, const uint8_t* u,
                   const uint8_t* v, int pictureType);
// Frees the weaver; a null handle is ignored. Answers 0.
int VK_ReleaseDeinterlace(void* handle);

}  // namespace vkdeint
