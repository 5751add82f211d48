// Output conversion of decoded pictures and the fills of blank pictures.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Output.h"

namespace vdec2 {

// Fixed point with 5 fractional bits. Multiplying by 257 spreads a byte over 16 bits, so that >>
// 16 matches the unsigned high multiply in rgbLanesSse; the two must stay in step. For y = u = v =
// 128 the blue sum is 4786 + 8297 - 8863 = 4220, and 4220 >> 5 = 131. The largest product, 65535 *
// 16531, still fits an int.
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

// Scalar counterpart of _mm_adds_epi16, so that single pixels come out the same as the lanes of
// rgbLanesMmx.
int16_t addSaturated(int a, int b)
{
    return static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
}

// trunc(n * factor / 1000 + offset / 1000) with the factor in thousandths.
int tableTerm(int n, int factor, int offset)
{
    // Integer division cuts towards zero, which is not rounding to nearest for negative products:
    // n = -1 with 74496 and 500 gives -73996 / 1000 = -73. The tables are built from this function
    // too, so scalar and vector rows agree.
    return (n * factor + offset) / 1000;
}

}  // namespace

// Works with 6 fractional bits. With neutral chroma (u = v = 128) the four chroma terms are 0, so
// y = 16 gives 0 and y = 235 gives 16315 >> 6 = 254. The fourth byte carries the clamped luma
// term.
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

// `out` is the lowest address of the buffer for either sign of the pitch. A negative pitch stores
// the picture bottom-up: with pitch -1920 and height 480, row 0 starts at 479 * 1920 and row 1
// lies 1920 bytes before it.
uint8_t* rowStart(uint8_t* out, const OutputSettings& s, int height, int row)
{
    ptrdiff_t pitch = s.pitch;
    ptrdiff_t start = pitch < 0 ? (height - 1) * -pitch : 0;
    return out + start + row * pitch;
}

// Low byte first, written bytewise so that p needs no alignment.
void put16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Blue takes bits 0 to 4, green 5 to 10 and red 11 to 15; white is 0xFFFF. The shifts bind tighter
// than the ORs.
unsigned pack565(const Rgb& c)
{
    return (c.b >> 3) | (c.g >> 2) << 5 | (c.r >> 3) << 11;
}
// Five bits per colour, leaving bit 15 clear, so white is 0x7FFF.
unsigned pack555(const Rgb& c)
{
    return (c.b >> 3) | (c.g >> 3) << 5 | (c.r >> 3) << 10;
}

// Handles the RGB formats alone. Planar and YUY2 would fall into the 555 default, so callers deal
// with them first.
void putRgb(uint8_t* p, int index, const Rgb& c)
{
    switch (index) {
    case kFormatRgb32: p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.x; return;
    case kFormatRgb24: p[0] = c.b, p[1] = c.g, p[2] = c.r; return;
    case kFormatRgb565: put16(p, pack565(c)); return;
    default: put16(p, pack555(c)); return;
    }
}

// The index is not checked here; convertPicture and fillPicture reject values outside 1 to 6
// beforehand.
int bytesPerPixel(int index)
{
    static const int kBytes[7] = {0, 2, 4, 3, 2, 2, 1};
    return kBytes[index];
}

// Uses the size of the pitch and ignores its sign, so planar output runs top-down. The chroma
// planes follow luma at half its pitch: with pitch 640 and height 480, U starts at 307200 and V at
// 307200 + 76800 = 384000. Bytes between the width and the pitch are left untouched.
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

