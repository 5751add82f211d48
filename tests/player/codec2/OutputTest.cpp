// Output conversion: the pixel values of both fixed-point forms, the SIMD rows
// against their scalar twins for every format, and the buffer geometry.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Output.h"

using namespace vdec2;

// Pins each form to fixed values first, then bounds the distance between them over a grid. The row
// tests further down only compare implementations with each other, so an error common to all of
// them would have to show here.
TEST(Codec2Output, RgbValuesOfBothForms)
{
    struct Case {
        int y, u, v;
        // Initialised in the order b, g, r, x, the byte order in memory. The forms also differ in
        // x: for Y 128 it is 0 in the Sse form and 130 in the Mmx form.
        Rgb sse, mmx;
    };
    const Case cases[] = {
        {235, 128, 128, {255, 255, 255, 0}, {254, 254, 254, 254}}, {16, 128, 128, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {128, 128, 128, {131, 130, 131, 0}, {130, 130, 130, 130}}, {0, 0, 0, {0, 135, 0, 0}, {0, 135, 0, 0}},
        {255, 255, 255, {255, 125, 255, 0}, {255, 125, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v);
        Rgb s = rgbSse(c.y, c.u, c.v), m = rgbMmx(c.y, c.u, c.v);
        // Compared as whole vectors, so a failure prints all four components at once.
        EXPECT_EQ(std::vector<int>({s.b, s.g, s.r, s.x}),
                  std::vector<int>({c.sse.b, c.sse.g, c.sse.r, c.sse.x}));
        EXPECT_EQ(std::vector<int>({m.b, m.g, m.r, m.x}),
                  std::vector<int>({c.mmx.b, c.mmx.g, c.mmx.r, c.mmx.x}));
    }
    // The two forms differ by at most two steps anywhere.
    for (int y = 0; y < 256; y += 5) {
        // The steps of 5, 7 and 11 keep the grid to 52 x 37 x 24 = 46176 triples while still
        // spreading over the range of each component.
        for (int u = 0; u < 256; u += 7) {
            for (int v = 0; v < 256; v += 11) {
                Rgb s = rgbSse(y, u, v), m = rgbMmx(y, u, v);
                // x is left out on purpose, since the forms disagree there by design: the first
                // case above has 0 against 254.
                ASSERT_LE(std::abs(s.b - m.b), 2);
                ASSERT_LE(std::abs(s.g - m.g), 2);
                ASSERT_LE(std::abs(s.r - m.r), 2);
            }
        }
    }
}

namespace {

// A random picture whose pitch of 80 is wider than its 48 pixels. The padding is random as well,
// so code that steps by the width instead of the pitch picks up wrong samples.
struct Planes {
    static constexpr int kWidth = 48, kHeight = 32, kPitch = 80;
    std::vector<uint8_t> y = std::vector<uint8_t>(kPitch * kHeight);
    // U and V share each row of 80 bytes, U in the first 40 and V in the second, for 16 rows. Both
    // planes therefore step by the full pitch.
    std::vector<uint8_t> c = std::vector<uint8_t>(kPitch * kHeight / 2);
    explicit Planes(unsigned seed)
    {
        std::mt19937 rng(seed);
        for (auto& v : y) {
            v = static_cast<uint8_t>(rng());
        }
        for (auto& v : c) {
            v = static_cast<uint8_t>(rng());
        }
    }
    // The result points into the two vectors, so the Planes object has to outlive it.
    PlanePicture picture() const
    {
        return {y.data(), c.data(), c.data() + kPitch / 2, kPitch, kPitch, kWidth, kHeight};
    }
};

}  // namespace

TEST(Codec2Output, SimdRowsEqualScalarRowsForEveryFormat)
{
    Planes p(5);
    for (Vdec2KernelSet set : {Vdec2KernelSet::Sse, Vdec2KernelSet::Mmx}) {
        // Formats 1 to 5 are packed, 6 is planar, and each is converted with a positive and a
        // negative pitch.
        for (int index = 1; index <= 6; ++index) {
            for (int sign : {1, -1}) {
                SCOPED_TRACE(testing::Message() << "format " << index << " pitch sign " << sign << " set "
                                                << (set == Vdec2KernelSet::Mmx ? "Mmx" : "Sse"));
                // 48 x 4 + 8 = 200 bytes, enough for the widest pixel plus eight spare bytes in
                // each row that neither version may touch.
                const int pitch = sign * (Planes::kWidth * 4 + 8);
                // Two pictures' worth of rows, more than the 1.5 that the planar format needs. The
                // shared fill makes stray writes of either version count as a difference.
                std::vector<uint8_t> a(static_cast<size_t>(std::abs(pitch)) * Planes::kHeight * 2, 0xEE),
                    b = a;
                OutputSettings s{index, pitch};
                // The last argument selects the code: false for the scalar rows, true for the
                // vector rows. Everything else is the same in both calls.
                convertPicture(p.picture(), a.data(), s, set, false);
                convertPicture(p.picture(), b.data(), s, set, true);
                EXPECT_EQ(a, b);
            }
        }
    }
}

// Every (U, V) pair, each with four luma values, and over the picture every
// Y: the vector rows of both RGB forms equal the scalar rows in every format.
// The rows are packed tight (pitch = width x bytes per pixel) in a buffer of
// exactly the picture's size, so a vector row that writes past its last pixel
// is caught by the address checker, and the 0xEE beyond the last row shows it
// without one.
TEST(Codec2Output, VectorRowsEqualScalarRowsOnEveryChromaPair)
{
    // 512 pixels across give 256 chroma samples, one for each U, and 512 rows give 256 chroma
    // rows, one for each V. The picture thus holds all 65536 pairs exactly once.
    const int width = 512, height = 512, lumaPitch = 512, chromaPitch = 512;
    std::vector<uint8_t> y(static_cast<size_t>(lumaPitch) * height),
        c(static_cast<size_t>(chromaPitch) * height / 2);
    for (int row = 0; row < height / 2; ++row) {
        for (int x = 0; x < 256; ++x) {
            c[static_cast<size_t>(row) * chromaPitch + x] = static_cast<uint8_t>(x);          // U
            c[static_cast<size_t>(row) * chromaPitch + 256 + x] = static_cast<uint8_t>(row);  // V
        }
    }
    PlanePicture pic{y.data(), c.data(), c.data() + 256, lumaPitch, chromaPitch, width, height};
    // Bytes per pixel by format index. Entry 0 only fills the gap, as the loop starts at 1.
    static const int kBytes[6] = {0, 2, 4, 3, 2, 2};
    static const uint8_t kExtremes[4] = {255, 0, 235, 16};
    // Spread luma, then the extremes beside every chroma pair (where the sums saturate).
    for (bool extremes : {false, true}) {
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                y[static_cast<size_t>(row) * lumaPitch + x] =
                    extremes ? kExtremes[(x + 2 * row) % 4]
                             : static_cast<uint8_t>(x * 7 + row * 13 + (x * row) % 5);
            }
        }
        for (Vdec2KernelSet set : {Vdec2KernelSet::Sse, Vdec2KernelSet::Mmx}) {
            for (int index = 1; index <= 5; ++index) {
                SCOPED_TRACE(testing::Message()
                             << "format " << index << " set " << (set == Vdec2KernelSet::Mmx ? "Mmx" : "Sse")
                             << " luma " << (extremes ? "extremes" : "spread"));
                const size_t bytes = static_cast<size_t>(width) * kBytes[index] * height;
                // The scalar buffer has 16 guard bytes, while the vector buffer ends exactly with
                // the picture. They also start with different content, 0xEE and 0, so a byte
                // skipped by both versions is found too.
                std::vector<uint8_t> scalar(bytes + 16, 0xEE);
                std::vector<uint8_t> vector(bytes);
                OutputSettings s{index, width * kBytes[index]};
                convertPicture(pic, scalar.data(), s, set, false);
                convertPicture(pic, vector.data(), s, set, true);
                // Extended only after the conversion, so the guard bytes of the scalar buffer have
                // something to be compared with.
                vector.resize(bytes + 16, 0xEE);
                ASSERT_EQ(scalar, vector);
            }
        }
    }
}

