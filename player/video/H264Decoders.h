#pragma once

#include <memory>
#include <vector>

#include "player/video/Engines.h"
#include "player/video/VideoDecoder.h"

namespace vidplay::video {

// Common to the three H.264 decoders: codec type 1 and the D1 flag (a
// height of 576 or 480), noted whenever the size is set.
class H264DecoderBase : public VideoDecoder {
public:
    int SetPictureSize(int width, int height) override;
    bool D1() const { return d1_; }

protected:
    H264DecoderBase() : VideoDecoder(1) {}
    bool d1_ = false;
};

// Over vk_h264dec: pictures asked for until the engine has none left; the
// fields of interlaced D1 streams are woven by the deinterlacer kit.
class VkH264Decoder final : public H264DecoderBase {
public:
    // Calls made per Decode at most, so that an engine that never says it
    // needs more data cannot hold the decode thread.
    static constexpr int kMaxCallsPerDecode = 64;

    explicit VkH264Decoder(std::shared_ptr<VkH264Calls> calls) : calls_(std::move(calls)) {}
    ~VkH264Decoder() override { Close(); }
    int Open(int codecType) override;
    int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) override;

    bool HasEngine() const { return handle_ != nullptr; }
    size_t WorkBufferSize() const { return work_.size(); }

private:
    void Close();
    void ReleaseDeinterlacer();
    // One field through the deinterlacer; true when a whole frame was written.
    bool Field(const vkh264::VK_H264DEC_FRAME_S& frame, uint8_t* out, size_t capacity);

    std::shared_ptr<VkH264Calls> calls_;
    void* handle_ = nullptr;
    void* deinterlacer_ = nullptr;
    vkdeint::DeinterlacePara built_{};  // what the deinterlacer was made for
    std::vector<uint8_t> work_;
};

// Owns one VkH264Decoder and passes every operation to it.
class DecoderAdapter final : public VideoDecoder {
public:
    explicit DecoderAdapter(std::unique_ptr<VideoDecoder> inner) : VideoDecoder(1), inner_(std::move(inner))
    {
    }
    bool IsSame(int stride, int format, int codecType) const override
    {
        return inner_->IsSame(stride, format, codecType);
    }
    int SetPictureSize(int width, int height) override { return inner_->SetPictureSize(width, height); }
    int SetOutput(int stride, int format) override { return inner_->SetOutput(stride, format); }
    int SetOptions(int first, int second, int third) override
    {
        return inner_->SetOptions(first, second, third);
    }
    int Open(int codecType) override { return inner_->Open(codecType); }
    int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) override
    {
        return inner_->Decode(data, length, out, capacity, outSize);
    }
    VideoDecoder& Inner() { return *inner_; }

private:
    std::unique_ptr<VideoDecoder> inner_;
};

// The eight-word-record engines: one access unit in, one whole-macroblock
// picture out, of which the stored size (the media header's) is shown:
// every row and column of it, none of the macroblock padding. The two
// differ in the width word of the record.
class WholeFrameH264Decoder : public H264DecoderBase {
public:
    ~WholeFrameH264Decoder() override { Close(); }
    int Open(int codecType) override;
    int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) override;

    bool HasEngine() const { return handle_ != nullptr; }
    const hi264::HI264_DECCONFIG_S& Record() const { return record_; }

protected:
    explicit WholeFrameH264Decoder(std::shared_ptr<WholeFrameCalls> calls) : calls_(std::move(calls)) {}
    virtual uint32_t WidthWord(int width) const = 0;

private:
    void Close();

    std::shared_ptr<WholeFrameCalls> calls_;
    void* handle_ = nullptr;
    hi264::HI264_DECCONFIG_S record_{};
};

// Over vk_h264dec_w: width word (width + 8) / 16.
class VkH264WDecoder final : public WholeFrameH264Decoder {
public:
    explicit VkH264WDecoder(std::shared_ptr<WholeFrameCalls> calls) : WholeFrameH264Decoder(std::move(calls))
    {
    }

protected:
    uint32_t WidthWord(int width) const override { return static_cast<uint32_t>((width + 8) / 16); }
};

// Over the linked-in kit: width word width / 16.
class H264KitDecoder final : public WholeFrameH264Decoder {
public:
    explicit H264KitDecoder(std::shared_ptr<WholeFrameCalls> calls) : WholeFrameH264Decoder(std::move(calls))
    {
    }

protected:
    uint32_t WidthWord(int width) const override { return static_cast<uint32_t>(width / 16); }
};

}  // namespace vidplay::video
