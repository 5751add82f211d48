/*
 * Turns one decoded 4:2:0 picture into the pixel format a code names. ConvertPictureWith checks
 * the picture, sends the planar format to copyPlanar and gets a scalar or SSE2 converter for the
 * packed ones from converterFor. The SSE2 converters take sixteen pixels at a time and hand the
 * end of a line to the per-pixel helpers that the scalar ones use for whole lines. Both kernels
 * have to give equal bytes, so rounding, saturation and clamping in the scalar arithmetic mirror
 * the SSE2 instructions, and a change on one side needs the same change on the other.
 */
#include "player/video/ColourConversion.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace vidplay::video {

namespace {

// The coefficients, in 1/8192, applied as the high half of (x * 8) * c.
constexpr int kLuma = 9576;
constexpr int kRedFromV = 13123;
constexpr int kBlueFromU = 16591;
constexpr int kGreenFromU = -3218;
constexpr int kGreenFromV = -6686;

// Same limits as _mm_adds_epi16, which forms these sums in line16 and terms16.
int16_t saturate16(int v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}
// High half of the 32-bit product of (x * 8) and c, as the SIMD multiply
// gives it: floor((x * 8 * c) / 65536).
int mulHigh(int x, int c)
{
    // C++ division rounds toward zero but the SIMD high half rounds down, so negative products are
    // handled apart. For x = -1 and c = 13123 the product is -104984, and (104984 + 65535) / 65536
    // = 2 gives -2, where plain division would give -1. The x passed here lie between -128 and
    // 239, so x * 8 fits 16 bits.
    int product = static_cast<int16_t>(x * 8) * c;
    return product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
}
uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// What one chroma sample adds to the luma term of each channel; all three are zero for the grey
// sample u = v = 128.
struct ChromaTerms {
    int red;
    int green;
    int blue;
};
ChromaTerms chromaTerms(uint8_t u, uint8_t v)
{
    int du = u - 128;
    int dv = v - 128;
    // Each green product is rounded down on its own before the addition, as in terms16; rounding
    // the sum once could differ by one.
    return {mulHigh(dv, kRedFromV), saturate16(mulHigh(du, kGreenFromU) + mulHigh(dv, kGreenFromV)),
            mulHigh(du, kBlueFromU)};
}

// One pixel in the packed RGB formats.
void putPixel(OutputFormat format, uint8_t* line, int x, uint8_t luma, const ChromaTerms& c)
{
    // Luma below 16 counts as black, like the saturating subtraction in line16. Luma 235 gives 219
    // * 8 * 9576 / 65536, rounded down to 255, so with grey chroma it is full white.
    int l = mulHigh(std::max(luma - 16, 0), kLuma);
    uint8_t r = clampByte(saturate16(l + c.red));
    uint8_t g = clampByte(saturate16(l + c.green));
    uint8_t b = clampByte(saturate16(l + c.blue));
    switch (format) {
    case kOutRgb32: {
        uint8_t* p = line + 4 * x;
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
        return;
    }
    case kOutRgb24: {
        uint8_t* p = line + 3 * x;
        p[0] = b, p[1] = g, p[2] = r;
        return;
    }
    case kOutRgb555: {
        uint16_t w = static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
        line[2 * x] = static_cast<uint8_t>(w), line[2 * x + 1] = static_cast<uint8_t>(w >> 8);
        return;
    }
    default: {
        uint16_t w = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xF8) << 3) | (b >> 3));
        line[2 * x] = static_cast<uint8_t>(w), line[2 * x + 1] = static_cast<uint8_t>(w >> 8);
        return;
    }
    }
}

// Pixels [from, width) of one line, one at a time.
void rgbTail(OutputFormat format, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* line,
             int from, int width)
{
    // x counts from the start of the line, so y, u, v and line must point there and not at the
    // first pixel of the tail. Nothing is written when from equals width.
    for (int x = from; x < width; ++x)
        putPixel(format, line, x, y[x], chromaTerms(u[x / 2], v[x / 2]));
}

