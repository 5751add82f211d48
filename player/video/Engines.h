#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/deinterlace/Deinterlace.h"
#include "platform/h264dec/H264Kit.h"
#include "platform/h264dec/Hi264Dec.h"
#include "platform/h264dec/VkH264Dec.h"
#include "player/video/ColourConversion.h"

// The engines behind the video decoders, handed to the dispatcher at
// construction: the H.264 engines' calls (a test overrides the calls it
// scripts) and the makers of the type-2 and MJPEG engines.
namespace vidplay::video {

// vk_h264dec and the deinterlacer kit.
class VkH264Calls {
public:
    virtual ~VkH264Calls() = default;
    virtual void* Create(const vkh264::VK_H264DEC_CREATE_S* config)
    {
        return vkh264::VK_H264DEC_Create(config);
    }
    virtual int DecodeFrame(void* handle, const uint8_t* data, int length, vkh264::VK_H264DEC_FRAME_S* frame)
    {
        return vkh264::VK_H264DEC_DecodeFrame(handle, data, length, frame);
    }
    virtual void Release(void* handle) { vkh264::VK_H264DEC_Release(handle); }
    virtual int InitDeinterlace(void** handle, vkdeint::DeinterlacePara para)
    {
        return vkdeint::VK_InitDeinterlace(handle, para);
    }
    virtual int Deinterlace(void* handle, vkdeint::DeinterlaceFrame destination, const uint8_t* y,
                            const uint8_t* u, const uint8_t* v, int pictureType)
    {
        return vkdeint::VK_Deinterlace(handle, destination, y, u, v, pictureType);
    }
    virtual void ReleaseDeinterlace(void* handle) { vkdeint::VK_ReleaseDeinterlace(handle); }
};

// The eight-word-record pattern: vk_h264dec_w by default.
class WholeFrameCalls {
public:
    virtual ~WholeFrameCalls() = default;
    virtual void* Create(const hi264::HI264_DECCONFIG_S* config) { return hi264::Hi264DecCreate(config); }
    virtual int DecodeAU(void* handle, const uint8_t* data, uint32_t length, hi264::HI264_DECFRAME_S* frame)
    {
        return hi264::Hi264DecAU(handle, data, length, 0, frame, 0);
    }
    virtual void Destroy(void* handle) { hi264::Hi264DecDestroy(handle); }
};

// The linked-in kit, same pattern.
class KitCalls : public WholeFrameCalls {
public:
    void* Create(const hi264::HI264_DECCONFIG_S* config) override { return h264kit::H264KIT_Create(config); }
    int DecodeAU(void* handle, const uint8_t* data, uint32_t length, hi264::HI264_DECFRAME_S* frame) override
    {
        return h264kit::H264KIT_DecodeAU(handle, data, length, 0, frame, 0);
    }
    void Destroy(void* handle) override { h264kit::H264KIT_Destroy(handle); }
};

// The type-2 video engine: made for one picture size, it writes pictures
// itself in the output format, in whole 16-line rows.
class Codec2Engine {
public:
    virtual ~Codec2Engine() = default;
    virtual void SetOutput(int stride, int format) = 0;
    // Decodes one frame into `out` (`capacity` bytes); non-zero when a
    // picture was written. `flags` 1 skips the post filter.
    virtual int DecodeFrame(const uint8_t* data, int length, uint8_t* out, size_t capacity, int flags) = 0;
};
// A new engine for width x height pictures, or null.
using Codec2EngineMaker = std::function<std::unique_ptr<Codec2Engine>(int width, int height)>;
// The type-2 video decoder of player/codec2 (null for a side above 4080 or
// without memory).
std::unique_ptr<Codec2Engine> makeCodec2Engine(int width, int height);

// The MJPEG engine: made for a codec type (3 or 4) and the largest picture,
// it decodes a frame into 4:2:0 planes that it keeps.
class MjpegEngine {
public:
    virtual ~MjpegEngine() = default;
    // 0 with `picture` filled (valid until the next call), or -1.
    virtual int DecodeFrame(const uint8_t* data, int length, DecodedPicture& picture) = 0;
};
using MjpegEngineMaker =
    std::function<std::unique_ptr<MjpegEngine>(int codecType, int maxWidth, int maxHeight)>;
// The JPEG frame decoder of player/mjpeg (null when it cannot be made: no
// memory, or a processor below its level).
std::unique_ptr<MjpegEngine> makeMjpegEngine(int codecType, int maxWidth, int maxHeight);

struct DecoderEngines {
    std::shared_ptr<VkH264Calls> vk = std::make_shared<VkH264Calls>();
    std::shared_ptr<WholeFrameCalls> vkW = std::make_shared<WholeFrameCalls>();
    std::shared_ptr<WholeFrameCalls> kit = std::make_shared<KitCalls>();
    Codec2EngineMaker codec2 = makeCodec2Engine;
    MjpegEngineMaker mjpeg = makeMjpegEngine;
};

}  // namespace vidplay::video
