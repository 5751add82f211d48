/*
 * Turns a picture in one of five surface layouts into a complete 24-bit BMP image in caller
 * memory. WriteBmp drives the work: it checks the source and target sizes, writes the header, then
 * walks the source from its last line to its first and has ConvertRow produce the B, G, R bytes of
 * each. The size functions are shared with callers, who use them to allocate the target. No state
 * is kept between calls.
 */
#include "player/BmpCapture.h"

#include <algorithm>
#include <cstring>

#include "player/Renderer.h"

namespace vidplay {
namespace {

// Storing byte by byte gives little-endian order on any host and allows odd addresses, such as the
// size field at offset 2. 0x01020304 is stored as 04 03 02 01.
void PutLe32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLe16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void WriteHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t fileBytes)
{
    // Fields not written below stay zero, which in a BMP means uncompressed rows and no palette.
    std::memset(out, 0, kBmpHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out + 2, fileBytes);
    PutLe32(out + 10, kBmpHeaderBytes);
    PutLe32(out + 14, 40);
    PutLe32(out + 18, width);
    PutLe32(out + 22, height);  // positive: rows stored bottom-up
    PutLe16(out + 26, 1);
    PutLe16(out + 28, 24);
    PutLe32(out + 38, 2834);  // 72 dpi
    PutLe32(out + 42, 2834);
}

int BytesPerSourcePixel(int kind)
{
    int bytes = 0;  // an unknown kind has none
    switch (kind) {
    case Renderer::kRgb555:
    case Renderer::kRgb565:
    case Renderer::kYuy2: bytes = 2; break;
    case Renderer::kRgb24: bytes = 3; break;
    case Renderer::kRgb32: bytes = 4; break;
    default: break;
    }
    return bytes;
}

// (a x c) >> 16 on signed 16-bit values, as a multiply-high does.
int MulHigh(int a, int c)
{
    // Rounds towards minus infinity without shifting a negative value: a product of -1 gives -((1
    // + 65535) >> 16) = -1, where a plain division would give 0.
    const int32_t product = a * c;
    return product >= 0 ? product >> 16 : -((-product + 0xFFFF) >> 16);
}

int16_t Saturate16(int v)
{
    return static_cast<int16_t>(std::min(std::max(v, -32768), 32767));
}

uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

// Writes exactly width x 3 bytes and leaves the row padding to the caller. chromaRow is read for
// packed YUV only, and is the same as row on even lines.
void ConvertRow(const uint8_t* row, const uint8_t* chromaRow, uint32_t width, int kind, uint8_t* out)
{
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        switch (kind) {
        case Renderer::kRgb555: {
            const uint8_t low = row[2 * x];
            const uint16_t w = static_cast<uint16_t>(low | row[2 * x + 1] << 8);
            // The cast drops the green bits that share the low byte. Each 5-bit channel lands in
            // the top of its byte with the low bits left zero, so white (0x7FFF) comes out as 248,
            // 248, 248 and not 255.
            out[0] = static_cast<uint8_t>(low << 3);
            out[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
            out[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
            break;
        }
        case Renderer::kRgb565: {
            const uint8_t low = row[2 * x];
            const uint16_t w = static_cast<uint16_t>(low | row[2 * x + 1] << 8);
            out[0] = static_cast<uint8_t>(low << 3);
            // Green has six bits here, hence the different shift and mask: 0xFFFF gives blue 248,
            // green 252, red 248.
            out[1] = static_cast<uint8_t>((w >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>(row[2 * x + 1] & 0xF8);
            break;
        }
        case Renderer::kRgb24: std::memcpy(out, row + 3 * x, 3); break;
        case Renderer::kRgb32: std::memcpy(out, row + 4 * x, 3); break;
        case Renderer::kYuy2: {
            // Chroma of each pair of rows comes from the upper one, and a
            // width that is not a multiple of 8 is converted to its end.
            const uint8_t* group = chromaRow + (x / 2) * 4;
            // Two pixels share four bytes. For x = 5 the group starts at byte 8, so U is byte 9
            // and V byte 11, while the pixel's own luma is byte 10 of its row.
            const Bgr p = YuvToBgr(row[2 * x], group[1], group[3]);
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            break;
        }
        default: return;
        }
    }
}

}  // namespace

int SurfaceKindOfFormat(uint32_t format)
{
    switch (format) {
    case kFormatRgb555: return Renderer::kRgb555;
    case kFormatRgb565: return Renderer::kRgb565;
    case kFormatRgb24: return Renderer::kRgb24;
    case kFormatRgb32: return Renderer::kRgb32;
    case kFormatYuy2: return Renderer::kYuy2;
    // 0 is a kind that BytesPerSourcePixel has no size for, so WriteBmp refuses a picture of an
    // unlisted format.
    default: return 0;
    }
}

uint64_t BmpRowBytes(uint32_t width)
{
    // Width 5 needs 15 bytes and is stored in 16. The widening comes before the multiplication so
    // that a large width does not wrap at 32 bits.
    return (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
}

uint64_t BmpFileBytes(uint32_t width, uint32_t height)
{
    return kBmpHeaderBytes + BmpRowBytes(width) * height;
}

Bgr YuvToBgr(uint8_t yByte, uint8_t uByte, uint8_t vByte)
{
    // Inputs are scaled by 8 and products shifted down by 16, so each constant is its factor times
    // 8192 (9576 is about 1.169). Luma below 16 counts as black. For Y = 235 and neutral chroma,
    // 219 x 8 x 9576 >> 16 gives 255 in every channel.
    const int y = std::max(yByte - 16, 0) * 8;
    const int u = (uByte - 128) * 8;
    const int v = (vByte - 128) * 8;
    const int luma = MulHigh(y, 9576);
    Bgr out;
    out.r = Clamp255(Saturate16(luma + MulHigh(v, 13123)));
    out.g = Clamp255(Saturate16(luma + MulHigh(u, -3218) + MulHigh(v, -6686)));
    out.b = Clamp255(Saturate16(luma + MulHigh(u, 16591)));
    return out;
}

// All checks come before the first write, so a refused picture leaves the target untouched.
bool WriteBmp(const CaptureSource& s, uint8_t* out, size_t outBytes)
{
    const int bytes = BytesPerSourcePixel(s.kind);
    if (bytes == 0 || s.pixels == nullptr || out == nullptr || s.width == 0 || s.height == 0)
        return false;
    // A packed YUV row holds whole pixel pairs.
    const uint64_t used = s.kind == Renderer::kYuy2
                              ? (static_cast<uint64_t>(s.width) + 1) / 2 * 4
                              : static_cast<uint64_t>(s.width) * static_cast<uint64_t>(bytes);
    if (used > s.lineSize)
        return false;
    // The last row needs only its used bytes, not a full line: 3 rows with a line size of 16 and
    // 12 used bytes need 44. The height is known to be at least 1 here, so the subtraction cannot
    // wrap.
    if (static_cast<uint64_t>(s.lineSize) * (s.height - 1) + used > s.bytes)
        return false;
    const uint64_t fileBytes = BmpFileBytes(s.width, s.height);
    // The file size must also fit the header's 32-bit field.
    if (fileBytes > outBytes || fileBytes > UINT32_MAX)
        return false;
    WriteHeader(out, s.width, s.height, static_cast<uint32_t>(fileBytes));
    const uint64_t rowBytes = BmpRowBytes(s.width);
    uint8_t* row = out + kBmpHeaderBytes;
    for (uint32_t stored = 0; stored < s.height; ++stored, row += rowBytes) {
        const uint32_t line = s.height - 1 - stored;  // the last line first
        const uint8_t* source = s.pixels + static_cast<size_t>(line) * s.lineSize;
        const uint8_t* chroma = s.pixels + static_cast<size_t>(line & ~1u) * s.lineSize;
        ConvertRow(source, chroma, s.width, s.kind, row);
        std::memset(row + static_cast<size_t>(s.width) * 3, 0,
                    static_cast<size_t>(rowBytes - s.width * 3ull));
    }
    return true;
}

}  // namespace vidplay