// Each chroma sample serves a 2 x 2 group of pixels without interpolation, hence the halved x and
// y.
void convertRowScalar(const PlanePicture& pic, int y, uint8_t* dst, int index, Vdec2KernelSet set)
{
    const uint8_t* ys = pic.y + static_cast<ptrdiff_t>(y) * pic.lumaPitch;
    const uint8_t* us = pic.u + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    const uint8_t* vs = pic.v + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    if (index == kFormatYuy2) {
        // Two pixels share four bytes in the order Y, U, Y, V. The loop reads ys[x + 1], so the
        // width must be even.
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

// Eight pixels in 16-bit lanes: B, G, R and the fourth byte, each 0..255.
struct Lanes {
    __m128i b, g, r, x;
};

// The fixed-point form, from the pixels' Y and their (doubled) U and V.
Lanes rgbLanesSse(__m128i y8, __m128i u8, __m128i v8)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_unpacklo_epi8(y8, zero);
    __m128i u = _mm_unpacklo_epi8(u8, zero);
    __m128i v = _mm_unpacklo_epi8(v8, zero);
    y = _mm_or_si128(_mm_slli_epi16(y, 8), y);  // x 257
    u = _mm_or_si128(_mm_slli_epi16(u, 8), u);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), v);
    // The multiply has to be unsigned, since a byte times 257 reaches 65535 and would look
    // negative to the signed one.
    __m128i yt = _mm_mulhi_epu16(y, _mm_set1_epi16(9535));
    __m128i ub = _mm_mulhi_epu16(u, _mm_set1_epi16(16531));
    __m128i ug = _mm_mulhi_epu16(u, _mm_set1_epi16(3203));
    __m128i vg = _mm_mulhi_epu16(v, _mm_set1_epi16(6660));
    __m128i vr = _mm_mulhi_epu16(v, _mm_set1_epi16(13074));
    const __m128i top = _mm_set1_epi16(255);
    // The arithmetic shift keeps negative sums negative, so the maximum with zero turns them into
    // 0 as the scalar clamp does.
    auto clamp = [&](__m128i x) { return _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(x, 5), zero), top); };
    Lanes l;
    // Plain wrapping arithmetic is enough in these three sums: they stay within 16 signed bits.
    // Blue, for example, lies between -8863 and 9534 + 16530 - 8863 = 17201.
    l.b = clamp(_mm_sub_epi16(_mm_add_epi16(yt, ub), _mm_set1_epi16(8863)));
    l.g = clamp(_mm_sub_epi16(yt, _mm_sub_epi16(_mm_add_epi16(ug, vg), _mm_set1_epi16(4335))));
    l.r = clamp(_mm_sub_epi16(_mm_add_epi16(yt, vr), _mm_set1_epi16(7133)));
    l.x = zero;
    return l;
}

// The table form's five terms, one table per plane: Y's term, and for U and
// V their two terms in the low and high 16 bits of one entry. The same
// arithmetic as rgbMmx, done once.
struct MmxTables {
    int16_t y[256];
    uint32_t u[256];  // blue term | green term << 16
    uint32_t v[256];  // red term | green term << 16
};

// The low term goes through uint16_t first, as a negative one would otherwise spread its sign over
// the high half: -1 and 2 pack to 0x0002FFFF.
uint32_t twoTerms(int low, int high)
{
    return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
}

const MmxTables& mmxTables()
{
    // Built on the first call; the language makes initialisation of a local static thread-safe.
    static const MmxTables tables = [] {
        MmxTables t{};
        for (int i = 0; i < 256; ++i) {
            t.y[i] = static_cast<int16_t>(tableTerm(i - 16, 74496, 500));
            t.u[i] = twoTerms(tableTerm(i - 128, 129152, 500), tableTerm(i - 128, -25024, -500));
            t.v[i] = twoTerms(tableTerm(i - 128, 102144, 500), tableTerm(i - 128, -52032, -500));
        }
        return t;
    }();
    return tables;
}

