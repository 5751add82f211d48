#pragma once

#include <cstdint>

// The vk_h264dec_w engine's calling pattern, which the linked-in kit
// (H264Kit.h) shares: made from an eight-word record, one access unit in and
// at most one picture out per call. Pictures keep the whole macroblock frame
// (the stream's cropping is not applied).
namespace hi264 {

// The creation record: 0; 0; width and height in macroblocks; reference
// frames; mode flags; 0; 0.
struct HI264_DECCONFIG_S {
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t widthMacroblocks;
    uint32_t heightMacroblocks;
    uint32_t referenceFrames;
    uint32_t modeFlags;
    uint32_t reserved6;
    uint32_t reserved7;
};

// The picture of a successful call; the planes stay valid until the next
// call on the handle. The words after the first seven are not filled.
struct HI264_DECFRAME_S {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t lumaStride;
    uint32_t chromaStride;
    uint32_t reserved[15];
};

constexpr int HI264_DEC_OK = 0;
constexpr int HI264_DEC_NO_PICTURE = -2;  // the access unit gave no picture
constexpr int HI264_DEC_ERROR = -3;  // bad arguments, data refused, or a picture that cannot be delivered

using HI_HANDLE = void*;

// A new engine, or null for a missing record or a size above 8192 (a size
// of 0 macroblocks is a side under one).
HI_HANDLE Hi264DecCreate(const HI264_DECCONFIG_S* config);
// Decodes one access unit: HI264_DEC_OK with `frame` filled, else
// HI264_DEC_NO_PICTURE or HI264_DEC_ERROR.
int Hi264DecAU(HI_HANDLE handle, const uint8_t* data, uint32_t length, uint64_t timeStamp,
               HI264_DECFRAME_S* frame, uint32_t flags);
void Hi264DecDestroy(HI_HANDLE handle);

}  // namespace hi264
