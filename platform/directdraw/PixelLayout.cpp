#include "platform/directdraw/PixelLayout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ddraw {
namespace detail {
namespace {

constexpr bool kMachineMsbFirst = SDL_BYTEORDER == SDL_BIG_ENDIAN;

// The formats the decoders and the on-video drawing write, as image
// layouts in this machine's byte order.
struct DirectFormat {
    int bitsPerPixel;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    Uint32 format;
    bool rounded;  // channels narrower than 8 bits
};
constexpr DirectFormat kDirectFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, SDL_PIXELFORMAT_RGB888, false},
    // Bytes B, G, R: the pixel value 0xRRGGBB stored in this machine's order.
    {24, 0xFF0000, 0xFF00, 0xFF,
     SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB24, false},
    {16, 0xF800, 0x7E0, 0x1F, SDL_PIXELFORMAT_RGB565, true},
    {16, 0x7C00, 0x3E0, 0x1F, SDL_PIXELFORMAT_RGB555, true},
};

uint32_t pixelMask(int bitsPerPixel)
{
    return bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
}

int maskShift(uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (shift < 32 && (mask & (1u << shift)) == 0)
        ++shift;
    return shift;
}

int maskWidth(uint32_t mask)
{
    int width = 0;
    for (uint32_t m = mask >> maskShift(mask); (m & 1u) != 0; m >>= 1)
        ++width;
    return width;
}

// A channel mask a converter can fill: one run of 1 to 16 bits.
bool channelMask(uint32_t mask)
{
    if (mask == 0)
        return false;
    const int width = maskWidth(mask);
    return width <= 16 && (mask >> maskShift(mask)) == (1u << width) - 1;
}

bool writable(const PixelLayout& l)
{
    const int bpp = l.bitsPerPixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (!channelMask(l.red) || !channelMask(l.green) || !channelMask(l.blue))
        return false;
    if ((l.red & l.green) != 0 || (l.red & l.blue) != 0 || (l.green & l.blue) != 0)
        return false;
    return ((l.red | l.green | l.blue | l.opaque) & ~pixelMask(bpp)) == 0;
}

}  // namespace

PixelLayout visualLayout(uint32_t red, uint32_t green, uint32_t blue, int depth, int bitsPerPixel,
                         bool msbFirst)
{
    PixelLayout l;
    l.bitsPerPixel = bitsPerPixel;
    l.red = red;
    l.green = green;
    l.blue = blue;
    const uint32_t depthBits = depth >= 32 ? 0xFFFFFFFFu : depth <= 0 ? 0u : (1u << depth) - 1;
    l.opaque = depthBits & pixelMask(bitsPerPixel) & ~(red | green | blue);
    l.msbFirst = msbFirst;
    return l;
}

Drawing drawingFor(const PixelLayout& l)
{
    Drawing d;
    if (!writable(l))
        return d;
    const bool nativeOrder = l.msbFirst == kMachineMsbFirst;
    for (const DirectFormat& f : kDirectFormats) {
        if (nativeOrder && l.opaque == 0 && f.bitsPerPixel == l.bitsPerPixel && f.red == l.red &&
            f.green == l.green && f.blue == l.blue) {
            d.format = f.format;
            d.rounded = f.rounded;
            return d;
        }
    }
    d.format = SDL_PIXELFORMAT_RGB888;
    d.converted = true;
    return d;
}

PixelConverter::PixelConverter(const PixelLayout& l)
    : red_{static_cast<uint32_t>(maskWidth(l.red)), static_cast<uint32_t>(maskShift(l.red))},
      green_{static_cast<uint32_t>(maskWidth(l.green)), static_cast<uint32_t>(maskShift(l.green))},
      blue_{static_cast<uint32_t>(maskWidth(l.blue)), static_cast<uint32_t>(maskShift(l.blue))},
      opaque_(l.opaque),
      bytes_(l.bitsPerPixel / 8),
      msbFirst_(l.msbFirst),
      swap_(l.msbFirst != kMachineMsbFirst)
{
    if (bytes_ == 2 && red_.width < 8 && green_.width < 8 && blue_.width < 8) {
        path_ = Path::Narrow;
        return;
    }
    if (bytes_ != 4 || red_.width < 8 || green_.width < 8 || blue_.width < 8)
        return;
    path_ = Path::Wide;
    if (l.red == 0xFF0000 && l.green == 0xFF00 && l.blue == 0xFF)
        path_ = Path::Opaque;
}