// Eight pixels of the table form: the terms looked up, then summed with
// 16-bit saturation and scaled down eight at a time.
Lanes rgbLanesMmx(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, const MmxTables& t)
{
    __m128i yt = _mm_setr_epi16(t.y[ys[0]], t.y[ys[1]], t.y[ys[2]], t.y[ys[3]], t.y[ys[4]], t.y[ys[5]],
                                t.y[ys[6]], t.y[ys[7]]);
    auto entries = [](const uint32_t* table, const uint8_t* s) {
        return _mm_setr_epi32(static_cast<int>(table[s[0]]), static_cast<int>(table[s[1]]),
                              static_cast<int>(table[s[2]]), static_cast<int>(table[s[3]]));
    };
    __m128i u = entries(t.u, us), v = entries(t.v, vs);
    // Each chroma entry serves two pixels: low terms to lanes 2i and 2i+1, high terms the same.
    auto lowTerms = [](__m128i e) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(e, 0xA0), 0xA0); };
    // The shuffles work on 16-bit words: 0xA0 picks words 0, 0, 2, 2 and 0xF5 picks 1, 1, 3, 3 in
    // each half, so one term fills both pixels of its entry.
    auto highTerms = [](__m128i e) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(e, 0xF5), 0xF5); };
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    auto clamp = [&](__m128i x) { return _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(x, 6), zero), top); };
    Lanes l;
    // Saturation matters for bright blue: y = u = 255 gives 17805 + 16402 = 34207, held at 32767
    // and clamped to 255, where a wrapped sum would turn negative and give 0.
    l.b = clamp(_mm_adds_epi16(yt, lowTerms(u)));
    // The sum takes U's green term before V's, the order rgbMmx uses with its saturating adds.
    l.g = clamp(_mm_adds_epi16(_mm_adds_epi16(yt, highTerms(u)), highTerms(v)));
    l.r = clamp(_mm_adds_epi16(yt, lowTerms(v)));
    l.x = clamp(yt);
    return l;
}

void storeLow(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Four BGRX pixels to twelve bytes: each 64-bit half gives six bytes, written
// eight at a time; the two bytes too many are overwritten by the next write,
// or (last) left out.
void storeRgb24(uint8_t* d, __m128i quad, bool last)
{
    // Keeps bytes 0 to 2 of each 64-bit half; the next line moves the second pixel down one byte,
    // over the first pixel's fourth byte.
    __m128i first = _mm_and_si128(quad, _mm_set1_epi64x(0xFFFFFF));
    __m128i second = _mm_and_si128(_mm_srli_epi64(quad, 8), _mm_set1_epi64x(0xFFFFFF000000));
    __m128i six = _mm_or_si128(first, second);
    storeLow(d, six);
    if (!last) {
        storeLow(d + 6, _mm_unpackhi_epi64(six, six));
        return;
    }
    // At the end of a row no later write repairs the two surplus bytes, so exactly six are copied
    // and nothing past the row is touched.
    auto tail = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(six, six)));
    std::memcpy(d + 6, &tail, 6);
}

// Eight pixels from `l` into format `index` at dst (pixel 0 of the eight).
void writePixels(uint8_t* dst, int index, const Lanes& l, bool lastOfRow)
{
    const __m128i zero = _mm_setzero_si128();
    if (index == kFormatRgb565 || index == kFormatRgb555) {
        bool six = index == kFormatRgb565;
        // The lanes hold 0 to 255, so the shifted fields cannot overlap and ORing them gives the
        // same value as pack565 or pack555.
        __m128i b = _mm_srli_epi16(l.b, 3);
        __m128i g = _mm_slli_epi16(_mm_srli_epi16(l.g, six ? 2 : 3), 5);
        __m128i r = _mm_slli_epi16(_mm_srli_epi16(l.r, 3), six ? 11 : 10);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(b, _mm_or_si128(g, r)));
        return;
    }
    // Narrows the lanes to bytes and pairs B with G and R with the fourth byte; interleaving these
    // pairs then gives four BGRX pixels in each of lo and hi.
    __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(l.b, zero), _mm_packus_epi16(l.g, zero));
    __m128i rx = _mm_unpacklo_epi8(_mm_packus_epi16(l.r, zero), _mm_packus_epi16(l.x, zero));
    __m128i lo = _mm_unpacklo_epi16(bg, rx);
    __m128i hi = _mm_unpackhi_epi16(bg, rx);
    if (index == kFormatRgb32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), hi);
        return;
    }
    // The low four pixels must go first: their store spills two bytes into the area that the
    // second call then fills.
    storeRgb24(dst, lo, false);
    storeRgb24(dst + 12, hi, lastOfRow);
}

