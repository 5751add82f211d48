// Feeds bytes to the type-2 video decoder's decode entry with their length:
// the frame wrapper, the bit reader and every code table. The first byte picks
// the picture size, the output format and the flags; the rest is the frame,
// decoded twice so that the second decode predicts from the first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/codec2/Vdec2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t select = data[0];
    const int width = 16 + 16 * (select & 3) + (select & 4 ? 8 : 0);
    const int height = 16 + 16 * ((select >> 3) & 1) + (select & 4 ? 4 : 0);
    static const int kFormats[] = {0x0102, 0x0204, 0x0303, 0x0402, 0x0502, 0x0601, 0x0702, 0x0204};
    const int format = kFormats[(select >> 4) & 7];
    const unsigned flags = select >> 7 ? 0u : 1u;
    Vdec2* decoder =
        VDEC2_CreateWith(width, height, (select & 0x40) ? Vdec2KernelSet::Mmx : Vdec2KernelSet::Sse, false);
    if (decoder == nullptr) {
        return 0;
    }
    Vdec2Geometry g = VDEC2_GetGeometry(decoder);
    const int pitch = (select & 1 ? -1 : 1) * g.width16 * 4;
    VDEC2_SetOutput(decoder, pitch, format);
    std::vector<uint8_t> output(static_cast<size_t>(g.width16) * 4 * g.height16 * 3 / 2 +
                                VDEC2_InternalLayoutBytes(decoder));
    std::vector<uint8_t> frame(data + 1, data + size);  // exactly the bytes handed over
    VDEC2_DecodeFrame(decoder, frame.data(), frame.size(), output.data(), flags);
    VDEC2_DecodeFrame(decoder, frame.data(), frame.size(), output.data(), flags | (select & 2 ? 2u : 0u));
    VDEC2_FilterOutput(decoder, output.data(), output.data() + VDEC2_InternalLayoutBytes(decoder), 0);
    VDEC2_Destroy(decoder);
    return 0;
}