template <OutputFormat F>
void rgbScalar(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v, int chromaStride,
               uint8_t* out, int width, int height, int outStride)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* cu = u + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        const uint8_t* cv = v + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        rgbTail(F, y + static_cast<ptrdiff_t>(row) * lumaStride, cu, cv,
                out + static_cast<ptrdiff_t>(row) * outStride, 0, width);
    }
}

// Sixteen pixels of one line from their luma bytes and the chroma terms of
// their eight chroma samples, written in format F.
struct Terms16 {
    __m128i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// For the 16-bit formats, which build their words without the clamping that _mm_packus_epi16 gives
// the others.
inline __m128i clampWords(__m128i v)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// A store to the output: streaming (past the caches) for large pictures
// whose lines are aligned, so that writing one does not evict what the
// decoder works on; plain otherwise.
template <bool Stream>
inline void put(uint8_t* at, __m128i v)
{
    // _mm_stream_si128 faults on an address that is not a multiple of 16; rgbSse2 chooses Stream
    // only when every line meets that.
    if constexpr (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

template <OutputFormat F, bool Stream>
inline void store16(uint8_t* out, __m128i r0, __m128i r1, __m128i g0, __m128i g1, __m128i b0, __m128i b1)
{
    const __m128i zero = _mm_setzero_si128();
    if constexpr (F == kOutRgb32 || F == kOutRgb24) {
        __m128i r = _mm_packus_epi16(r0, r1);
        __m128i g = _mm_packus_epi16(g0, g1);
        __m128i b = _mm_packus_epi16(b0, b1);
        // Interleaving B with G and R with zero gives byte pairs BG and R0; interleaving those as
        // words gives B, G, R, 0 per pixel, four pixels to a register, in order from p0 to p3.
        __m128i bgLo = _mm_unpacklo_epi8(b, g);
        __m128i bgHi = _mm_unpackhi_epi8(b, g);
        __m128i r0Lo = _mm_unpacklo_epi8(r, zero);
        __m128i r0Hi = _mm_unpackhi_epi8(r, zero);
        __m128i p0 = _mm_unpacklo_epi16(bgLo, r0Lo);
        __m128i p1 = _mm_unpackhi_epi16(bgLo, r0Lo);
        __m128i p2 = _mm_unpacklo_epi16(bgHi, r0Hi);
        __m128i p3 = _mm_unpackhi_epi16(bgHi, r0Hi);
        if constexpr (F == kOutRgb32) {
            put<Stream>(out, p0);
            put<Stream>(out + 16, p1);
            put<Stream>(out + 32, p2);
            put<Stream>(out + 48, p3);
        } else {
            // The four-byte pixels go through a buffer and the first three bytes of each are
            // copied. Exactly 48 bytes are written, so the last group cannot run past the end of
            // its line.
            alignas(16) uint8_t quad[64];
            _mm_store_si128(reinterpret_cast<__m128i*>(quad), p0);
            _mm_store_si128(reinterpret_cast<__m128i*>(quad + 16), p1);
            _mm_store_si128(reinterpret_cast<__m128i*>(quad + 32), p2);
            _mm_store_si128(reinterpret_cast<__m128i*>(quad + 48), p3);
            for (int i = 0; i < 16; ++i)
                std::memcpy(out + 3 * i, quad + 4 * i, 3);
        }
        return;
    }
    const __m128i mask = _mm_set1_epi16(0xF8);
    // The shifts have to match putPixel. The largest result, 0xF8 << 8 = 0xF800, still fits its
    // 16-bit lane.
    constexpr int kRedShift = F == kOutRgb555 ? 7 : 8;
    constexpr int kGreenShift = F == kOutRgb555 ? 2 : 3;
    __m128i w0 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(clampWords(r0), mask), kRedShift),
                                           _mm_slli_epi16(_mm_and_si128(clampWords(g0), mask), kGreenShift)),
                              _mm_srli_epi16(clampWords(b0), 3));
    __m128i w1 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(clampWords(r1), mask), kRedShift),
                                           _mm_slli_epi16(_mm_and_si128(clampWords(g1), mask), kGreenShift)),
                              _mm_srli_epi16(clampWords(b1), 3));
    put<Stream>(out, w0);
    put<Stream>(out + 16, w1);
}

