// The post filter's decisions and arithmetic on small pictures.
#include <gtest/gtest.h>

#include <vector>

#include "player/codec2/Vdec2Internal.h"

using namespace vdec2;

namespace {

// A 16x16 picture whose rows all read `row`, with flat chroma; filtered with
// quantiser q by the given kernel set's rules; returns the first output row.
std::vector<uint8_t> filterRows(const std::vector<int>& row, int q, Vdec2KernelSet set)
{
    const int pitch = 48;
    std::vector<uint8_t> y(pitch * 16), chroma(pitch * 8, 128);
    for (int r = 0; r < 16; ++r) {
        for (int x = 0; x < 16; ++x) {
            y[r * pitch + x] = static_cast<uint8_t>(row[x]);
        }
    }
    PlanePicture in{y.data(), chroma.data(), chroma.data() + 24, pitch, pitch, 16, 16};
    std::vector<uint8_t> outY(pitch * 16, 0), outC(pitch * 8, 0);
    postFilter(in, outY.data(), outC.data(), outC.data() + 24, q, set);
    for (int r = 1; r < 16; ++r) {
        EXPECT_TRUE(std::equal(outY.begin(), outY.begin() + 16, outY.begin() + r * pitch)) << "row " << r;
    }
    EXPECT_EQ(outC[0], 128);
    EXPECT_EQ(outC[24 + 7 * pitch + 7], 128);
    return std::vector<uint8_t>(outY.begin(), outY.begin() + 16);
}

std::vector<int> halves(int left, int right)
{
    std::vector<int> r(16, left);
    std::fill(r.begin() + 8, r.end(), right);
    return r;
}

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
    auto with = [](std::vector<int> r, std::initializer_list<std::pair<int, int>> changes) {
        for (auto [x, v] : changes) {
            r[x] = v;
        }
        return r;
    };
    const std::vector<int> step = halves(100, 104);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out = filterRows(c.row, c.q, c.set);
        std::vector<int> got(out.begin(), out.end());
        EXPECT_EQ(got, c.expected);
    }
}
