// The type-2 video decoder of player/codec2 as the engine of Codec2Decoder.
#include <cstdlib>

#include "player/codec2/Vdec2.h"
#include "player/video/Engines.h"

namespace vidplay::video {
namespace {

class Vdec2Engine final : public Codec2Engine {
public:
    explicit Vdec2Engine(Vdec2* decoder) : decoder_(decoder) {}
    ~Vdec2Engine() override { VDEC2_Destroy(decoder_); }
    Vdec2Engine(const Vdec2Engine&) = delete;
    Vdec2Engine& operator=(const Vdec2Engine&) = delete;

    void SetOutput(int stride, int format) override
    {
        stride_ = stride;
        format_ = format;
        VDEC2_SetOutput(decoder_, stride, format);
    }

    // The frame's length goes with it, so that the decoder never trusts the
    // length its header announces beyond the bytes there are; the decoder
    // writes whole 16-line rows, and a buffer too small for them fails the
    // frame instead of being overrun.
    int DecodeFrame(const uint8_t* data, int length, uint8_t* out, size_t capacity, int flags) override
    {
        size_t needed = (flags & kVdec2InternalLayout) ? VDEC2_InternalLayoutBytes(decoder_) : outputBytes();
        if (data == nullptr || length <= 0 || out == nullptr || capacity < needed) {
            return 0;
        }
        return static_cast<int>(VDEC2_DecodeFrame(decoder_, data, static_cast<size_t>(length), out,
                                                  static_cast<unsigned>(flags)));
    }

private:
    size_t outputBytes() const
    {
        size_t rows = static_cast<size_t>(VDEC2_GetGeometry(decoder_).height16);
        size_t bytes = static_cast<size_t>(std::abs(stride_)) * rows;
        return ((format_ >> 8) & 7) == 6 ? bytes * 3 / 2 : bytes;
    }

    Vdec2* decoder_;
    int stride_ = 0;
    int format_ = 0;
};

}  // namespace

std::unique_ptr<Codec2Engine> makeCodec2Engine(int width, int height)
{
    Vdec2* decoder = VDEC2_Create(width, height, nullptr);
    if (decoder == nullptr) {
        return nullptr;
    }
    return std::make_unique<Vdec2Engine>(decoder);
}

}  // namespace vidplay::video