template <OutputFormat F, bool Stream>
inline void line16(const uint8_t* y, uint8_t* out, const Terms16& t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = _mm_set1_epi16(kLuma);
    // Stops at 0, the counterpart of max(luma - 16, 0). What remains is at most 239, and 239 * 8 =
    // 1912 is well inside the signed range of the multiply.
    __m128i ys = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), _mm_set1_epi8(16));
    __m128i l0 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(ys, zero), 3), luma);
    __m128i l1 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(ys, zero), 3), luma);
    store16<F, Stream>(out, _mm_adds_epi16(l0, t.redLo), _mm_adds_epi16(l1, t.redHi),
                       _mm_adds_epi16(l0, t.greenLo), _mm_adds_epi16(l1, t.greenHi),
                       _mm_adds_epi16(l0, t.blueLo), _mm_adds_epi16(l1, t.blueHi));
}

inline Terms16 terms16(const uint8_t* u, const uint8_t* v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    __m128i du = _mm_slli_epi16(
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), half),
        3);
    __m128i dv = _mm_slli_epi16(
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), half),
        3);
    __m128i red = _mm_mulhi_epi16(dv, _mm_set1_epi16(kRedFromV));
    __m128i blue = _mm_mulhi_epi16(du, _mm_set1_epi16(kBlueFromU));
    __m128i green = _mm_adds_epi16(_mm_mulhi_epi16(du, _mm_set1_epi16(kGreenFromU)),
                                   _mm_mulhi_epi16(dv, _mm_set1_epi16(kGreenFromV)));
    // Interleaving a register with itself doubles each term: pixels 0 to 7 get samples 0 0 1 1 2 2
    // 3 3, pixels 8 to 15 get samples 4 to 7 likewise, which matches x / 2 in rgbTail. The order
    // must follow the fields of Terms16.
    return {_mm_unpacklo_epi16(red, red),     _mm_unpackhi_epi16(red, red),
            _mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green),
            _mm_unpacklo_epi16(blue, blue),   _mm_unpackhi_epi16(blue, blue)};
}

// Line pairs share one chroma line, so the chroma terms of sixteen pixels
// are worked out once for both lines.
template <OutputFormat F, bool Stream>
void rgbLines(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v, int chromaStride,
              uint8_t* out, int width, int height, int outStride)
{
    constexpr int kBytes = F == kOutRgb32 ? 4 : F == kOutRgb24 ? 3 : 2;
    // Largest multiple of sixteen within the width: 730 gives 720 and leaves ten pixels to
    // rgbTail. Under sixteen, rgbTail does the whole line.
    const int whole = width & ~15;
    for (int row = 0; row < height; row += 2) {
        const uint8_t* cu = u + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        const uint8_t* cv = v + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        const uint8_t* y0 = y + static_cast<ptrdiff_t>(row) * lumaStride;
        uint8_t* o0 = out + static_cast<ptrdiff_t>(row) * outStride;
        // With an odd height the last row has no partner, and handling one would read and write
        // past the picture.
        const bool pair = row + 1 < height;
        for (int x = 0; x < whole; x += 16) {
            Terms16 t = terms16(cu + x / 2, cv + x / 2);
            line16<F, Stream>(y0 + x, o0 + x * kBytes, t);
            if (pair)
                line16<F, Stream>(y0 + lumaStride + x, o0 + outStride + x * kBytes, t);
        }
        rgbTail(F, y0, cu, cv, o0, whole, width);
        if (pair)
            rgbTail(F, y0 + lumaStride, cu, cv, o0 + outStride, whole, width);
    }
    // Streaming stores are weakly ordered. The fence puts them before any later store, such as an
    // unlock that tells another thread the picture is ready.
    if constexpr (Stream)
        _mm_sfence();
}

// Pictures larger than this are written with streaming stores.
constexpr size_t kStreamingBytes = size_t{2} << 20;

