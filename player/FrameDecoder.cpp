#include "player/FrameDecoder.h"

#include "player/DirectXIni.h"
#include "player/PlayResult.h"
#include "player/video/DecodeDispatcher.h"

namespace vidplay {
namespace {

// The players' decoder: the video decoder dispatcher, which checks every
// frame against the capacity of the buffer it is given.
class DispatchFrameDecoder final : public FrameDecoder {
public:
    explicit DispatchFrameDecoder(int d1Width) : dispatcher_(d1Width) {}

    int GetFrameInfo(const uint8_t* packet, uint32_t length, const uint32_t* formatCode,
                     FrameInfo* info) override
    {
        if (info == nullptr)
            return kBadArgument;
        video::FrameInfo found;
        int result = dispatcher_.GetFrameInfo(packet, length, formatCode, &found);
        *info = FrameInfo{found.codecType, found.width, found.height, found.standard};
        return result;
    }
    int SetOutputFormat(uint32_t lineSize, uint32_t pixelFormat) override
    {
        return dispatcher_.SetOutputFormat(static_cast<int>(lineSize), static_cast<int>(pixelFormat));
    }
    int Decode(const uint8_t* packet, uint32_t length, uint8_t* out, size_t capacity, int* outSize,
               const uint32_t* formatCode) override
    {
        return dispatcher_.Decode(packet, length, out, capacity, outSize, formatCode);
    }
    int SelectH264(int flag) override { return dispatcher_.SelectH264(flag); }
    int Close() override { return dispatcher_.Close(); }

private:
    video::DecodeDispatcher dispatcher_;
};

}  // namespace

std::unique_ptr<FrameDecoder> makeFrameDecoder()
{
    // The dispatcher reads the D1 width of the display settings once.
    IniSettings settings(displaySettingsPath());
    return std::make_unique<DispatchFrameDecoder>(settings.ReadInt("DirectX", "H264D1Width", 704));
}

}  // namespace vidplay
