#include "platform/h264dec/Hi264Dec.h"

#include <cstring>
#include <memory>

#include "platform/h264dec/AvH264Engine.h"
#include "platform/h264dec/H264Kit.h"

namespace {

using h264engine::AvH264Engine;

void* createWhole(const hi264::HI264_DECCONFIG_S* config)
{
    // A word of 0 is a side under one macroblock: its callers count
    // macroblocks to the nearest (or, the kit's width, rounded down), so a
    // picture a few pixels wide or high has one, as any stream's pictures
    // take their size from the stream.
    constexpr uint32_t kMaxMacroblocks = h264engine::kMaxSide / 16;
    if (config == nullptr || config->widthMacroblocks > kMaxMacroblocks ||
        config->heightMacroblocks > kMaxMacroblocks)
        return nullptr;
    return AvH264Engine::Create(false).release();
}

// One access unit in, the picture it completes out; a picture left over from
// earlier data is delivered first.
int decodeWhole(void* handle, const uint8_t* data, uint32_t length, hi264::HI264_DECFRAME_S* frame)
{
    if (handle == nullptr || frame == nullptr || data == nullptr || length == 0)
        return hi264::HI264_DEC_ERROR;
    std::memset(frame, 0, sizeof(*frame));
    auto* engine = static_cast<AvH264Engine*>(handle);
    if (!engine->Send(data, length))
        return hi264::HI264_DEC_ERROR;
    h264engine::Planes planes;
    switch (engine->Receive(planes)) {
    case AvH264Engine::kNone: return hi264::HI264_DEC_NO_PICTURE;
    case AvH264Engine::kRefused: return hi264::HI264_DEC_ERROR;
    case AvH264Engine::kPicture: break;
    }
    frame->y = planes.y;
    frame->u = planes.u;
    frame->v = planes.v;
    frame->width = static_cast<uint32_t>(planes.width);
    frame->height = static_cast<uint32_t>(planes.height);
    frame->lumaStride = static_cast<uint32_t>(planes.lumaStride);
    frame->chromaStride = static_cast<uint32_t>(planes.chromaStride);
    return hi264::HI264_DEC_OK;
}

}  // namespace

namespace hi264 {

HI_HANDLE Hi264DecCreate(const HI264_DECCONFIG_S* config)
{
    return createWhole(config);
}

int Hi264DecAU(HI_HANDLE handle, const uint8_t* data, uint32_t length, uint64_t, HI264_DECFRAME_S* frame,
               uint32_t)
{
    return decodeWhole(handle, data, length, frame);
}

void Hi264DecDestroy(HI_HANDLE handle)
{
    delete static_cast<AvH264Engine*>(handle);
}

}  // namespace hi264

namespace h264kit {

H264KIT_HANDLE H264KIT_Create(const H264KIT_CONFIG_S* config)
{
    return createWhole(config);
}

int H264KIT_DecodeAU(H264KIT_HANDLE handle, const uint8_t* data, uint32_t length, uint64_t,
                     H264KIT_FRAME_S* frame, uint32_t)
{
    return decodeWhole(handle, data, length, frame);
}

void H264KIT_Destroy(H264KIT_HANDLE handle)
{
    delete static_cast<AvH264Engine*>(handle);
}

}  // namespace h264kit