template <OutputFormat F>
void rgbSse2(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v, int chromaStride,
             uint8_t* out, int width, int height, int outStride)
{
    // With base and stride both multiples of 16, each line starts aligned, and steps of sixteen
    // pixels, 64 or 32 bytes, keep it so.
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 15) == 0 && (outStride & 15) == 0;
    // RGB24 is left out because store16 writes it with memcpy. In RGB32, 1920 x 1080 at stride
    // 7680 takes 8294400 bytes and streams; 704 x 576 at stride 2816 takes 1622016, under the
    // limit of 2097152, and does not.
    if (F != kOutRgb24 && aligned &&
        static_cast<size_t>(outStride) * static_cast<size_t>(height) > kStreamingBytes)
        rgbLines<F, true>(y, lumaStride, u, v, chromaStride, out, width, height, outStride);
    else
        rgbLines<F, false>(y, lumaStride, u, v, chromaStride, out, width, height, outStride);
}

// Packed 4:2:2: pixel i is Y(i) then U(i/2) when i is even, V(i/2) when odd.
// A line of odd width ends in half a pair, whose V the display still reads
// for the last column: where the line has room for the whole pair
// (`completePair`), the pair is finished with the last Y again and the last
// column's own V, so that the column keeps its colour.
void yuy2Tail(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* line, int from, int width,
              bool completePair)
{
    for (int x = from; x < width; ++x) {
        line[2 * x] = y[x];
        line[2 * x + 1] = (x & 1) ? v[x / 2] : u[x / 2];
    }
    // For width 5 the loop ends with Y4 and U2 in bytes 8 and 9; this adds Y4 again and V2 in
    // bytes 10 and 11.
    if ((width & 1) != 0 && completePair) {
        line[2 * width] = y[width - 1];
        line[2 * width + 1] = v[width / 2];
    }
}

// Whether lines `outStride` bytes apart hold the whole pairs of `width`
// pixels.
bool yuy2PairsFit(int width, int outStride)
{
    // Width 5 needs three pairs, 12 bytes, so a stride of 10 answers false. For an even width the
    // need is simply width * 2.
    return static_cast<int64_t>(outStride) >= (static_cast<int64_t>(width) + 1) / 2 * 4;
}

void yuy2Scalar(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v, int chromaStride,
                uint8_t* out, int width, int height, int outStride)
{
    const bool completePair = yuy2PairsFit(width, outStride);
    for (int row = 0; row < height; ++row)
        yuy2Tail(y + static_cast<ptrdiff_t>(row) * lumaStride,
                 u + static_cast<ptrdiff_t>(row / 2) * chromaStride,
                 v + static_cast<ptrdiff_t>(row / 2) * chromaStride,
                 out + static_cast<ptrdiff_t>(row) * outStride, 0, width, completePair);
}

void yuy2Sse2(const uint8_t* y, int lumaStride, const uint8_t* u, const uint8_t* v, int chromaStride,
              uint8_t* out, int width, int height, int outStride)
{
    const bool completePair = yuy2PairsFit(width, outStride);
    const int whole = width & ~15;
    for (int row = 0; row < height; ++row) {
        const uint8_t* yl = y + static_cast<ptrdiff_t>(row) * lumaStride;
        const uint8_t* ul = u + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        const uint8_t* vl = v + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        uint8_t* ol = out + static_cast<ptrdiff_t>(row) * outStride;
        for (int x = 0; x < whole; x += 16) {
            __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yl + x));
            // U and V alternate in uv, so interleaving luma with it gives Y0 U0 Y1 V0 and so on,
            // 32 bytes for sixteen pixels.
            __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ul + x / 2)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vl + x / 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ol + 2 * x), _mm_unpacklo_epi8(luma, uv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ol + 2 * x + 16), _mm_unpackhi_epi8(luma, uv));
        }
        yuy2Tail(yl, ul, vl, ol, whole, width, completePair);
    }
}

void copyLines(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int bytes, int lines)
{
    for (int row = 0; row < lines; ++row)
        std::memcpy(to + static_cast<ptrdiff_t>(row) * toStride,
                    from + static_cast<ptrdiff_t>(row) * fromStride, bytes);
}

