/*
 * Wraps the H.264 engine in a C-style handle interface. The handle is the engine object itself,
 * made with cropping applied, and each decode call feeds it at most one access unit and fetches at
 * most one picture.
 */
#include "platform/h264dec/VkH264Dec.h"

#include <cstring>
#include <memory>

#include "platform/h264dec/AvH264Engine.h"

namespace vkh264 {

using h264engine::AvH264Engine;

VK_HANDLE VK_H264DEC_Create(const VK_H264DEC_CREATE_S* config)
{
    if (config == nullptr)
        return nullptr;
    // Ownership passes to the caller with the handle; VK_H264DEC_Release must take it back.
    return AvH264Engine::Create(true).release();
}

int VK_H264DEC_DecodeFrame(VK_HANDLE handle, const uint8_t* data, int length, VK_H264DEC_FRAME_S* frame)
{
    if (handle == nullptr || frame == nullptr)
        return -1;
    // Cleared before decoding, so an answer without a picture leaves pictureReady 0 and the planes
    // null.
    std::memset(frame, 0, sizeof(*frame));
    auto* engine = static_cast<AvH264Engine*>(handle);
    if (data != nullptr && length > 0)
        engine->Send(data, static_cast<size_t>(length));
    h264engine::Planes planes;
    switch (engine->Receive(planes)) {
    case AvH264Engine::kNone: return VK_H264DEC_NEED_MORE_DATA;
    case AvH264Engine::kRefused: return VK_H264DEC_PICTURE_REFUSED;
    case AvH264Engine::kPicture: break;
    }
    frame->y = planes.y;
    frame->u = planes.u;
    frame->v = planes.v;
    frame->width = static_cast<uint32_t>(planes.width);
    frame->height = static_cast<uint32_t>(planes.height);
    frame->lumaStride = static_cast<uint32_t>(planes.lumaStride);
    frame->chromaStride = static_cast<uint32_t>(planes.chromaStride);
    frame->pictureReady = 1;
    frame->pictureType = 0;
    return 0;
}

void VK_H264DEC_Release(VK_HANDLE handle)
{
    delete static_cast<AvH264Engine*>(handle);
}

}  // namespace vkh264
