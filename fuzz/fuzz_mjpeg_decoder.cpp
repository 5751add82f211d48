// Feeds JPEG frames to the MJPEG frame decoder: the marker walk, every
// segment's checks, the Huffman decoding and both inverse transforms. The
// first byte picks the transform; two frames share one decoder, so tables
// kept from the first reach the second.
#include <cstddef>
#include <cstdint>

#include "player/mjpeg/JpegDecoder.h"

using namespace vidplay::mjpeg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JpegDecHandle decoder = [] {
        JpegDecCreateRecord record;
        record.maxWidth = 176;
        record.maxHeight = 144;
        return JpegDecCreate(&record);
    }();
    if (size < 1 || decoder == nullptr)
        return 0;
    JpegDecUseScalarTransform(decoder, (data[0] & 1) != 0);
    JpegFrameOutput out;
    if (JpegDecFrame(decoder, data + 1, size - 1, 1, 2, &out) == 0) {
        // The planes must hold the whole picture.
        volatile uint8_t sink = out.y[static_cast<size_t>(out.lumaStride) * (out.height - 1) +
                                      static_cast<size_t>(out.width - 1)];
        (void)sink;
    }
    return 0;
}
