/*
 * Converts small 4:2:0 pictures to packed RGB, YUY2 and planar output and checks the bytes
 * written, including those that must stay untouched. Most tests fill a Planes and pass it to
 * convert, which runs one named kernel into a buffer painted with a background value and returns
 * that buffer. The scalar kernel is held to fixed tables and to the studio-range rule, and the
 * SSE2 kernel is then compared with it byte for byte, or put through the same tables. Each test
 * builds its own pictures and seeds its own generator, so tests share no state and a failure
 * repeats.
 */
#include "player/video/ColourConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/player/StudioRangeColour.h"

namespace {

using namespace vidplay::video;

// A width x height 4:2:0 picture with its own planes, filled by the caller.
struct Planes {
    // The order of these members matters: the constructor sizes y, u and v from the strides, and v
    // from u, and members are initialized in the order they are declared.
    int width, height, lumaStride, chromaStride;
    std::vector<uint8_t> y, u, v;
    // Odd sizes round the chroma planes up, so the last column and line still have a sample. For
    // 33x7 with a pad of 6 the luma stride is 39, the chroma stride 17 + 3 = 20, y holds 273 bytes
    // and u and v 80 each.
    Planes(int w, int h, int lumaPad = 0)
        : width(w),
          height(h),
          lumaStride(w + lumaPad),
          chromaStride((w + 1) / 2 + lumaPad / 2),
          y(static_cast<size_t>(lumaStride) * h),
          u(static_cast<size_t>(chromaStride) * ((h + 1) / 2)),
          v(u.size())
    {
    }
    void fill(uint8_t luma, uint8_t cb, uint8_t cr)
    {
        std::fill(y.begin(), y.end(), luma);
        std::fill(u.begin(), u.end(), cb);
        std::fill(v.begin(), v.end(), cr);
    }
    // Padding bytes get random values as well, so a kernel that took them for pixels would differ
    // from one that did not.
    void random(std::mt19937& rng)
    {
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = static_cast<uint8_t>(rng());
    }
    // The result points into the vectors and owns nothing: it holds only while this object lives
    // and its planes are not replaced. convert therefore asks for it anew at each conversion.
    DecodedPicture picture() const
    {
        return {y.data(), u.data(), v.data(), width, height, lumaStride, chromaStride};
    }
};

// The returned buffer is 64 bytes longer than the picture needs. Comparing two results whole thus
// also compares the gaps between lines and the bytes past the end, where a stray write replaces
// the background.
std::vector<uint8_t> convert(Kernel kernel, const Planes& p, int code, int stride, uint8_t background = 0xAA)
{
    std::vector<uint8_t> out(outputBytesNeeded(code, p.width, p.height, stride) + 64, background);
    ConvertPictureWith(kernel, p.picture(), out.data(), stride, code);
    return out;
}

TEST(ColourConversion, FlatColoursTable)
{
    struct Case {
        const char* name;
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    // Green 50 in the fifth row comes from U alone: Y = 0 has to count as 16 before chroma is
    // added, since a luma term of about -19 would leave about 31. In the red row luma and V both
    // push red past 255, while V pulls green down to 175.
    const Case cases[] = {
        {"black at Y=16", 16, 128, 128, 0, 0, 0},
        {"white at Y=235", 235, 128, 128, 255, 255, 255},
        {"below 16 stays black", 0, 128, 128, 0, 0, 0},
        {"red clamps at 255", 255, 128, 255, 255, 175, 255},
        {"blue clamps at 0, not wrapped", 0, 0, 128, 0, 50, 0},
        {"mid grey", 128, 128, 128, 130, 130, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p(16, 2);
        p.fill(c.y, c.u, c.v);
        for (Kernel k : {Kernel::kScalar, Kernel::kSse2}) {
            // Stride 64 is exactly 16 pixels of 4 bytes, so the two lines lie back to back and one
            // index runs over all 32 pixels.
            auto out = convert(k, p, kOutRgb32, 64);
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(out[4 * i], c.b) << i;
                ASSERT_EQ(out[4 * i + 1], c.g) << i;
                ASSERT_EQ(out[4 * i + 2], c.r) << i;
                // The fourth byte has to be written as 0; left alone it would still hold the
                // background 0xAA.
                ASSERT_EQ(out[4 * i + 3], 0) << i;
            }
        }
    }
}

// Every U and V value, each with several Y values, against the rule itself:
// chroma sample (i, k) holds U = i and V = k, and the four pixels that share
// it take four of the table's luma values. Both kernels, every RGB format.
TEST(ColourConversion, EveryChromaPairFollowsTheStudioRangeRule)
{
    // 512 pixels a side give 256 x 256 chroma samples, just enough for one of each U and V pair.
    const int side = 512;
    const int codes[] = {kOutRgb32, kOutRgb24, kOutRgb565, kOutRgb555};
    for (int half = 0; half < 2; ++half) {
        // Each pass takes four of the eight luma values, one for each position in a 2x2 block.
        // Pixel x = 5 on row 3 gets lumas[3] and shares the chroma sample U = 2, V = 1.
        const uint8_t* lumas = studiorange::kLumas + 4 * half;
        Planes p(side, side);
        for (int row = 0; row < side; ++row)
            for (int x = 0; x < side; ++x)
                p.y[static_cast<size_t>(row) * p.lumaStride + x] = lumas[(x & 1) + 2 * (row & 1)];
        for (int k = 0; k < side / 2; ++k)
            for (int i = 0; i < side / 2; ++i) {
                p.u[static_cast<size_t>(k) * p.chromaStride + i] = static_cast<uint8_t>(i);
                p.v[static_cast<size_t>(k) * p.chromaStride + i] = static_cast<uint8_t>(k);
            }
        for (Kernel kernel : {Kernel::kScalar, Kernel::kSse2})
            for (int code : codes) {
                SCOPED_TRACE(testing::Message() << (kernel == Kernel::kSse2 ? "SSE2" : "scalar") << " code "
                                                << code << " lumas from " << int(lumas[0]));
                const int bytes = bytesPerPixel(code);
                const auto out = convert(kernel, p, code, side * bytes);
                // Stops after five wrong pixels for each kernel, format and luma set; a broken
                // kernel would otherwise report up to 262144 of them.
                int wrong = 0;
                for (int row = 0; row < side && wrong < 5; ++row)
                    for (int x = 0; x < side && wrong < 5; ++x) {
                        const int y = lumas[(x & 1) + 2 * (row & 1)], u = x / 2, v = row / 2;
                        const studiorange::Rgb want = studiorange::expected(y, u, v);
                        const uint8_t* at = out.data() + static_cast<size_t>(row) * side * bytes + x * bytes;
                        const int word = at[0] | at[1] << 8;
                        int got[3];  // r, g, b as the format keeps them
                        int keep[3] = {want.r, want.g, want.b};
                        if (bytes >= 3) {
                            got[0] = at[2], got[1] = at[1], got[2] = at[0];
                        } else if (code == kOutRgb555) {
                            // Each five-bit field is moved to the top of a byte: red from bits 10
                            // to 14, green from 5 to 9, blue from 0 to 4.
                            got[0] = (word >> 7) & 0xF8, got[1] = (word >> 2) & 0xF8,
                            got[2] = (word << 3) & 0xF8;
                            // The expected colour is cut, not rounded, to its top five bits, so
                            // 130 has to come back as 128.
                            keep[0] &= 0xF8, keep[1] &= 0xF8, keep[2] &= 0xF8;
                        } else {
                            // Green is read from bits 6 to 10 only. Bit 5, the lowest of the six
                            // green bits, is dropped here and has its own test below.
                            got[0] = (word >> 8) & 0xF8, got[1] = (word >> 3) & 0xF8,
                            got[2] = (word << 3) & 0xF8;
                            keep[0] &= 0xF8, keep[1] &= 0xF8, keep[2] &= 0xF8;
                        }
                        if (got[0] != keep[0] || got[1] != keep[1] || got[2] != keep[2]) {
                            ADD_FAILURE() << "Y " << y << " U " << u << " V " << v << ": r, g, b " << got[0]
                                          << ", " << got[1] << ", " << got[2] << " where the rule gives "
                                          << keep[0] << ", " << keep[1] << ", " << keep[2];
                            ++wrong;
                        }
                    }
            }
    }
}

TEST(ColourConversion, PackedWordsTable)
{
    struct Case {
        const char* name;
        int code;
        uint8_t y, u, v;
        uint16_t word;
    };
    // White in 565 is 11111 111110 11111, or 0xFFDF: green carries five significant bits and a
    // zero. In 555 the unused top bit stays clear, which gives 0x7FFF. The last two rows fix that
    // codes without a format of their own fall back to 565.
    const Case cases[] = {
        {"565 white keeps bit 5 clear", kOutRgb565, 235, 128, 128, 0xFFDF},
        {"555 white", kOutRgb555, 235, 128, 128, 0x7FFF},
        {"565 black", kOutRgb565, 16, 128, 128, 0x0000},
        {"unknown code 0x0702 is 565", 0x0702, 235, 128, 128, 0xFFDF},
        {"code 0 is 565", 0, 235, 128, 128, 0xFFDF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p(24, 2);
        p.fill(c.y, c.u, c.v);
        for (Kernel k : {Kernel::kScalar, Kernel::kSse2}) {
            auto out = convert(k, p, c.code, 48);
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(out[2 * i] | (out[2 * i + 1] << 8), c.word) << i;
        }
    }
}

TEST(ColourConversion, Rgb565NeverSetsBit5)
{
    std::mt19937 rng(7);
    Planes p(64, 16);
    p.random(rng);
    for (Kernel k : {Kernel::kScalar, Kernel::kSse2}) {
        auto out = convert(k, p, kOutRgb565, 128);
        // Words are stored low byte first, so bit 5 of the word is 0x20 in the even byte.
        for (size_t i = 0; i < 64 * 16; ++i)
            ASSERT_EQ(out[2 * i] & 0x20, 0) << i;
    }
}

TEST(ColourConversion, ChromaIsSharedByPixelPairsAndLinePairs)
{
    // On a flat grey of 130 one V and one U sample are changed. The neighbouring pair and the next
    // line pair must stay at 130, which rules out smoothing between chroma samples.
    Planes p(16, 4);
    p.fill(128, 128, 128);
    p.v[1] = 255;                 // pixels 2 and 3 of lines 0 and 1
    p.u[p.chromaStride + 0] = 0;  // pixels 0 and 1 of lines 2 and 3
    auto out = convert(Kernel::kScalar, p, kOutRgb32, 64);
    auto red = [&](int x, int line) { return out[line * 64 + 4 * x + 2]; };
    auto blue = [&](int x, int line) { return out[line * 64 + 4 * x]; };
    EXPECT_EQ(red(2, 0), 255);
    EXPECT_EQ(red(3, 1), 255);
    EXPECT_EQ(red(4, 0), 130);
    EXPECT_EQ(red(2, 2), 130);
    EXPECT_EQ(blue(1, 3), 0);
    EXPECT_EQ(blue(0, 1), 130);
}

// The SIMD kernels against their scalar twin, sizes with tails and odd
// heights included, every format, random and extreme samples.
TEST(ColourConversion, Sse2EqualsScalarForEveryFormatAndSize)
{
    std::mt19937 rng(1234);
    // Width, height and luma padding.
    const int sizes[][3] = {{16, 2, 0}, {352, 288, 0}, {33, 7, 6},   {1, 1, 0},
                            {8, 3, 2},  {47, 5, 17},   {720, 16, 64}};
    const int codes[] = {kOutYuy2, kOutRgb32, kOutRgb24, kOutRgb565, kOutRgb555, 0x0702};
    for (const auto& s : sizes) {
        Planes p(s[0], s[1], s[2]);
        for (int round = 0; round < 3; ++round) {
            p.random(rng);
            // The last round overwrites the random samples with extremes. Luma alternates between
            // 0 and 255, and four successive chroma samples run through U, V = 0, 255; 0, 0; 255,
            // 255; 255, 0, so sums overflow and underflow in each combination.
            if (round == 2) {
                for (size_t i = 0; i < p.y.size(); ++i)
                    p.y[i] = (i & 1) ? 255 : 0;
                for (size_t i = 0; i < p.u.size(); ++i)
                    p.u[i] = (i & 2) ? 255 : 0, p.v[i] = (i & 1) ? 0 : 255;
            }
            for (int code : codes) {
                SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " code " << code);
                // Five spare bytes shift the start of successive lines against any 16-byte
                // boundary, and leave room for the whole last pair of an odd YUY2 line.
                int stride = s[0] * bytesPerPixel(code) + 5;
                EXPECT_EQ(convert(Kernel::kScalar, p, code, stride), convert(Kernel::kSse2, p, code, stride));
            }
        }
    }
}

TEST(ColourConversion, WritesNothingBeyondEachLine)
{
    std::mt19937 rng(3);
    Planes p(37, 5);
    p.random(rng);
    const int codes[] = {kOutYuy2, kOutRgb32, kOutRgb24, kOutRgb565, kOutI420};
    for (int code : codes) {
        SCOPED_TRACE(code);
        // A YUY2 line of odd width is written in whole pairs.
        const int bytes = code == kOutYuy2 ? 19 * 4 : 37 * bytesPerPixel(code);
        const int stride = bytes + 9;
        auto out = convert(Kernel::kSse2, p, code, stride, 0x5C);
        // With kOutI420 these five lines are the luma plane; the chroma planes come after them.
        for (int line = 0; line < 5; ++line)
            for (int i = bytes; i < stride; ++i)
                ASSERT_EQ(out[line * stride + i], 0x5C) << line << " " << i;
    }
}

TEST(ColourConversion, Yuy2Order)
{
    Planes p(4, 2);
    for (int i = 0; i < 8; ++i)
        p.y[i] = static_cast<uint8_t>(10 + i);
    // A 4x2 picture has a single chroma line of two samples, so both output lines repeat the same
    // U and V.
    p.u = {100, 101};
    p.v = {200, 201};
    auto out = convert(Kernel::kSse2, p, kOutYuy2, 8);
    const uint8_t want[] = {10, 100, 11, 200, 12, 101, 13, 201, 14, 100, 15, 200, 16, 101, 17, 201};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16),
              std::vector<uint8_t>(std::begin(want), std::end(want)));
}

