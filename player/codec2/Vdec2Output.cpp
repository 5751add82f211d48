// Output conversion of decoded pictures and the fills of blank pictures.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Output.h"

namespace vdec2 {

Rgb rgbSse(int y, int u, int v)
{
    int yt = (y * 257 * 9535) >> 16;
    int ub = (u * 257 * 16531) >> 16;
    int ug = (u * 257 * 3203) >> 16;
    int vg = (v * 257 * 6660) >> 16;
    int vr = (v * 257 * 13074) >> 16;
    auto clamp = [](int x) { return static_cast<uint8_t>(std::clamp(x >> 5, 0, 255)); };
    return Rgb{clamp(yt + ub - 8863), clamp(yt - (ug + vg - 4335)), clamp(yt + vr - 7133), 0};
}

namespace {

int16_t addSaturated(int a, int b)
{
    return static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
}

// trunc(n * factor / 1000 + offset / 1000) with the factor in thousandths.
int tableTerm(int n, int factor, int offset)
{
    return (n * factor + offset) / 1000;
}

}  // namespace

Rgb rgbMmx(int y, int u, int v)
{
    int yt = tableTerm(y - 16, 74496, 500);     // 1.164 x 64
    int ub = tableTerm(u - 128, 129152, 500);   // 2.018 x 64
    int ug = tableTerm(u - 128, -25024, -500);  // -0.391 x 64
    int vg = tableTerm(v - 128, -52032, -500);  // -0.813 x 64
    int vr = tableTerm(v - 128, 102144, 500);   // 1.596 x 64
    auto clamp = [](int x) { return static_cast<uint8_t>(std::clamp(x >> 6, 0, 255)); };
    return Rgb{clamp(addSaturated(yt, ub)), clamp(addSaturated(addSaturated(yt, ug), vg)),
               clamp(addSaturated(yt, vr)), clamp(yt)};
}

namespace {

uint8_t* rowStart(uint8_t* out, const OutputSettings& s, int height, int row)
{
    ptrdiff_t pitch = s.pitch;
    ptrdiff_t start = pitch < 0 ? (height - 1) * -pitch : 0;
    return out + start + row * pitch;
}

void put16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

unsigned pack565(const Rgb& c)
{
    return (c.b >> 3) | (c.g >> 2) << 5 | (c.r >> 3) << 11;
}
unsigned pack555(const Rgb& c)
{
    return (c.b >> 3) | (c.g >> 3) << 5 | (c.r >> 3) << 10;
}

void putRgb(uint8_t* p, int index, const Rgb& c)
{
    switch (index) {
    case kFormatRgb32: p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.x; return;
    case kFormatRgb24: p[0] = c.b, p[1] = c.g, p[2] = c.r; return;
    case kFormatRgb565: put16(p, pack565(c)); return;
    default: put16(p, pack555(c)); return;
    }
}

int bytesPerPixel(int index)
{
    static const int kBytes[7] = {0, 2, 4, 3, 2, 2, 1};
    return kBytes[index];
}

void convertPlanar(const PlanePicture& pic, uint8_t* out, int pitch)
{
    int p = std::abs(pitch);
    for (int y = 0; y < pic.height; ++y) {
        std::memcpy(out + static_cast<ptrdiff_t>(y) * p, pic.y + static_cast<ptrdiff_t>(y) * pic.lumaPitch,
                    pic.width);
    }
    uint8_t* u = out + static_cast<ptrdiff_t>(p) * pic.height;
    uint8_t* v = u + static_cast<ptrdiff_t>(p) * pic.height / 4;
    for (int y = 0; y < pic.height / 2; ++y) {
        std::memcpy(u + static_cast<ptrdiff_t>(y) * (p / 2),
                    pic.u + static_cast<ptrdiff_t>(y) * pic.chromaPitch, pic.width / 2);
        std::memcpy(v + static_cast<ptrdiff_t>(y) * (p / 2),
                    pic.v + static_cast<ptrdiff_t>(y) * pic.chromaPitch, pic.width / 2);
    }
}

void convertRowScalar(const PlanePicture& pic, int y, uint8_t* dst, int index, Vdec2KernelSet set)
{
    const uint8_t* ys = pic.y + static_cast<ptrdiff_t>(y) * pic.lumaPitch;
    const uint8_t* us = pic.u + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    const uint8_t* vs = pic.v + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    if (index == kFormatYuy2) {
        for (int x = 0; x < pic.width; x += 2) {
            dst[2 * x] = ys[x];
            dst[2 * x + 1] = us[x / 2];
            dst[2 * x + 2] = ys[x + 1];
            dst[2 * x + 3] = vs[x / 2];
        }
        return;
    }
    int bpp = bytesPerPixel(index);
    for (int x = 0; x < pic.width; ++x) {
        Rgb c = set == Vdec2KernelSet::Mmx ? rgbMmx(ys[x], us[x / 2], vs[x / 2])
                                           : rgbSse(ys[x], us[x / 2], vs[x / 2]);
        putRgb(dst + x * bpp, index, c);
    }
}

// Eight pixels of the fixed-point form in 16-bit lanes: B, G, R in 0..255.
struct Lanes {
    __m128i b, g, r;
};

Lanes rgbLanes(__m128i y8, __m128i u8, __m128i v8)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_unpacklo_epi8(y8, zero);
    __m128i u = _mm_unpacklo_epi8(u8, zero);
    __m128i v = _mm_unpacklo_epi8(v8, zero);
    y = _mm_or_si128(_mm_slli_epi16(y, 8), y);  // x 257
    u = _mm_or_si128(_mm_slli_epi16(u, 8), u);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), v);
    __m128i yt = _mm_mulhi_epu16(y, _mm_set1_epi16(9535));
    __m128i ub = _mm_mulhi_epu16(u, _mm_set1_epi16(16531));
    __m128i ug = _mm_mulhi_epu16(u, _mm_set1_epi16(3203));
    __m128i vg = _mm_mulhi_epu16(v, _mm_set1_epi16(6660));
    __m128i vr = _mm_mulhi_epu16(v, _mm_set1_epi16(13074));
    const __m128i top = _mm_set1_epi16(255);
    auto clamp = [&](__m128i x) { return _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(x, 5), zero), top); };
    Lanes l;
    l.b = clamp(_mm_sub_epi16(_mm_add_epi16(yt, ub), _mm_set1_epi16(8863)));
    l.g = clamp(_mm_sub_epi16(yt, _mm_sub_epi16(_mm_add_epi16(ug, vg), _mm_set1_epi16(4335))));
    l.r = clamp(_mm_sub_epi16(_mm_add_epi16(yt, vr), _mm_set1_epi16(7133)));
    return l;
}

