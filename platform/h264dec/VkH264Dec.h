#pragma once

#include <cstdint>

// The vk_h264dec engine's calling pattern: an access unit in, then pictures
// asked for one call at a time until the engine answers
// VK_H264DEC_NEED_MORE_DATA. Pictures come cropped to the stream's size.
namespace vkh264 {

// Answered once the data handed over so far gives no further picture (and
// from then on, for every call without new data).
constexpr int VK_H264DEC_NEED_MORE_DATA = static_cast<int>(0xA1218040u);
// Answered for a picture the engine cannot deliver (not 4:2:0, too large);
// the picture is dropped and the next call goes on.
constexpr int VK_H264DEC_PICTURE_REFUSED = static_cast<int>(0xA1218041u);

struct VK_H264DEC_CREATE_S {
    uint32_t reserved = 0;
    uint32_t mode = 2;
};

// Filled by every call: the picture-ready flag tells whether the call gave a
// picture, whose planes stay valid until the next call on the handle.
struct VK_H264DEC_FRAME_S {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t lumaStride;
    uint32_t chromaStride;
    uint32_t pictureReady;
    uint32_t pictureType;  // 0 a frame; 1 and 2 the fields of one frame, 2 completing it
    uint32_t reserved[4];
};

using VK_HANDLE = void*;

// A new engine, or null.
VK_HANDLE VK_H264DEC_Create(const VK_H264DEC_CREATE_S* config);
// Takes `length` bytes of one access unit (none when `data` is null) and
// gives the next picture: 0 with the record's picture-ready flag set,
// VK_H264DEC_NEED_MORE_DATA when there is none, VK_H264DEC_PICTURE_REFUSED
// for a picture it dropped; a negative value for a bad handle or record.
int VK_H264DEC_DecodeFrame(VK_HANDLE handle, const uint8_t* data, int length, VK_H264DEC_FRAME_S* frame);
void VK_H264DEC_Release(VK_HANDLE handle);

}  // namespace vkh264
