// The JPEG frame decoder of player/mjpeg as the engine of MjpegDecoder.
#include <new>

#include "player/mjpeg/JpegDecoder.h"
#include "player/mjpeg/JpegPlanes420.h"
#include "player/video/Engines.h"

namespace vidplay::video {
namespace {

using mjpeg::JpegDecHandle;

// The frame decoder reads sizes outside 16..4096 as 2048; the chroma room of
// the 4:2:0 layout must match the frames it will then accept.
int effectiveSide(int side)
{
    return side >= 16 && side <= 4096 ? side : 2048;
}

class JpegEngine final : public MjpegEngine {
public:
    JpegEngine(JpegDecHandle decoder, int maxWidth, int maxHeight)
        : decoder_(decoder), planes_(maxWidth, maxHeight)
    {
    }
    ~JpegEngine() override { mjpeg::JpegDecRelease(decoder_); }
    JpegEngine(const JpegEngine&) = delete;
    JpegEngine& operator=(const JpegEngine&) = delete;

    // 4:2:2, 4:4:4, 4:4:0, 4:1:1 and grey pictures are brought to 4:2:0
    // here, since the output conversion shares a chroma sample between two
    // lines and two pixels; handing it other planes would read chroma from
    // the wrong rows.
    int DecodeFrame(const uint8_t* data, int length, DecodedPicture& picture) override
    {
        if (data == nullptr || length <= 0)
            return -1;
        mjpeg::JpegFrameOutput frame;
        if (mjpeg::JpegDecFrame(decoder_, data, static_cast<size_t>(length), 0, 0, &frame) != 0)
            return -1;
        if (!planes_.assign(frame))
            return -1;
        picture.y = planes_.y;
        picture.u = planes_.u;
        picture.v = planes_.v;
        picture.width = planes_.width;
        picture.height = planes_.height;
        picture.lumaStride = planes_.lumaStride;
        picture.chromaStride = planes_.chromaStride;
        return 0;
    }

private:
    JpegDecHandle decoder_;
    mjpeg::Planes420 planes_;
};

}  // namespace

std::unique_ptr<MjpegEngine> makeMjpegEngine(int /*codecType*/, int maxWidth, int maxHeight)
{
    mjpeg::JpegDecCreateRecord record;
    record.maxWidth = maxWidth;
    record.maxHeight = maxHeight;
    JpegDecHandle decoder = mjpeg::JpegDecCreate(&record);
    if (decoder == nullptr)
        return nullptr;
    try {
        return std::make_unique<JpegEngine>(decoder, effectiveSide(maxWidth), effectiveSide(maxHeight));
    } catch (const std::bad_alloc&) {
        mjpeg::JpegDecRelease(decoder);
        return nullptr;
    }
}

}  // namespace vidplay::video
