// The capture's BMP file image from pictures in every surface layout:
// header bytes, row order and padding, the per-layout conversions, and a
// standard reader (libavcodec's BMP decoder) reading what we write.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/BmpCapture.h"
#include "player/Renderer.h"
#include "tests/player/StudioRangeColour.h"

using vidplay::CaptureSource;
using vidplay::Renderer;

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened first, since shifting a promoted int of 128 or more by 24 would run
    // into its sign bit. The caller keeps at + 3 inside the vector.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> write(const CaptureSource& s)
{
    // The 0xEE fill makes a byte that WriteBmp leaves unwritten stand out, above all in the row
    // padding, which must be 0.
    std::vector<uint8_t> out(vidplay::BmpFileBytes(s.width, s.height), 0xEE);
    EXPECT_TRUE(vidplay::WriteBmp(s, out.data(), out.size()));
    return out;
}

// The result only points into `pixels`, so the vector must outlive it and must not be resized
// meanwhile.
CaptureSource source(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t lineSize,
                     int kind)
{
    CaptureSource s;
    s.pixels = pixels.data();
    s.bytes = pixels.size();
    s.width = width;
    s.height = height;
    s.lineSize = lineSize;
    s.kind = kind;
    return s;
}

TEST(BmpCapture, HeaderOfA352By288Picture)
{
    std::vector<uint8_t> pixels(352 * 4 * 288, 0);
    const auto bmp = write(source(pixels, 352, 288, 352 * 4, Renderer::kRgb32));
    // 352 * 3 = 1056 bytes a row needs no padding; 1056 * 288 + 54 = 304182, which is 0x0004A436,
    // the size the header holds as 36 A4 04 00.
    ASSERT_EQ(bmp.size(), 304182u);
    // All fields are little-endian: 0x60, 1 is 352 and 0x20, 1 is 288. The positive height means
    // rows stored bottom first, and the image size field stays 0, as the format allows for
    // uncompressed pixels.
    const uint8_t header[54] = {
        'B', 'M', 0x36, 0xA4, 0x04, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 0x60, 1, 0, 0, 0x20, 1, 0, 0, 1, 0, 24, 0,  // size, width, height,
                                                                 // planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 54), std::vector<uint8_t>(header, header + 54));
}

TEST(BmpCapture, RowsBottomFirstPaddedToFourBytes)
{
    // 3 x 2 pixels of 32 bits, each pixel's bytes telling its place; lines of
    // 16 bytes (a pitch wider than the pixels).
    std::vector<uint8_t> pixels(2 * 16, 0x77);
    // Bytes 12 to 15 of each line keep 0x77, so a reader that ignores the pitch would show them.
    // The fourth byte of a pixel, such as 103, must not reach the file.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k)
                pixels[y * 16 + x * 4 + k] = static_cast<uint8_t>(y * 100 + x * 10 + k);
    const auto bmp = write(source(pixels, 3, 2, 16, Renderer::kRgb32));
    // Three pixels take 9 bytes, padded to 12.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    const std::vector<uint8_t> rows = {
        100, 101, 102, 110, 111, 112, 120, 121, 122, 0, 0, 0,  // the bottom line first
        0,   1,   2,   10,  11,  12,  20,  21,  22,  0, 0, 0,
    };
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()), rows);
}

TEST(BmpCapture, EachLayoutConvertsToBlueGreenRed)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<uint8_t> pixel;  // one pixel (a pair for packed YUV)
        uint8_t b, g, r;
    };
    // The 16-bit values are stored low byte first: {0x00, 0xF8} is 0xF800. A full 5-bit channel
    // gives 31 << 3 = 0xF8 and a full 6-bit one 63 << 2 = 0xFC; the low bits stay 0 rather than
    // stretching to 255, which the tolerance of 1 would not accept.
    const Case cases[] = {
        {"RGB565 white", Renderer::kRgb565, {0xFF, 0xFF}, 0xF8, 0xFC, 0xF8},
        {"RGB565 red", Renderer::kRgb565, {0x00, 0xF8}, 0, 0, 0xF8},
        {"RGB565 green", Renderer::kRgb565, {0xE0, 0x07}, 0, 0xFC, 0},
        {"RGB565 blue", Renderer::kRgb565, {0x1F, 0x00}, 0xF8, 0, 0},
        {"RGB555 white", Renderer::kRgb555, {0xFF, 0x7F}, 0xF8, 0xF8, 0xF8},
        {"RGB555 red", Renderer::kRgb555, {0x00, 0x7C}, 0, 0, 0xF8},
        {"RGB555 green", Renderer::kRgb555, {0xE0, 0x03}, 0, 0xF8, 0},
        {"24-bit", Renderer::kRgb24, {1, 2, 3}, 1, 2, 3},
        {"32-bit", Renderer::kRgb32, {1, 2, 3, 4}, 1, 2, 3},
        {"YUV black (Y 16)", Renderer::kYuy2, {16, 128, 16, 128}, 0, 0, 0},
        {"YUV below black (Y 0)", Renderer::kYuy2, {0, 128, 0, 128}, 0, 0, 0},
        {"YUV white (Y 235)", Renderer::kYuy2, {235, 128, 235, 128}, 255, 255, 255},
        {"YUV red", Renderer::kYuy2, {81, 90, 81, 240}, 0, 0, 255},
        {"YUV blue", Renderer::kYuy2, {41, 240, 41, 110}, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Packed YUV shares one U and V between two pixels, so its smallest picture is two wide.
        // Only the first pixel is compared.
        const uint32_t width = c.kind == Renderer::kYuy2 ? 2 : 1;
        const auto bmp = write(source(c.pixel, width, 1, static_cast<uint32_t>(c.pixel.size()), c.kind));
        // Studio-range primaries land within a step of the full range.
        EXPECT_NEAR(bmp[54], c.b, 1);
        EXPECT_NEAR(bmp[55], c.g, 1);
        EXPECT_NEAR(bmp[56], c.r, 1);
    }
}