// A YUY2 line of odd width ends in a whole pair carrying the last column's
// own U and V (before, its V byte was never written, and the display showed
// whatever the buffer held there: a grey 353-wide picture got a green last
// column); at a stride of exactly width * 2 nothing goes past the half pair.
TEST(ColourConversion, Yuy2OddWidthEndsInAWholePair)
{
    std::mt19937 rng(7);
    struct Case {
        int width, height, extra;  // stride: width * 2 + extra
    };
    // An extra of 2 is the least that holds the whole last pair, 7 leaves a gap behind it, and 0
    // has no room for its second half.
    const Case cases[] = {{1, 3, 2}, {3, 2, 2}, {17, 5, 2}, {33, 4, 7}, {353, 3, 2}, {37, 3, 0}, {1, 2, 0}};
    for (const Case& c : cases)
        for (Kernel kernel : {Kernel::kScalar, Kernel::kSse2}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride +" << c.extra
                                            << (kernel == Kernel::kSse2 ? " sse2" : " scalar"));
            Planes p(c.width, c.height);
            p.random(rng);
            const int stride = c.width * 2 + c.extra;
            auto out = convert(kernel, p, kOutYuy2, stride, 0x5C);
            const int last = c.width - 1;
            for (int row = 0; row < c.height; ++row) {
                const uint8_t* line = out.data() + static_cast<size_t>(row) * stride;
                // Chroma of the last column: at width 353 column 352 uses sample 176, and its pair
                // fills bytes 704 to 707 of the line. On an odd height the last row has a chroma
                // line to itself.
                const size_t chroma = static_cast<size_t>(row / 2) * p.chromaStride + last / 2;
                EXPECT_EQ(line[2 * last], p.y[static_cast<size_t>(row) * p.lumaStride + last]) << row;
                EXPECT_EQ(line[2 * last + 1], p.u[chroma]) << row;
                if (c.extra >= 2) {
                    // The missing right-hand pixel of the pair repeats the last column's luma.
                    EXPECT_EQ(line[2 * last + 2], line[2 * last]) << row;
                    EXPECT_EQ(line[2 * last + 3], p.v[chroma]) << row;
                }
                for (int i = c.extra >= 2 ? 2 * c.width + 2 : 2 * c.width; i < stride; ++i)
                    EXPECT_EQ(line[i], 0x5C) << row << " " << i;
            }
            // Nothing past the last line's pixels when the stride has no room.
            if (c.extra == 0) {
                // Between lines a spill would land in the next line's pixels, so the untouched
                // byte is looked for after the last line.
                EXPECT_EQ(out[static_cast<size_t>(stride) * c.height], 0x5C);
            }
        }
}