namespace {

// Byte swap in shifts and masks, which the compilers can vectorize in the
// base x86-64 instruction set (it has no vector byte swap).
inline uint32_t swapped(uint32_t v)
{
    return (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

template <bool Swap>
inline void store(uint8_t* to, uint32_t v)
{
    if (Swap)
        v = swapped(v);
    std::memcpy(to, &v, 4);
}

// The lines below are written so that the compilers vectorize them: no
// branch in the loop, the converter's values in locals, pointers that do
// not alias.

// Channels 8 bits wide where the 32-bit RGB has them: only the opaque bits
// are set (the top byte of the drawn pixel is not the picture's).
template <bool Swap>
void opaqueLine(const uint8_t* __restrict from, uint8_t* __restrict to, int count, uint32_t opaque)
{
    for (int i = 0; i < count; ++i) {
        uint32_t rgb;
        std::memcpy(&rgb, from + static_cast<size_t>(i) * 4, 4);
        store<Swap>(to + static_cast<size_t>(i) * 4, (rgb & 0xFFFFFF) | opaque);
    }
}

// Channels 8 to 16 bits wide in a 32-bit pixel: each channel's bits
// repeated to 16 and cut to its width, in shifts (what Pixel computes).
struct WidePlaces {
    uint32_t redDown, redShift, greenDown, greenShift, blueDown, blueShift, opaque;
};

template <bool Swap>
void wideLine(const uint8_t* __restrict from, uint8_t* __restrict to, int count, const WidePlaces p)
{
    for (int i = 0; i < count; ++i) {
        uint32_t rgb;
        std::memcpy(&rgb, from + static_cast<size_t>(i) * 4, 4);
        const uint32_t r = (rgb >> 16) & 0xFF;
        const uint32_t g = (rgb >> 8) & 0xFF;
        const uint32_t b = rgb & 0xFF;
        const uint32_t v = p.opaque | (((r << 8 | r) >> p.redDown) << p.redShift) |
                           (((g << 8 | g) >> p.greenDown) << p.greenShift) |
                           (((b << 8 | b) >> p.blueDown) << p.blueShift);
        store<Swap>(to + static_cast<size_t>(i) * 4, v);
    }
}

// Channels narrower than 8 bits in a 16-bit pixel (565, 555): each
// rounded to the nearest of its levels (what Pixel computes).
struct NarrowPlaces {
    uint16_t redMax, redShift, greenMax, greenShift, blueMax, blueShift, opaque;
};

template <bool Swap>
inline uint16_t narrowPixel(uint32_t rgb, const NarrowPlaces& p)
{
    const auto v = static_cast<uint16_t>(
        p.opaque | PixelConverter::NearestLevel(rgb >> 16 & 0xFF, p.redMax) << p.redShift |
        PixelConverter::NearestLevel(rgb >> 8 & 0xFF, p.greenMax) << p.greenShift |
        PixelConverter::NearestLevel(rgb & 0xFF, p.blueMax) << p.blueShift);
    return Swap ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
}

#if defined(__SSE2__)
// PixelConverter::NearestLevel in eight 16-bit lanes (c * max stays below
// 2^15).
inline __m128i nearestLevels(__m128i c, __m128i max)
{
    const __m128i x = _mm_mullo_epi16(c, max);
    const __m128i up = _mm_srli_epi16(_mm_add_epi16(x, _mm_set1_epi16(127)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(128)), up), 8);
}

// One channel of eight 32-bit RGB pixels, `down` bits up from the bottom,
// in 16-bit lanes.
inline __m128i channelLanes(__m128i low, __m128i high, int down)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i count = _mm_cvtsi32_si128(down);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(low, count), byte),
                           _mm_and_si128(_mm_srl_epi32(high, count), byte));
}
#endif

