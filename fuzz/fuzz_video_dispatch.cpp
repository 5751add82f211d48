// Feeds video packets to a decoder dispatcher: the packet head, the media
// header and its sizes, the resolution codes and the output buffer check,
// with the library's own engines behind (H.264, type 2 and MJPEG).
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "player/video/DecodeDispatcher.h"

namespace {

// Output formats and strides the input picks from: exact, short, wide.
constexpr int kFormats[] = {0x0102, 0x0204, 0x0303, 0x0402, 0x0502, 0x0601, 0x0702};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    // Four option bytes: format, stride step, resolution code (0xFF: none),
    // selection and D1 setting; then one or more packets, each behind a
    // two-byte little-endian length.
    if (size < 4)
        return 0;
    const int format = kFormats[data[0] % 7];
    const int stride = 352 * (format & 0xFF) + (static_cast<int>(data[1]) - 128);
    const uint32_t code = data[2];
    const int d1 = (data[3] & 2) ? 720 : 640;
    vidplay::video::DecodeDispatcher dispatcher(d1);
    dispatcher.SelectH264(data[3] & 1);
    dispatcher.SetOutputFormat(stride, format);
    std::vector<uint8_t> out(352 * 4 * 304 + 100);
    size_t at = 4;
    for (int packets = 0; packets < 8 && at + 2 <= size; ++packets) {
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        // A private copy of exactly the packet, so that reading past it is caught.
        std::vector<uint8_t> packet(data + at, data + at + length);
        at += length;
        vidplay::video::FrameInfo info;
        dispatcher.GetFrameInfo(packet.data(), packet.size(), code == 0xFF ? nullptr : &code, &info);
        int outSize = 0;
        dispatcher.Decode(packet.data(), packet.size(), out.data(), out.size(), &outSize,
                          code == 0xFF ? nullptr : &code);
    }
    return 0;
}