TEST(Codec2Output, PixelsAndGeometry)
{
    Planes p(9);
    const PlanePicture pic = p.picture();
    const int w = Planes::kWidth, h = Planes::kHeight;
    // The expected colour of a pixel, read straight from the planes. Chroma has half the
    // resolution both ways, so pixel (3, 5) uses luma (3, 5) and chroma (1, 2).
    auto rgb = [&](int x, int y) {
        return rgbSse(pic.y[y * pic.lumaPitch + x], pic.u[(y / 2) * pic.chromaPitch + x / 2],
                      pic.v[(y / 2) * pic.chromaPitch + x / 2]);
    };
    for (bool simd : {false, true}) {
        SCOPED_TRACE(simd ? "simd" : "scalar");
        {  // YUY2, bottom-up: the first picture row lands in the last buffer row
            std::vector<uint8_t> out(w * 2 * h);
            // The pointer is the start of the buffer even for a negative pitch; the converter
            // finds the last row itself. Passing a pointer to the last row would place the picture
            // outside the buffer.
            convertPicture(pic, out.data(), OutputSettings{kFormatYuy2, -w * 2}, Vdec2KernelSet::Sse, simd);
            const uint8_t* last = out.data() + (h - 1) * w * 2;
            EXPECT_EQ(last[0], pic.y[0]);
            EXPECT_EQ(last[1], pic.u[0]);
            EXPECT_EQ(last[2], pic.y[1]);
            EXPECT_EQ(last[3], pic.v[0]);
        }
        {  // RGB565 and RGB555 packing of pixel (3, 5)
            std::vector<uint8_t> out(w * 2 * h);
            convertPicture(pic, out.data(), OutputSettings{kFormatRgb565, w * 2}, Vdec2KernelSet::Sse, simd);
            Rgb c = rgb(3, 5);
            // Pixel 3 starts at byte 3 x 2 = 6 of row 5, low byte first.
            unsigned word = out[5 * w * 2 + 6] | out[5 * w * 2 + 7] << 8;
            // Blue takes the lowest bits, 5-6-5 from bottom to top. In the 5-5-5 form green loses
            // one bit, red moves down to bit 10, and the top bit stays clear.
            EXPECT_EQ(word, static_cast<unsigned>((c.b >> 3) | (c.g >> 2) << 5 | (c.r >> 3) << 11));
            convertPicture(pic, out.data(), OutputSettings{kFormatRgb555, w * 2}, Vdec2KernelSet::Sse, simd);
            word = out[5 * w * 2 + 6] | out[5 * w * 2 + 7] << 8;
            EXPECT_EQ(word, static_cast<unsigned>((c.b >> 3) | (c.g >> 3) << 5 | (c.r >> 3) << 10));
        }
        {  // RGB24 and RGB32 of pixel (7, 9)
            // Sized for four bytes per pixel and used for both formats; the RGB24 picture fills
            // only three quarters of it.
            std::vector<uint8_t> out(w * 4 * h);
            Rgb c = rgb(7, 9);
            convertPicture(pic, out.data(), OutputSettings{kFormatRgb24, w * 3}, Vdec2KernelSet::Sse, simd);
            // Pixel 7 starts at byte 7 x 3 = 21 here and at 7 x 4 = 28 in RGB32, where the fourth
            // byte is the zero x of the Sse form.
            EXPECT_EQ(std::vector<int>(out.begin() + 9 * w * 3 + 21, out.begin() + 9 * w * 3 + 24),
                      std::vector<int>({c.b, c.g, c.r}));
            convertPicture(pic, out.data(), OutputSettings{kFormatRgb32, w * 4}, Vdec2KernelSet::Sse, simd);
            EXPECT_EQ(std::vector<int>(out.begin() + 9 * w * 4 + 28, out.begin() + 9 * w * 4 + 32),
                      std::vector<int>({c.b, c.g, c.r, 0}));
        }
    }
}