// Planar copy: one block from planes that lie one after another, three
// blocks from separate planes at matching strides, line by line otherwise;
// bytes of an output line beyond the width stay untouched.
TEST(ColourConversion, PlanarCopyTable)
{
    const int w = 16, h = 4;
    // The 96 values are all different and below the 0xEE background, so a misplaced byte or an
    // unwritten one shows. Y starts at 0, U at 64 and V at 80.
    std::vector<uint8_t> joined(w * h * 3 / 2);
    for (size_t i = 0; i < joined.size(); ++i)
        joined[i] = static_cast<uint8_t>(i);
    DecodedPicture together{joined.data(), joined.data() + w * h, joined.data() + w * h * 5 / 4, w, h, w,
                            w / 2};
    std::vector<uint8_t> ys(joined.begin(), joined.begin() + w * h);
    std::vector<uint8_t> us(joined.begin() + w * h, joined.begin() + w * h * 5 / 4);
    std::vector<uint8_t> vs(joined.begin() + w * h * 5 / 4, joined.end());
    DecodedPicture apart{ys.data(), us.data(), vs.data(), w, h, w, w / 2};
    struct Case {
        const char* name;
        const DecodedPicture* picture;
        int stride;
    };
    const Case cases[] = {
        {"one block", &together, w},
        {"three blocks", &apart, w},
        {"line by line into a wider output", &apart, w + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(c.stride * h * 3 / 2 + 32, 0xEE);
        ConvertPicture(*c.picture, out.data(), c.stride, kOutI420);
        for (int line = 0; line < h; ++line)
            for (int x = 0; x < c.stride; ++x)
                ASSERT_EQ(out[line * c.stride + x], x < w ? joined[line * w + x] : 0xEE) << line << " " << x;
        // Output chroma lines are half the luma stride apart. At stride 24, U starts at byte 96, V
        // at 120 and the picture ends at 144, where the background must still stand.
        const uint8_t* outU = out.data() + h * c.stride;
        const uint8_t* outV = outU + (h / 2) * (c.stride / 2);
        for (int line = 0; line < h / 2; ++line)
            for (int x = 0; x < w / 2; ++x) {
                ASSERT_EQ(outU[line * c.stride / 2 + x], us[line * w / 2 + x]);
                ASSERT_EQ(outV[line * c.stride / 2 + x], vs[line * w / 2 + x]);
            }
        EXPECT_EQ(out[outputBytesNeeded(kOutI420, w, h, c.stride)], 0xEE);
    }
}

TEST(ColourConversion, OutputBytesNeededTable)
{
    struct Case {
        int code, width, height, stride;
        size_t bytes;
    };
    // A result of 0 marks arguments that cannot be converted: 352 RGB32 pixels need 1408 bytes, so
    // 1407 is refused, as is a width of 0. The unknown code counts two bytes a pixel, like 565.
    const Case cases[] = {
        {kOutRgb32, 352, 288, 1408, 1408u * 288},
        {kOutRgb32, 352, 288, 1407, 0},  // stride shorter than a line
        {kOutI420, 352, 288, 352, 352u * 288 * 3 / 2},
        {kOutYuy2, 0, 288, 704, 0},
        {0x0702, 10, 2, 20, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputBytesNeeded(c.code, c.width, c.height, c.stride), c.bytes) << c.code;
}

}  // namespace

namespace {

// Pictures above 2 MiB with aligned lines are written with streaming stores:
// the same bytes, tails and odd lines included.
TEST(ColourConversionLarge, StreamingPathEqualsScalar)
{
    std::mt19937 rng(99);
    struct Case {
        int width, height, code, stride;
    };
    // Both strides are multiples of 16, so each line starts aligned once the first does, and both
    // outputs exceed 2097152 bytes: 4128 x 601 = 2480928 and 2096 x 1100 = 2305600. Lowering a
    // size or changing a stride can quietly take the test off the streaming path.
    const Case cases[] = {
        {1030, 601, kOutRgb32, 4128},
        {1040, 1100, kOutRgb565, 2096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " code " << c.code);
        Planes p(c.width, c.height);
        p.random(rng);
        const size_t bytes = outputBytesNeeded(c.code, c.width, c.height, c.stride);
        // The 16 spare bytes cover the shift of at most 15 that aligned makes. Both buffers start
        // as zeros, so the unused end of each line compares equal unless one kernel writes there.
        std::vector<uint8_t> scalar(bytes + 16), simd(bytes + 16);
        // Both at a 16-byte boundary, so the streaming path is the one taken.
        auto aligned = [](std::vector<uint8_t>& b) {
            // An address ending in 8 moves up by 8; for one already aligned, 16 - 0 is masked back
            // to 0.
            return b.data() + ((16 - (reinterpret_cast<uintptr_t>(b.data()) & 15)) & 15);
        };
        ConvertPictureWith(Kernel::kScalar, p.picture(), aligned(scalar), c.stride, c.code);
        ConvertPictureWith(Kernel::kSse2, p.picture(), aligned(simd), c.stride, c.code);
        EXPECT_EQ(0, std::memcmp(aligned(scalar), aligned(simd), bytes));
    }
}

}  // namespace