// Planar copy: one block when the planes lie one after another at the output's
// strides, three blocks when only the strides match, else line by line.
void copyPlanar(const DecodedPicture& p, uint8_t* out, int outStride)
{
    const size_t lumaBytes = static_cast<size_t>(p.height) * outStride;
    // Halves are rounded down here and in outputBytesNeeded, so the copy stays within the size
    // that function answers; the two have to change together.
    const int chromaLines = p.height / 2;
    const int chromaOutStride = outStride / 2;
    const size_t chromaBytes = static_cast<size_t>(chromaLines) * chromaOutStride;
    uint8_t* outU = out + lumaBytes;
    uint8_t* outV = outU + chromaBytes;
    // Equal strides let whole lines go over, padding included, so the source planes must be
    // readable for stride times lines.
    if (p.lumaStride == outStride && p.chromaStride == chromaOutStride) {
        if (p.u == p.y + lumaBytes && p.v == p.u + chromaBytes) {
            std::memcpy(out, p.y, lumaBytes + 2 * chromaBytes);
            return;
        }
        std::memcpy(out, p.y, lumaBytes);
        std::memcpy(outU, p.u, chromaBytes);
        std::memcpy(outV, p.v, chromaBytes);
        return;
    }
    copyLines(p.y, p.lumaStride, out, outStride, p.width, p.height);
    copyLines(p.u, p.chromaStride, outU, chromaOutStride, p.width / 2, chromaLines);
    copyLines(p.v, p.chromaStride, outV, chromaOutStride, p.width / 2, chromaLines);
}

}  // namespace

OutputFormat effectiveFormat(int code)
{
    switch (code) {
    case kOutYuy2:
    case kOutRgb32:
    case kOutRgb24:
    case kOutRgb565:
    case kOutRgb555:
    case kOutI420: return static_cast<OutputFormat>(code);
    default: return kOutRgb565;
    }
}

int bytesPerPixel(int code)
{
    // An unknown code answers 2, for RGB565, and not its own low byte.
    return effectiveFormat(code) & 0xFF;
}

size_t outputBytesNeeded(int code, int width, int height, int stride)
{
    if (width <= 0 || height <= 0 || stride <= 0)
        return 0;
    if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * bytesPerPixel(code))
        return 0;
    size_t lines = static_cast<size_t>(height) * static_cast<size_t>(stride);
    // For 704 x 576 at stride 704 this is 405504 bytes of luma plus 2 * 288 * 352 = 202752 of
    // chroma, 608256 in all.
    if (effectiveFormat(code) == kOutI420)
        return lines + 2 * static_cast<size_t>(height / 2) * static_cast<size_t>(stride / 2);
    return lines;
}

Converter converterFor(Kernel kernel, OutputFormat format)
{
    const bool simd = kernel == Kernel::kSse2;
    switch (format) {
    case kOutYuy2: return simd ? yuy2Sse2 : yuy2Scalar;
    case kOutRgb32: return simd ? rgbSse2<kOutRgb32> : rgbScalar<kOutRgb32>;
    case kOutRgb24: return simd ? rgbSse2<kOutRgb24> : rgbScalar<kOutRgb24>;
    case kOutRgb555: return simd ? rgbSse2<kOutRgb555> : rgbScalar<kOutRgb555>;
    // Takes every format not listed, kOutI420 too, which is why ConvertPictureWith branches off
    // the planar case before it asks for a converter.
    default: return simd ? rgbSse2<kOutRgb565> : rgbScalar<kOutRgb565>;
    }
}

void ConvertPictureWith(Kernel kernel, const DecodedPicture& picture, uint8_t* out, int outStride, int code)
{
    // A missing plane or an empty size leaves the output untouched without telling the caller.
    if (out == nullptr || picture.y == nullptr || picture.u == nullptr || picture.v == nullptr ||
        picture.width <= 0 || picture.height <= 0)
        return;
    OutputFormat format = effectiveFormat(code);
    if (format == kOutI420) {
        copyPlanar(picture, out, outStride);
        return;
    }
    converterFor(kernel, format)(picture.y, picture.lumaStride, picture.u, picture.v, picture.chromaStride,
                                 out, picture.width, picture.height, outStride);
}

void ConvertPicture(const DecodedPicture& picture, uint8_t* out, int outStride, int code)
{
    ConvertPictureWith(Kernel::kSse2, picture, out, outStride, code);
}

}  // namespace vidplay::video
