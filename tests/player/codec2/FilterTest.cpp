// The post filter's decisions and arithmetic on small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "player/codec2/Vdec2Internal.h"

using namespace vdec2;

namespace {

// A 16x16 picture whose rows all read `row`, with flat chroma; filtered with
// quantiser q by the given kernel set's rules; returns the first output row.
std::vector<uint8_t> filterRows(const std::vector<int>& row, int q, Vdec2KernelSet set)
{
    // Rows are 48 bytes for 16 pixels of luma. The chroma planes share one buffer, with U at the
    // start of each row and V 24 bytes in, both 8 x 8.
    const int pitch = 48;
    std::vector<uint8_t> y(pitch * 16), chroma(pitch * 8, 128);
    for (int r = 0; r < 16; ++r) {
        for (int x = 0; x < 16; ++x) {
            y[r * pitch + x] = static_cast<uint8_t>(row[x]);
        }
    }
    PlanePicture in{y.data(), chroma.data(), chroma.data() + 24, pitch, pitch, 16, 16};
    std::vector<uint8_t> outY(pitch * 16, 0), outC(pitch * 8, 0);
    // Runs the vector code and then its scalar twin on the same input, so each case in the table
    // checks both.
    postFilter(in, outY.data(), outC.data(), outC.data() + 24, q, set, true);
    std::vector<uint8_t> scalarY(pitch * 16, 0), scalarC(pitch * 8, 0);
    postFilter(in, scalarY.data(), scalarC.data(), scalarC.data() + 24, q, set, false);
    EXPECT_EQ(outY, scalarY) << "vector and scalar filters differ";
    EXPECT_EQ(outC, scalarC);
    // The input rows are identical, so filtering across horizontal edges has nothing to change and
    // each output row must equal the first.
    for (int r = 1; r < 16; ++r) {
        EXPECT_TRUE(std::equal(outY.begin(), outY.begin() + 16, outY.begin() + r * pitch)) << "row " << r;
    }
    // First byte of U and last byte of V: flat chroma must come through unchanged at both ends.
    EXPECT_EQ(outC[0], 128);
    EXPECT_EQ(outC[24 + 7 * pitch + 7], 128);
    return std::vector<uint8_t>(outY.begin(), outY.begin() + 16);
}

// The step lies between x 7 and 8, on the border of two 8-pixel blocks.
std::vector<int> halves(int left, int right)
{
    std::vector<int> r(16, left);
    std::fill(r.begin() + 8, r.end(), right);
    return r;
}

// Gives 50, 52, 50, 52 and so on up to x 7, then 64, 66 and so on. The ripple inside each block
// keeps the row from counting as flat, so the default mode is tried instead of DC offset mode.
std::vector<int> alternating()
{
    std::vector<int> r(16);
    for (int x = 0; x < 16; ++x) {
        r[x] = (x < 8 ? 50 : 64) + (x % 2) * 2;
    }
    return r;
}

}  // namespace

TEST(Codec2Filter, Cases)
{
    struct Case {
        const char* name;
        std::vector<int> row;
        int q;
        Vdec2KernelSet set;
        std::vector<int> expected;
    };
    // Takes the row by value and applies pairs of position and new value, so the base row stays
    // usable for other cases.
    auto with = [](std::vector<int> r, std::initializer_list<std::pair<int, int>> changes) {
        for (auto [x, v] : changes) {
            r[x] = v;
        }
        return r;
    };
    const std::vector<int> step = halves(100, 104);
    // s1 to s8 are x 4 to 11. Weights 1 1 2 2 4 2 2 1 1 over 16 reproduce these values: x 5 takes
    // 2/16 of the 4-level step, 100.5, and x 7 takes 6/16, 101.5, both rounded up. At x 4, 10 and
    // 11 the result rounds back to the input.
    const std::vector<int> smoothed = with(step, {{5, 101}, {6, 101}, {7, 102}, {8, 103}, {9, 103}});
    const Case cases[] = {
        {"flat grey stays", std::vector<int>(16, 77), 4, Vdec2KernelSet::Sse, std::vector<int>(16, 77)},
        {"flat grey stays (Mmx)", std::vector<int>(16, 77), 4, Vdec2KernelSet::Mmx, std::vector<int>(16, 77)},
        {"100 | 101: DC offset mode leaves a unit step", halves(100, 101), 4, Vdec2KernelSet::Sse,
         halves(100, 101)},
        {"100 | 104: DC offset mode smooths s1..s8", step, 4, Vdec2KernelSet::Sse, smoothed},
        {"100 | 104: the same with the Mmx rules", step, 4, Vdec2KernelSet::Mmx, smoothed},
        {"hard edge of 100 levels stays", halves(50, 150), 31, Vdec2KernelSet::Sse, halves(50, 150)},
        {"hard edge of 100 levels stays (Mmx)", halves(50, 150), 31, Vdec2KernelSet::Mmx, halves(50, 150)},
        {"Q 4 even: Sse filters with QP 3, |a0| = 28 is not below 24", alternating(), 4, Vdec2KernelSet::Sse,
         alternating()},
        {"Q 4 even: Mmx filters with QP 4, default mode moves s4 and s5", alternating(), 4,
         Vdec2KernelSet::Mmx, with(alternating(), {{7, 53}, {8, 63}})},
        {"Q 5: both filter", alternating(), 5, Vdec2KernelSet::Sse, with(alternating(), {{7, 53}, {8, 63}})},
    };
    // In the alternating rows the edge measure over x 6 to 9 is 2*50 - 5*52 + 5*64 - 2*66 = 28.
    // The expected rows fit a limit of 8 times QP: 24 stops the filter at QP 3, while 32 and 40
    // let it run at QP 4 and 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out = filterRows(c.row, c.q, c.set);
        std::vector<int> got(out.begin(), out.end());
        EXPECT_EQ(got, c.expected);
    }
}