void convertRowSimd(const PlanePicture& pic, int y, uint8_t* dst, int index)
{
    const uint8_t* ys = pic.y + static_cast<ptrdiff_t>(y) * pic.lumaPitch;
    const uint8_t* us = pic.u + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    const uint8_t* vs = pic.v + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    const __m128i zero = _mm_setzero_si128();
    if (index == kFormatYuy2) {
        for (int x = 0; x < pic.width; x += 16) {
            __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x));
            __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + x / 2)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + x / 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_unpacklo_epi8(yy, uv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16), _mm_unpackhi_epi8(yy, uv));
        }
        return;
    }
    for (int x = 0; x < pic.width; x += 8) {
        __m128i y8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + x));
        uint32_t u4, v4;
        std::memcpy(&u4, us + x / 2, 4);
        std::memcpy(&v4, vs + x / 2, 4);
        __m128i u8 = _mm_cvtsi32_si128(static_cast<int>(u4));
        __m128i v8 = _mm_cvtsi32_si128(static_cast<int>(v4));
        Lanes l = rgbLanes(y8, _mm_unpacklo_epi8(u8, u8), _mm_unpacklo_epi8(v8, v8));
        if (index == kFormatRgb565 || index == kFormatRgb555) {
            bool six = index == kFormatRgb565;
            __m128i b = _mm_srli_epi16(l.b, 3);
            __m128i g = _mm_slli_epi16(_mm_srli_epi16(l.g, six ? 2 : 3), 5);
            __m128i r = _mm_slli_epi16(_mm_srli_epi16(l.r, 3), six ? 11 : 10);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_or_si128(b, _mm_or_si128(g, r)));
            continue;
        }
        __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(l.b, zero), _mm_packus_epi16(l.g, zero));
        __m128i r0 = _mm_unpacklo_epi8(_mm_packus_epi16(l.r, zero), zero);
        __m128i lo = _mm_unpacklo_epi16(bg, r0);
        __m128i hi = _mm_unpackhi_epi16(bg, r0);
        if (index == kFormatRgb32) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), hi);
            continue;
        }
        alignas(16) uint8_t quad[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(quad), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(quad + 16), hi);
        uint8_t* d = dst + 3 * x;
        for (int i = 0; i < 8; ++i) {
            d[3 * i] = quad[4 * i];
            d[3 * i + 1] = quad[4 * i + 1];
            d[3 * i + 2] = quad[4 * i + 2];
        }
    }
}

}  // namespace