TEST(Codec2Output, PlanarOffsetsAndNegativePitchTopDown)
{
    Planes p(13);
    const PlanePicture pic = p.picture();
    // A pitch of 64 for a width of 48 keeps the offsets that depend on the pitch apart from those
    // that depend on the width.
    for (int pitch : {64, -64}) {
        // 64 x 32 bytes of luma and half as much for both chroma planes, 3072 in total.
        std::vector<uint8_t> out(64 * 32 * 3 / 2, 0xEE);
        convertPicture(pic, out.data(), OutputSettings{kFormatPlanar, pitch}, Vdec2KernelSet::Sse, true);
        EXPECT_EQ(out[0], pic.y[0]) << "top-down for either pitch sign";
        EXPECT_EQ(out[64 + 1], pic.y[pic.lumaPitch + 1]);
        EXPECT_EQ(out[48], 0xEE) << "bytes past the width stay";
        // With pitch 64 and 32 rows, U starts at 2048 and its rows step by half the pitch, so the
        // next check reads 2048 + 32 + 2 = 2082. V follows at 2048 + 512 = 2560. The offsets use
        // the size of the pitch, not its sign.
        EXPECT_EQ(out[64 * 32], pic.u[0]) << "U at pitch x height";
        EXPECT_EQ(out[64 * 32 + 32 + 2], pic.u[pic.chromaPitch + 2]);
        EXPECT_EQ(out[64 * 32 + 64 * 32 / 4], pic.v[0]) << "V pitch x height / 4 after U";
    }
}
