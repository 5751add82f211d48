#include "player/FrameDecoder.h"

namespace vidplay {
namespace {

class NoFrameDecoder final : public FrameDecoder {
public:
    int GetFrameInfo(const uint8_t*, uint32_t, const uint32_t*, FrameInfo*) override { return -1; }
    int SetOutputFormat(uint32_t, uint32_t) override { return 0; }
    int Decode(const uint8_t*, uint32_t, uint8_t*, int*, const uint32_t*) override { return -1; }
    int SelectH264(int) override { return 0; }
    int Close() override { return 0; }
};

}  // namespace

std::unique_ptr<FrameDecoder> makeFrameDecoder()
{
    return std::make_unique<NoFrameDecoder>();
}

}  // namespace vidplay
