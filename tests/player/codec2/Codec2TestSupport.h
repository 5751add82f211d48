#pragma once
// Helpers of the decoder tests: decoders as owning pointers, and pictures
// read back from the internal layout.
#include <memory>
#include <vector>

#include "player/codec2/Vdec2.h"
#include "tools/t2enc/T2Picture.h"

namespace codec2test {

struct DecoderDeleter {
    void operator()(Vdec2* d) const { VDEC2_Destroy(d); }
};
using DecoderPtr = std::unique_ptr<Vdec2, DecoderDeleter>;

inline DecoderPtr makeDecoder(int w, int h, Vdec2KernelSet set = Vdec2KernelSet::Sse, bool scalar = false)
{
    return DecoderPtr(VDEC2_CreateWith(w, h, set, scalar));
}

/// The picture area of an internal-layout output (W16 x H16).
inline t2enc::Picture fromInternal(const Vdec2* d, const std::vector<uint8_t>& internal)
{
    Vdec2Geometry g = VDEC2_GetGeometry(d);
    t2enc::Picture p(g.width16, g.height16);
    const uint8_t* chroma = internal.data() + static_cast<size_t>(g.pitch) * g.height16;
    for (int y = 0; y < g.height16; ++y) {
        for (int x = 0; x < g.width16; ++x) {
            p.Y(x, y) = internal[static_cast<size_t>(y) * g.pitch + x];
        }
    }
    for (int y = 0; y < g.height16 / 2; ++y) {
        for (int x = 0; x < g.width16 / 2; ++x) {
            p.U(x, y) = chroma[static_cast<size_t>(y) * g.pitch + x];
            p.V(x, y) = chroma[static_cast<size_t>(y) * g.pitch + g.pitch / 2 + x];
        }
    }
    return p;
}

/// Decodes into the internal layout; empty on refusal.
inline std::vector<uint8_t> decodeInternal(Vdec2* d, const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> out(VDEC2_InternalLayoutBytes(d));
    if (VDEC2_DecodeFrame(d, frame.data(), frame.size(), out.data(), kVdec2InternalLayout) != frame.size()) {
        return {};
    }
    return out;
}

inline bool samePicture(const t2enc::Picture& a, const t2enc::Picture& b)
{
    return a.width == b.width && a.height == b.height && a.y == b.y && a.u == b.u && a.v == b.v;
}

}  // namespace codec2test