// Every U and V value, each with several Y values, against the rule itself:
// the pixel pair i of row pair k carries U = i and V = k (the lower row of a
// pair carries other chroma, which the capture must not use), and the four
// pixels that share them take four of the table's luma values.
TEST(BmpCapture, PackedYuvFollowsTheStudioRangeRuleForEveryChromaPair)
{
    // 512 pixels across give 256 U values and 512 rows give 256 V values, so one picture holds all
    // 65536 pairs. The two halves use eight lumas in total.
    const uint32_t side = 512, lineSize = side * 2;
    for (int half = 0; half < 2; ++half) {
        const uint8_t* lumas = studiorange::kLumas + 4 * half;
        std::vector<uint8_t> pixels(static_cast<size_t>(lineSize) * side);
        for (uint32_t row = 0; row < side; ++row)
            for (uint32_t i = 0; i < side / 2; ++i) {
                uint8_t* group = &pixels[row * lineSize + i * 4];
                group[0] = lumas[2 * (row & 1)];
                // 255 - i never equals i, since 255 is odd, so lower-row chroma always differs
                // from the upper row's. The same holds for V below.
                group[1] = static_cast<uint8_t>((row & 1) ? 255 - i : i);
                group[2] = lumas[1 + 2 * (row & 1)];
                group[3] = static_cast<uint8_t>((row & 1) ? 255 - row / 2 : row / 2);
            }
        SCOPED_TRACE(testing::Message() << "lumas from " << int(lumas[0]));
        const auto bmp = write(source(pixels, side, side, lineSize, Renderer::kYuy2));
        // Five reports per picture are enough; the count also ends both loops, so a broken rule
        // does not flood the log with 262144 pixels.
        int wrong = 0;
        for (uint32_t row = 0; row < side && wrong < 5; ++row)
            for (uint32_t x = 0; x < side && wrong < 5; ++x) {
                // This undoes the fill above: row 3, x 5 has luma lumas[3], U 2 and V 1, taken
                // from row 2 and not from its own line.
                const int y = lumas[(x & 1) + 2 * (row & 1)], u = static_cast<int>(x / 2);
                const int v = static_cast<int>(row / 2);
                const studiorange::Rgb want = studiorange::expected(y, u, v);
                // The file holds rows bottom first, so row 0 starts at 54 + 511 * 1536. Rows of
                // 1536 bytes need no padding.
                const uint8_t* at = &bmp[54 + (side - 1 - row) * side * 3 + x * 3];
                if (at[2] != want.r || at[1] != want.g || at[0] != want.b) {
                    ADD_FAILURE() << "Y " << y << " U " << u << " V " << v << ": r, g, b " << int(at[2])
                                  << ", " << int(at[1]) << ", " << int(at[0]) << " where the rule gives "
                                  << want.r << ", " << want.g << ", " << want.b;
                    ++wrong;
                }
            }
    }
}

TEST(BmpCapture, PackedYuvConvertsEveryPixelAndTakesChromaFromTheUpperRowOfAPair)
{
    // 10 x 2: a width that is not a multiple of 8. The upper row's chroma is
    // neutral, the lower row's red: both rows come out grey, to the last
    // pixel.
    const uint32_t width = 10;
    // Two lines of 20 bytes, each with five groups of Y, U, Y, V.
    std::vector<uint8_t> pixels(2 * 20);
    for (uint32_t g = 0; g < 5; ++g) {
        const uint8_t upper[4] = {126, 128, 126, 128};
        const uint8_t lower[4] = {126, 90, 126, 240};
        std::memcpy(&pixels[g * 4], upper, 4);
        std::memcpy(&pixels[20 + g * 4], lower, 4);
    }
    const auto bmp = write(source(pixels, width, 2, 20, Renderer::kYuy2));
    const vidplay::Bgr grey = vidplay::YuvToBgr(126, 128, 128);
    // With all three channels equal, the loop below can compare every pixel byte with grey.b,
    // whichever channel it belongs to.
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    // Ten pixels take 30 bytes, padded to 32. Byte 62, for example, is at 30 in the second stored
    // row and so must be 0.
    for (size_t i = 0; i < 2 * 32; ++i) {
        const size_t rowAt = i / 32 * 32, at = i % 32;
        if (at >= width * 3)
            EXPECT_EQ(bmp[54 + rowAt + at], 0) << "padding " << i;
        else
            EXPECT_EQ(bmp[54 + rowAt + at], grey.b) << "byte " << i;
    }
}

