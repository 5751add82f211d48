#pragma once

// Scripted H.264 engines for the decoder and dispatcher tests: they count
// what is made and give flat pictures, or the fields a script names.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/video/Engines.h"

namespace scripted {

// A picture with planes of its own, every sample set by the caller.
struct OwnPlanes {
    int width = 0, height = 0, lumaStride = 0, chromaStride = 0;
    std::vector<uint8_t> y, u, v;
    OwnPlanes() = default;
    OwnPlanes(int w, int h, int pad = 32)
        : width(w),
          height(h),
          lumaStride(w + pad),
          chromaStride((w + 1) / 2 + pad / 2),
          y(static_cast<size_t>(lumaStride) * h, 128),
          u(static_cast<size_t>(chromaStride) * ((h + 1) / 2), 128),
          v(u.size(), 128)
    {
    }
};

struct Field {
    OwnPlanes planes;
    int type = 0;  // 0 frame, 1 top field, 2 bottom field
    int result = 0;
};

// vk_h264dec scripted: each call with data queues the next entry of
// `perAccessUnit`, each call hands out one queued picture, then
// VK_H264DEC_NEED_MORE_DATA.
class VkScript : public vidplay::video::VkH264Calls {
public:
    std::vector<std::vector<Field>> perAccessUnit;  // taken in turn, the last one repeated
    int creates = 0, releases = 0, calls = 0, deinterlacerInits = 0;
    size_t nextUnit = 0;
    std::deque<const Field*> pending;
    bool neverDrains = false;

    void* Create(const vkh264::VK_H264DEC_CREATE_S*) override
    {
        ++creates;
        return this;
    }
    void Release(void*) override { ++releases; }
    int DecodeFrame(void*, const uint8_t* data, int length, vkh264::VK_H264DEC_FRAME_S* frame) override
    {
        ++calls;
        *frame = {};
        if (data != nullptr && length > 0 && !perAccessUnit.empty()) {
            const auto& unit = perAccessUnit[std::min(nextUnit, perAccessUnit.size() - 1)];
            ++nextUnit;
            for (const Field& f : unit)
                pending.push_back(&f);
        }
        if (neverDrains)
            return 0;
        if (pending.empty())
            return vkh264::VK_H264DEC_NEED_MORE_DATA;
        const Field& f = *pending.front();
        pending.pop_front();
        frame->y = f.planes.y.data();
        frame->u = f.planes.u.data();
        frame->v = f.planes.v.data();
        frame->width = static_cast<uint32_t>(f.planes.width);
        frame->height = static_cast<uint32_t>(f.planes.height);
        frame->lumaStride = static_cast<uint32_t>(f.planes.lumaStride);
        frame->chromaStride = static_cast<uint32_t>(f.planes.chromaStride);
        frame->pictureReady = 1;
        frame->pictureType = static_cast<uint32_t>(f.type);
        return f.result;
    }
    int InitDeinterlace(void** handle, vkdeint::DeinterlacePara para) override
    {
        ++deinterlacerInits;
        return VkH264Calls::InitDeinterlace(handle, para);
    }
};

// The eight-word-record pattern scripted: records what it was made with and
// answers every access unit with a flat picture of the record's whole
// macroblock size.
class WholeScript : public vidplay::video::WholeFrameCalls {
public:
    std::vector<hi264::HI264_DECCONFIG_S> records;
    int destroys = 0;
    OwnPlanes picture;
    int answer = 0;

    void* Create(const hi264::HI264_DECCONFIG_S* config) override
    {
        records.push_back(*config);
        picture = OwnPlanes(static_cast<int>(config->widthMacroblocks * 16),
                            static_cast<int>(config->heightMacroblocks * 16));
        return this;
    }
    int DecodeAU(void*, const uint8_t*, uint32_t, hi264::HI264_DECFRAME_S* frame) override
    {
        *frame = {};
        if (answer != 0)
            return answer;
        frame->y = picture.y.data();
        frame->u = picture.u.data();
        frame->v = picture.v.data();
        frame->width = static_cast<uint32_t>(picture.width);
        frame->height = static_cast<uint32_t>(picture.height);
        frame->lumaStride = static_cast<uint32_t>(picture.lumaStride);
        frame->chromaStride = static_cast<uint32_t>(picture.chromaStride);
        return 0;
    }
    void Destroy(void*) override { ++destroys; }
};

}  // namespace scripted
