/*
 * Builds full frames from pairs of interlaced fields, given as a luma plane and two chroma planes
 * of half the width and height. VK_InitDeinterlace checks the sizes and allocates the state behind
 * the handle. VK_Deinterlace then stores a top field, or interleaves a bottom field with the
 * stored one into the destination. The handle carries that field from call to call, so calls on
 * one handle must not overlap.
 */
#include "platform/deinterlace/Deinterlace.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace vkdeint {

namespace {

struct Weaver {
    DeinterlacePara para;
    // The kept top field, packed at width and width / 2 (rounded up).
    std::vector<uint8_t> y, u, v;
    bool haveTop = false;

    int chromaWidth() const { return (para.width + 1) / 2; }
    int chromaLines() const { return (para.fieldHeight + 1) / 2; }
};

// Drops the source's stride padding. The target must already hold width * lines bytes, which the
// sizes set at initialisation ensure.
void keep(std::vector<uint8_t>& to, const uint8_t* from, int stride, int width, int lines)
{
    for (int line = 0; line < lines; ++line)
        std::memcpy(to.data() + static_cast<size_t>(line) * width,
                    from + static_cast<ptrdiff_t>(line) * stride, static_cast<size_t>(width));
}

// Output line i of `lines` comes from line i / 2 of the top field (packed)
// when i is even, of the bottom field (at its source stride) when odd.
void weave(uint8_t* to, int toStride, const uint8_t* top, const uint8_t* bottom, int bottomStride, int width,
           int lines)
{
    for (int line = 0; line < lines; ++line) {
        const uint8_t* from = (line & 1) ? bottom + static_cast<ptrdiff_t>(line / 2) * bottomStride
                                         : top + static_cast<size_t>(line / 2) * width;
        std::memcpy(to + static_cast<ptrdiff_t>(line) * toStride, from, static_cast<size_t>(width));
    }
}

bool accepted(const DeinterlacePara& p)
{
    // Rounded up like chromaWidth: a width of 129 needs chroma strides of at least 65. Requiring
    // strides no smaller than the width also rules out negative ones.
    const int half = (p.width + 1) / 2;
    return p.width >= 128 && p.width <= kMaxFieldSide && p.fieldHeight >= 4 &&
           p.fieldHeight <= kMaxFieldSide && p.srcLumaStride >= p.width && p.dstLumaStride >= p.width &&
           p.srcChromaStride >= half && p.dstChromaStride >= half;
}

}  // namespace

int VK_InitDeinterlace(void** handle, DeinterlacePara para)
{
    if (handle == nullptr)
        return -1;
    *handle = nullptr;
    if (!accepted(para))
        return -1;
    auto* weaver = new (std::nothrow) Weaver{para, {}, {}, {}, false};
    if (weaver == nullptr)
        return -1;
    // For a width of 720 and 288 field lines this is 207360 luma bytes, and 360 * 144 = 51840 for
    // each chroma plane.
    weaver->y.resize(static_cast<size_t>(para.width) * para.fieldHeight);
    weaver->u.resize(static_cast<size_t>(weaver->chromaWidth()) * weaver->chromaLines());
    weaver->v.resize(weaver->u.size());
    *handle = weaver;
    return 0;
}

int VK_Deinterlace(void* handle, DeinterlaceFrame destination, const uint8_t* y, const uint8_t* u,
                   const uint8_t* v, int pictureType)
{
    if (handle == nullptr || y == nullptr || u == nullptr || v == nullptr || destination.y == nullptr ||
        destination.u == nullptr || destination.v == nullptr)
        return -1;
    Weaver& w = *static_cast<Weaver*>(handle);
    const DeinterlacePara& p = w.para;
    // A top field produces no output; the destination is left alone, though its pointers must
    // still not be null.
    if (pictureType == kPicTopField) {
        keep(w.y, y, p.srcLumaStride, p.width, p.fieldHeight);
        keep(w.u, u, p.srcChromaStride, w.chromaWidth(), w.chromaLines());
        keep(w.v, v, p.srcChromaStride, w.chromaWidth(), w.chromaLines());
        w.haveTop = true;
        return 0;
    }
    if (pictureType != kPicBottomField)
        return -1;
    // Without a stored top field, the bottom field takes its place, so each of its lines appears
    // twice in the frame.
    if (!w.haveTop) {
        keep(w.y, y, p.srcLumaStride, p.width, p.fieldHeight);
        keep(w.u, u, p.srcChromaStride, w.chromaWidth(), w.chromaLines());
        keep(w.v, v, p.srcChromaStride, w.chromaWidth(), w.chromaLines());
    }
    // The frame has twice the field's lines, its chroma one line per field line.
    weave(destination.y, p.dstLumaStride, w.y.data(), y, p.srcLumaStride, p.width, 2 * p.fieldHeight);
    weave(destination.u, p.dstChromaStride, w.u.data(), u, p.srcChromaStride, w.chromaWidth(), p.fieldHeight);
    weave(destination.v, p.dstChromaStride, w.v.data(), v, p.srcChromaStride, w.chromaWidth(), p.fieldHeight);
    // A top field serves one frame only. Another bottom field without a new top is doubled
    // instead.
    w.haveTop = false;
    return 0;
}

int VK_ReleaseDeinterlace(void* handle)
{
    // Deleting null does nothing, so the null handle left by a refused initialisation may be
    // passed.
    delete static_cast<Weaver*>(handle);
    return 0;
}

}  // namespace vkdeint