template <bool Swap>
void narrowLine(const uint8_t* __restrict from, uint8_t* __restrict to, int count, const NarrowPlaces p)
{
    int i = 0;
#if defined(__SSE2__)
    // Eight pixels a step in 16-bit lanes: the compilers' own vectors for
    // the loop below took nearly twice as long (BM_ConvertLine, 565).
    const __m128i redMax = _mm_set1_epi16(static_cast<int16_t>(p.redMax));
    const __m128i greenMax = _mm_set1_epi16(static_cast<int16_t>(p.greenMax));
    const __m128i blueMax = _mm_set1_epi16(static_cast<int16_t>(p.blueMax));
    const __m128i redShift = _mm_cvtsi32_si128(p.redShift);
    const __m128i greenShift = _mm_cvtsi32_si128(p.greenShift);
    const __m128i blueShift = _mm_cvtsi32_si128(p.blueShift);
    const __m128i opaque = _mm_set1_epi16(static_cast<int16_t>(p.opaque));
    for (; i + 8 <= count; i += 8) {
        const __m128i low =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + static_cast<size_t>(i) * 4));
        const __m128i high =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + static_cast<size_t>(i) * 4 + 16));
        __m128i v = _mm_or_si128(
            opaque,
            _mm_or_si128(_mm_sll_epi16(nearestLevels(channelLanes(low, high, 16), redMax), redShift),
                         _mm_sll_epi16(nearestLevels(channelLanes(low, high, 8), greenMax), greenShift)));
        v = _mm_or_si128(v, _mm_sll_epi16(nearestLevels(channelLanes(low, high, 0), blueMax), blueShift));
        if (Swap)
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + static_cast<size_t>(i) * 2), v);
    }
#endif
    for (; i < count; ++i) {
        uint32_t rgb;
        std::memcpy(&rgb, from + static_cast<size_t>(i) * 4, 4);
        const uint16_t v = narrowPixel<Swap>(rgb, p);
        std::memcpy(to + static_cast<size_t>(i) * 2, &v, 2);
    }
}

// Any layout drawingFor accepts, for a pixel size and byte order known at
// compile time: the byte loop then unrolls. The converter is a copy of its
// own, which the stores cannot alias, so that its places stay in registers.
template <int Bytes, bool MsbFirst>
void convertLine(const PixelConverter c, const uint8_t* from, uint8_t* to, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t rgb = 0;
        std::memcpy(&rgb, from + static_cast<size_t>(i) * 4, 4);
        const uint32_t v = c.Pixel(rgb);
        uint8_t* out = to + static_cast<size_t>(i) * Bytes;
        if (Bytes == 4) {
            store<MsbFirst != kMachineMsbFirst>(out, v);
            continue;
        }
        for (int k = 0; k < Bytes; ++k)
            out[k] = static_cast<uint8_t>(v >> (8 * (MsbFirst ? Bytes - 1 - k : k)));
    }
}

}  // namespace

void PixelConverter::Line(const uint8_t* from, uint8_t* to, int count) const
{
    if (path_ == Path::Opaque) {
        if (swap_)
            opaqueLine<true>(from, to, count, opaque_);
        else
            opaqueLine<false>(from, to, count, opaque_);
        return;
    }
    if (path_ == Path::Narrow) {
        auto max = [](uint32_t width) { return static_cast<uint16_t>((1u << width) - 1); };
        const NarrowPlaces p{max(red_.width),
                             static_cast<uint16_t>(red_.shift),
                             max(green_.width),
                             static_cast<uint16_t>(green_.shift),
                             max(blue_.width),
                             static_cast<uint16_t>(blue_.shift),
                             static_cast<uint16_t>(opaque_)};
        if (swap_)
            narrowLine<true>(from, to, count, p);
        else
            narrowLine<false>(from, to, count, p);
        return;
    }
    if (path_ == Path::Wide) {
        const WidePlaces p{16 - red_.width, red_.shift, 16 - green_.width, green_.shift, 16 - blue_.width,
                           blue_.shift,     opaque_};
        if (swap_)
            wideLine<true>(from, to, count, p);
        else
            wideLine<false>(from, to, count, p);
        return;
    }
    switch (bytes_ * 2 + (msbFirst_ ? 1 : 0)) {
    case 2: convertLine<1, false>(*this, from, to, count); break;
    case 3: convertLine<1, true>(*this, from, to, count); break;
    case 4: convertLine<2, false>(*this, from, to, count); break;
    case 5: convertLine<2, true>(*this, from, to, count); break;
    case 6: convertLine<3, false>(*this, from, to, count); break;
    case 7: convertLine<3, true>(*this, from, to, count); break;
    case 8: convertLine<4, false>(*this, from, to, count); break;
    case 9: convertLine<4, true>(*this, from, to, count); break;
    default: break;
    }
}

}  // namespace detail
}  // namespace ddraw