namespace {

// A picture that takes every path of the filter: blocks of flat grey, gentle
// slopes, unit steps, strong steps, noise, the extremes 0 and 255, and edges
// whose two sides differ by about 2 QP (the decisions' borders).
std::vector<uint8_t> testPlane(int width, int height, int pitch, uint32_t seed)
{
    // The standard fixes this generator's sequence, and plain remainders are used instead of
    // library distributions, so a seed gives the same picture everywhere.
    std::mt19937 rng(seed);
    std::vector<uint8_t> plane(static_cast<size_t>(pitch) * height, 0);
    // Whole 8 x 8 blocks are written without a bounds check, so width and height must be multiples
    // of 8.
    for (int by = 0; by < height; by += 8) {
        for (int bx = 0; bx < width; bx += 8) {
            int kind = static_cast<int>(rng() % 8);
            int base = static_cast<int>(rng() % 256);
            int slope = static_cast<int>(rng() % 5) - 2;
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    int v = base;
                    switch (kind) {
                    case 0: break;
                    // Changes by -2 to 2 per column and 1 per row.
                    case 1: v += slope * (x - bx) + (y - by); break;
                    case 2: v += static_cast<int>(rng() % 3) - 1; break;
                    case 3: v += static_cast<int>(rng() % 40) - 20; break;
                    case 4: v = (x + y) % 2 ? 255 : 0; break;
                    // Puts the strong edge in the middle of the block, away from the border being
                    // filtered.
                    case 5: v = x - bx < 4 ? 0 : 255; break;
                    // Even blocks stay at 128 and odd ones vary from 128 to 197, so differences
                    // across the border range from 0 to 69.
                    case 6: v = 128 + ((bx / 8) % 2) * static_cast<int>(rng() % 70); break;
                    default: v = static_cast<int>(rng() % 256); break;
                    }
                    // Slopes and noise can carry a base near 0 or 255 out of range, and the cast
                    // alone would wrap it to the other extreme.
                    plane[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
            }
        }
    }
    return plane;
}

}  // namespace

// The vector filter equals its scalar twin on pictures that take every mode
// and decision, at every quantiser, by both kernel sets' rules, on sizes
// from one macroblock up and on pitches wider than the picture (the bytes
// beyond the width must stay as they were).
TEST(Codec2Filter, VectorFilterEqualsScalarTwin)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{16, 16}, {48, 32}, {160, 128}, {352, 288}};
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        const int pitch = size.width + 32;
        for (int q = 1; q <= 31; ++q) {
            for (Vdec2KernelSet set : {Vdec2KernelSet::Sse, Vdec2KernelSet::Mmx}) {
                // The seed moves on with each plane, so no two combinations of size, quantiser and
                // kernel set share a picture.
                std::vector<uint8_t> y = testPlane(size.width, size.height, pitch, seed++);
                // One plane as wide as the pitch serves both chroma parts, V starting at half the
                // pitch, so the gaps beside them hold picture data too.
                std::vector<uint8_t> c = testPlane(pitch, size.height / 2, pitch, seed++);
                PlanePicture in{y.data(), c.data(),   c.data() + pitch / 2, pitch,
                                pitch,    size.width, size.height};
                // Both outputs start with the same fill, and whole buffers are compared, so a
                // write past the width by only one version shows up as a difference.
                std::vector<uint8_t> vectorY(y.size(), 0xA5), vectorC(c.size(), 0xA5);
                std::vector<uint8_t> scalarY = vectorY, scalarC = vectorC;
                postFilter(in, vectorY.data(), vectorC.data(), vectorC.data() + pitch / 2, q, set, true);
                postFilter(in, scalarY.data(), scalarC.data(), scalarC.data() + pitch / 2, q, set, false);
                ASSERT_EQ(vectorY, scalarY) << size.width << " x " << size.height << ", Q " << q
                                            << (set == Vdec2KernelSet::Mmx ? ", Mmx" : ", Sse");
                ASSERT_EQ(vectorC, scalarC) << size.width << " x " << size.height << ", Q " << q;
                // Two filters that merely copied their input would also agree, so the luma must
                // have changed.
                EXPECT_NE(vectorY, y) << "the picture was left as it was: the modes were not reached";
            }
        }
    }
}