// Gives the same bytes as convertRowScalar for the same set. The width must be a multiple of 16,
// because the loops load and store whole groups without handling a remainder.
void convertRowSimd(const PlanePicture& pic, int y, uint8_t* dst, int index, Vdec2KernelSet set)
{
    const uint8_t* ys = pic.y + static_cast<ptrdiff_t>(y) * pic.lumaPitch;
    const uint8_t* us = pic.u + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    const uint8_t* vs = pic.v + static_cast<ptrdiff_t>(y / 2) * pic.chromaPitch;
    if (index == kFormatYuy2) {
        for (int x = 0; x < pic.width; x += 16) {
            __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x));
            // Interleaving U with V first makes the next unpack against luma yield Y, U, Y, V; 16
            // pixels become 32 bytes.
            __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + x / 2)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + x / 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_unpacklo_epi8(yy, uv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16), _mm_unpackhi_epi8(yy, uv));
        }
        return;
    }
    const int bpp = bytesPerPixel(index);
    const MmxTables* tables = set == Vdec2KernelSet::Mmx ? &mmxTables() : nullptr;
    for (int x = 0; x < pic.width; x += 8) {
        Lanes l;
        if (tables != nullptr) {
            l = rgbLanesMmx(ys + x, us + x / 2, vs + x / 2, *tables);
        } else {
            __m128i y8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + x));
            uint32_t u4, v4;
            // Copies exactly the four chroma samples that eight pixels need, with no alignment
            // demand and no read beyond them.
            std::memcpy(&u4, us + x / 2, 4);
            std::memcpy(&v4, vs + x / 2, 4);
            __m128i u8 = _mm_cvtsi32_si128(static_cast<int>(u4));
            __m128i v8 = _mm_cvtsi32_si128(static_cast<int>(v4));
            // Unpacking a register with itself doubles each sample, the vector form of indexing
            // chroma with x / 2.
            l = rgbLanesSse(y8, _mm_unpacklo_epi8(u8, u8), _mm_unpacklo_epi8(v8, v8));
        }
        writePixels(dst + x * bpp, index, l, x + 8 >= pic.width);
    }
}

}  // namespace

void convertPicture(const PlanePicture& pic, uint8_t* output, const OutputSettings& s, Vdec2KernelSet set,
                    bool simd)
{
    // An unknown format leaves the output untouched, and the check keeps the lookup in
    // bytesPerPixel inside its table.
    if (s.index < 1 || s.index > 6) {
        return;
    }
    if (s.index == kFormatPlanar) {
        convertPlanar(pic, output, s.pitch);
        return;
    }
    // The vector rows go 16 pixels at a time; every decoded width is a multiple of 16.
    bool vector = simd && pic.width % 16 == 0;
    // The pointer is worked out anew for each row, so both signs of the pitch pass through the
    // same loop.
    for (int y = 0; y < pic.height; ++y) {
        uint8_t* dst = rowStart(output, s, pic.height, y);
        if (vector) {
            convertRowSimd(pic, y, dst, s.index, set);
        } else {
            convertRowScalar(pic, y, dst, s.index, set);
        }
    }
}

// Writes a uniform picture in the layout that convertPicture uses for the same settings: planar
// top-down, the other formats through rowStart.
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
            // 128 is the neutral chroma value, so the picture stays grey at whatever luma is
            // given.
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
                // U and V are both 128, so pixels can be written one at a time without regard to
                // which of the two a byte belongs to.
                dst[2 * x] = g;
                dst[2 * x + 1] = 128;
                continue;
            }
            if (s.index == kFormatRgb565) {  // green 2 x (g >> 3), not g >> 2
                // The factors put the five-bit level into blue at bit 0, doubled into green from
                // bit 5, and into red at bit 11. Grey 255 gives 31 * 2113 = 0xFFDF, where pack565
                // would give 0xFFFF.
                put16(dst + 2 * x, (g >> 3) * (1 + 64 + 2048));
                continue;
            }
            putRgb(dst + x * bpp, s.index, c);
        }
    }
}

}  // namespace vdec2