TEST(BmpCapture, RefusesWhatItCannotRead)
{
    std::vector<uint8_t> pixels(64 * 4, 0);
    std::vector<uint8_t> out(1024);
    struct Case {
        const char* name;
        uint32_t width, height, lineSize;
        int kind;
        size_t bytes, outBytes;
    };
    // Each case breaks one condition. Five 32-bit pixels need 20 bytes, not 16; three packed YUV
    // pixels need two whole groups, 8 bytes, though 3 * 2 would fit in 6; 17 lines of 16 need 272
    // bytes, not 256; and the last output is one byte short of 102.
    const Case cases[] = {
        {"unknown kind", 4, 4, 16, 0, 256, 1024},
        {"kind 6", 4, 4, 16, 6, 256, 1024},
        {"width 0", 0, 4, 16, Renderer::kRgb32, 256, 1024},
        {"height 0", 4, 0, 16, Renderer::kRgb32, 256, 1024},
        {"line shorter than the width", 5, 4, 16, Renderer::kRgb32, 256, 1024},
        {"odd packed YUV width past its line", 3, 4, 6, Renderer::kYuy2, 256, 1024},
        {"rows beyond the picture", 4, 17, 16, Renderer::kRgb32, 256, 1024},
        {"output too small", 4, 4, 16, Renderer::kRgb32, 256, 54 + 4 * 12 - 1},
    };
    for (const Case& c : cases) {
        CaptureSource s = source(pixels, c.width, c.height, c.lineSize, c.kind);
        s.bytes = c.bytes;
        EXPECT_FALSE(vidplay::WriteBmp(s, out.data(), c.outBytes)) << c.name;
    }
    // The limits themselves are accepted: 16 lines of 16 bytes use exactly the 256 there are, and
    // the output is exactly 54 + 192 bytes.
    CaptureSource exact = source(pixels, 4, 16, 16, Renderer::kRgb32);
    EXPECT_TRUE(vidplay::WriteBmp(exact, out.data(), 54 + 16 * 12));
}

TEST(BmpCapture, FormatCodesGiveTheSurfaceKinds)
{
    // Codes without a surface kind give 0, a kind that WriteBmp refuses.
    const std::pair<uint32_t, int> cases[] = {{0x0502, 1}, {0x0402, 2}, {0x0303, 3}, {0x0204, 4},
                                              {0x0102, 5}, {0x0601, 0}, {0, 0},      {0x0205, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(vidplay::SurfaceKindOfFormat(c.first), c.second) << std::hex << c.first;
}

TEST(BmpCapture, AStandardReaderReadsOddWidths)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    ASSERT_NE(codec, nullptr);
    // These widths give rows of 3, 6, 9, 15 and 39 bytes, so padding of 1, 2 and 3 bytes all
    // occurs.
    for (uint32_t width : {1u, 2u, 3u, 5u, 13u}) {
        SCOPED_TRACE(width);
        const uint32_t height = 3;
        std::vector<uint8_t> pixels(width * 3 * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        const auto bmp = write(source(pixels, width, height, width * 3, Renderer::kRgb24));
        AVCodecContext* c = avcodec_alloc_context3(codec);
        ASSERT_EQ(avcodec_open2(c, codec, nullptr), 0);
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        std::vector<uint8_t> padded(bmp);
        // libavcodec may read past the end of its input, so it needs these zero bytes; the
        // packet's size still counts only the file.
        padded.resize(bmp.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        p->data = padded.data();
        p->size = static_cast<int>(bmp.size());
        ASSERT_EQ(avcodec_send_packet(c, p), 0);
        ASSERT_EQ(avcodec_receive_frame(c, f), 0);
        EXPECT_EQ(f->width, static_cast<int>(width));
        EXPECT_EQ(f->height, static_cast<int>(height));
        EXPECT_EQ(f->format, AV_PIX_FMT_BGR24);
        // Lines are compared one by one because the decoder chooses its own line size. The cast
        // keeps the offset signed, as a line size may be negative.
        for (uint32_t y = 0; y < height; ++y)
            EXPECT_EQ(std::memcmp(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0],
                                  pixels.data() + y * width * 3, width * 3),
                      0)
                << "line " << y;
        // The packet only borrowed the vector's memory, so it lets go of it before being freed;
        // the vector releases the bytes itself.
        p->data = nullptr;
        p->size = 0;
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&c);
    }
}

}  // namespace
