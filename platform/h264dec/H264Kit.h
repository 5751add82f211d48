#pragma once

#include <cstdint>

#include "platform/h264dec/Hi264Dec.h"

// The H.264 decoder kit linked into the library: the calling pattern and
// records of vk_h264dec_w (Hi264Dec.h), under the kit's own names.
namespace h264kit {

using H264KIT_CONFIG_S = hi264::HI264_DECCONFIG_S;
using H264KIT_FRAME_S = hi264::HI264_DECFRAME_S;
using H264KIT_HANDLE = void*;

// A new engine, or null (as Hi264DecCreate).
H264KIT_HANDLE H264KIT_Create(const H264KIT_CONFIG_S* config);
// 0 with `frame` filled, -2 no picture, -3 error (as Hi264DecAU).
int H264KIT_DecodeAU(H264KIT_HANDLE handle, const uint8_t* data, uint32_t length, uint64_t timeStamp,
                     H264KIT_FRAME_S* frame, uint32_t flags);
void H264KIT_Destroy(H264KIT_HANDLE handle);

}  // namespace h264kit