void convertPicture(const PlanePicture& pic, uint8_t* output, const OutputSettings& s, Vdec2KernelSet set,
                    bool simd)
{
    if (s.index < 1 || s.index > 6) {
        return;
    }
    if (s.index == kFormatPlanar) {
        convertPlanar(pic, output, s.pitch);
        return;
    }
    // The SIMD rows follow the Sse form; the Mmx form has scalar rows only.
    bool vector = simd && set == Vdec2KernelSet::Sse;
    for (int y = 0; y < pic.height; ++y) {
        uint8_t* dst = rowStart(output, s, pic.height, y);
        if (vector) {
            convertRowSimd(pic, y, dst, s.index);
        } else {
            convertRowScalar(pic, y, dst, s.index, set);
        }
    }
}

void fillPicture(int grey, uint8_t* output, const OutputSettings& s, int width, int height,
                 Vdec2KernelSet set)
{
    if (s.index < 1 || s.index > 6) {
        return;
    }
    if (s.index == kFormatPlanar) {
        int p = std::abs(s.pitch);
        for (int y = 0; y < height; ++y) {
            std::memset(output + static_cast<ptrdiff_t>(y) * p, grey, width);
        }
        uint8_t* u = output + static_cast<ptrdiff_t>(p) * height;
        uint8_t* v = u + static_cast<ptrdiff_t>(p) * height / 4;
        for (int y = 0; y < height / 2; ++y) {
            std::memset(u + static_cast<ptrdiff_t>(y) * (p / 2), 128, width / 2);
            std::memset(v + static_cast<ptrdiff_t>(y) * (p / 2), 128, width / 2);
        }
        return;
    }
    auto g = static_cast<uint8_t>(grey);
    // Blank pictures carry the grey level itself into RGB, unscaled.
    Rgb c{g, g, g, set == Vdec2KernelSet::Mmx ? uint8_t{0} : g};
    int bpp = bytesPerPixel(s.index);
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = rowStart(output, s, height, y);
        for (int x = 0; x < width; ++x) {
            if (s.index == kFormatYuy2) {
                dst[2 * x] = g;
                dst[2 * x + 1] = 128;
                continue;
            }
            if (s.index == kFormatRgb565) {  // green 2 x (g >> 3), not g >> 2
                put16(dst + 2 * x, (g >> 3) * (1 + 64 + 2048));
                continue;
            }
            putRgb(dst + x * bpp, s.index, c);
        }
    }
}

}  // namespace vdec2
