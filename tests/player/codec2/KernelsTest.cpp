// The SIMD kernels equal their scalar twins, and both give the format's values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/codec2/Vdec2Kernels.h"

using namespace vdec2;

namespace {

// name goes into the failure trace, so a mismatch tells which instruction set caused it. kernels
// points to a table owned elsewhere.
struct VectorSet {
    const char* name;
    const Kernels* kernels;
};

// Every vector set this processor runs, each to be checked against the scalar twins.
std::vector<VectorSet> vectorSets()
{
    // SSE2 is always listed, while AVX2 has to stay behind the processor check, since running its
    // instructions without support would end the whole test program instead of failing one test.
    std::vector<VectorSet> sets{{"SSE2", &sse2Kernels()}};
    if (hasAvx2()) {
        sets.push_back({"AVX2", &avx2Kernels()});
    }
    return sets;
}

// Every set, the scalar twins first.
std::vector<const Kernels*> allSets()
{
    // For tests with absolute expected values. The scalar twins belong in the list there, because
    // comparing twins with each other cannot reveal an error they share.
    std::vector<const Kernels*> all{&scalarKernels()};
    for (const VectorSet& v : vectorSets()) {
        all.push_back(v.kernels);
    }
    return all;
}

}  // namespace

TEST(Codec2Kernels, BestSetIsTheWidestThisProcessorRuns)
{
    // Compares addresses, so bestKernels() has to return the very table and not an equal copy.
    EXPECT_EQ(&bestKernels(), hasAvx2() ? &avx2Kernels() : &sse2Kernels());
}

TEST(Codec2Kernels, TransformKnownValues)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> coefficients;
        int pixel0, pixel63;
    };
    // A lone DC spreads evenly as DC / 8: 8 / 8 = 1 and 2040 / 8 = 255. The transform itself keeps
    // negative results, as -8 gives -1; limiting to the pixel range is left to put and add.
    // Positions 0 and 63 are opposite corners of the block, enough to notice a result that is not
    // flat.
    const Case cases[] = {
        {"only DC 8 gives 1 everywhere", {{0, 8}}, 1, 1},
        {"DC 2040 gives 255", {{0, 2040}}, 255, 255},
        {"DC -8 gives -1", {{0, -8}}, -1, -1},
        {"empty block gives 0", {}, 0, 0},
    };
    for (const Kernels* k : allSets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            alignas(16) int16_t block[64] = {};
            for (auto [pos, v] : c.coefficients) {
                block[pos] = static_cast<int16_t>(v);
            }
            k->idct(block);
            EXPECT_EQ(block[0], c.pixel0);
            EXPECT_EQ(block[63], c.pixel63);
        }
    }
}

TEST(Codec2Kernels, TransformSimdEqualsScalar)
{
    for (const VectorSet& set : vectorSets()) {
        SCOPED_TRACE(set.name);
        // Seeded again for each set, so all sets are tested on the same blocks and their failures
        // can be compared by round number.
        std::mt19937 rng(7);
        for (int round = 0; round < 3000; ++round) {
            alignas(32) int16_t a[64], b[64];
            // Three amplitudes take turns with 1 to 64 draws. As 3 and 64 have no common factor,
            // 192 rounds pair every amplitude with every count.
            int spread = round % 3 == 0 ? 2047 : round % 3 == 1 ? 300 : 40;
            int count = 1 + round % 64;
            std::fill(a, a + 64, 0);
            for (int i = 0; i < count; ++i) {
                // Spread 2047 draws from 2 x 2047 + 2 = 4096 values and subtracts 2048, giving
                // -2048 to 2047. The same position may be drawn twice, so count is only an upper
                // limit for the non-zero coefficients.
                a[rng() % 64] = static_cast<int16_t>(static_cast<int>(rng() % (2 * spread + 2)) - spread - 1);
            }
            if (round < 4) {  // the extremes everywhere
                std::fill(a, a + 64, static_cast<int16_t>(round % 2 ? 2047 : -2048));
                // One coefficient of opposite sign breaks the uniform block at a different
                // position each round. Negating -2048 gives 2048, just outside the usual range but
                // still within 16 bits.
                a[round] = static_cast<int16_t>(-a[round]);
            }
            // The copy has to come after the last change to a, and before the transform, which
            // works in place and overwrites its input.
            std::copy(a, a + 64, b);
            scalarKernels().idct(a);
            set.kernels->idct(b);
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(a[i], b[i]) << "round " << round << " position " << i;
            }
        }
    }
}

// Coefficients of the whole 16-bit range (a wrapped dequantisation gives
// them): both passes then saturate, and each set must saturate in the same
// places. Each block also sits at a different place in memory, so no set can
// lean on an alignment the decoder does not promise.
TEST(Codec2Kernels, TransformSaturatesLikeTheScalarTwin)
{
    // fill goes to every position and lone then replaces the one at lonePosition. A negative
    // position means neither is used and the block alternates between the two extremes.
    struct Case {
        const char* name;
        int16_t fill, lone;
        int lonePosition;
    };
    const Case cases[] = {
        {"all 32767", 32767, 32767, 0},
        {"all -32768", -32768, -32768, 0},
        {"32767 with -32768 at 9", 32767, -32768, 9},
        {"-32768 with 32767 at 63", -32768, 32767, 63},
        {"lone 32767 DC", 0, 32767, 0},
        {"lone -32768 at 7", 0, -32768, 7},
        {"lone 32767 at 56", 0, 32767, 56},
        {"alternating extremes", 0, 0, -1},
    };
    for (const VectorSet& set : vectorSets()) {
        SCOPED_TRACE(set.name);
        // Each step moves the block by one 16-bit value, so it starts 0, 2, 4 or 6 bytes past a
        // 32-byte boundary. The four spare values of the storage leave room for the largest
        // offset.
        for (int offset = 0; offset < 4; ++offset) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                alignas(32) int16_t storage[64 + 4];
                int16_t* a = storage + offset;
                int16_t b[64];
                for (int i = 0; i < 64; ++i) {
                    a[i] = c.lonePosition < 0 ? static_cast<int16_t>(i % 2 ? 32767 : -32768) : c.fill;
                }
                if (c.lonePosition >= 0) {
                    a[c.lonePosition] = c.lone;
                }
                std::copy(a, a + 64, b);
                // The scalar twin runs on the plain copy and the vector set on the shifted block,
                // so only the vector code sees the chosen misalignment.
                scalarKernels().idct(b);
                set.kernels->idct(a);
                EXPECT_TRUE(std::equal(a, a + 64, b)) << "offset " << offset;
            }
        }
        std::mt19937 rng(5);
        for (int round = 0; round < 2000; ++round) {
            int16_t a[64], b[64];
            for (auto& v : a) {
                // Keeps the low 16 bits of each draw, which covers the full range of a
                // coefficient, unlike the narrower blocks of the previous test.
                v = static_cast<int16_t>(rng());
            }
            std::copy(a, a + 64, b);
            scalarKernels().idct(b);
            set.kernels->idct(a);
            ASSERT_TRUE(std::equal(a, a + 64, b)) << "round " << round;
        }
    }
}

TEST(Codec2Kernels, PutAndAddSimdEqualScalar)
{
    for (const VectorSet& set : vectorSets()) {
        SCOPED_TRACE(set.name);
        std::mt19937 rng(11);
        for (int round = 0; round < 200; ++round) {
            alignas(16) int16_t block[64];
            for (auto& v : block) {
                // Values from -600 to 599 leave the pixel range on both sides, so clamping at 0
                // and at 255 is tested for put as well as for add.
                v = static_cast<int16_t>(static_cast<int>(rng() % 1200) - 600);
            }
            // Ten rows of 24 bytes for an 8 x 8 block. Written at row 1, column 3, it leaves a
            // border on all four sides, and comparing the whole buffer exposes any write into it.
            std::vector<uint8_t> base(24 * 10);
            for (auto& v : base) {
                v = static_cast<uint8_t>(rng());
            }
            for (bool add : {false, true}) {
                // Both copies start from the same random picture: add needs it as the prediction,
                // and put must replace it inside the block and leave the rest.
                std::vector<uint8_t> a = base, b = base;
                auto fa = add ? scalarKernels().add : scalarKernels().put;
                auto fb = add ? set.kernels->add : set.kernels->put;
                fa(block, a.data() + 24 + 3, 24);
                fb(block, b.data() + 24 + 3, 24);
                ASSERT_EQ(a, b) << (add ? "add" : "put");
            }
        }
    }
}

TEST(Codec2Kernels, HalfPixelPredictionsSimdEqualScalar)
{
    std::mt19937 rng(3);
    const int pitch = 48;
    // 20 rows are enough for the 17 that a 16-row prediction reads when it averages with the row
    // below.
    std::vector<uint8_t> src(pitch * 20);
    for (auto& v : src) {
        v = static_cast<uint8_t>(rng());
    }
    for (const VectorSet& set : vectorSets()) {
        // kind indexes the four prediction functions of a set. Kind 3 is the two-dimensional
        // average, whose rounding the next test pins down.
        for (int kind = 0; kind < 4; ++kind) {
            for (int size : {8, 16}) {
                std::vector<uint8_t> a(pitch * 20, 0), b(pitch * 20, 0);
                auto fa = size == 16 ? scalarKernels().predict16[kind] : scalarKernels().predict8[kind];
                auto fb = size == 16 ? set.kernels->predict16[kind] : set.kernels->predict8[kind];
                // The source starts one byte off, as a motion vector may point anywhere. The rest
                // of the destination stays zero in both buffers, so writes outside the block are
                // found too.
                fa(src.data() + 1, a.data() + 16, pitch);
                fb(src.data() + 1, b.data() + 16, pitch);
                EXPECT_EQ(a, b) << set.name << " kind " << kind << " size " << size;
            }
        }
    }
}

TEST(Codec2Kernels, TwoDimensionalHalfPixelRoundsTwiceUpward)
{
    // a = 0, b = 1, c = 0, d = 0: avg(avg(0, 1), avg(0, 0)) = avg(1, 0) = 1, where
    // (a + b + c + d + 2) >> 2 would give 0.
    const int pitch = 32;
    for (const Kernels* k : allSets()) {
        // The source has 18 rows because the 16-row form also needs row 16. The 9 in the
        // destination differs from the expected 1, so a kernel that writes nothing fails.
        std::vector<uint8_t> src(pitch * 18, 0), dst(pitch * 18, 9);
        for (int y = 0; y < 18; y += 2) {
            for (int x = 1; x < 18; x += 2) {
                src[y * pitch + x] = 1;
            }
        }
        k->predict8[3](src.data(), dst.data(), pitch);
        EXPECT_EQ(dst[0], 1);
        k->predict16[3](src.data(), dst.data(), pitch);
        EXPECT_EQ(dst[0], 1);
        // Here the single 1 is on the left of the pair and 0 on the right, so an average that only
        // rounds up for one order of its operands is caught.
        EXPECT_EQ(dst[1], 1) << "b = 1, a = 0 the other way round";
    }
}

// Every prediction of every set on sources that sit on the rounding edges
// (254 beside 255, 0 beside 1, full-scale checkerboards), at odd pitches and
// unaligned places; the whole destination buffer is compared, so a set that
// writes past its 8 or 16 columns fails as well.
TEST(Codec2Kernels, PredictionsEqualScalarOnEdgeSources)
{
    struct Source {
        const char* name;
        // The entries are lambdas without captures, which convert to this plain function pointer.
        // The random argument is drawn for every pixel even when unused, so changing one source's
        // formula does not shift the numbers another one gets.
        uint8_t (*pixel)(int x, int y, uint32_t random);
    };
    // With one odd pixel in four, every 2 x 2 neighbourhood contains exactly one 1: rounding twice
    // gives 1, rounding the sum once gives (1 + 2) >> 2 = 0. The values 252 to 255 have sums that
    // no longer fit 8 bits.
    const Source sources[] = {
        {"all 255", [](int, int, uint32_t) -> uint8_t { return 255; }},
        {"all 0", [](int, int, uint32_t) -> uint8_t { return 0; }},
        {"checkerboard 0 / 255", [](int x, int y, uint32_t) -> uint8_t { return (x + y) % 2 ? 255 : 0; }},
        {"columns 254 / 255", [](int x, int, uint32_t) -> uint8_t { return x % 2 ? 255 : 254; }},
        {"rows 0 / 1", [](int, int y, uint32_t) -> uint8_t { return y % 2 ? 1 : 0; }},
        {"one odd pixel in four",
         [](int x, int y, uint32_t) -> uint8_t { return x % 2 == 0 && y % 2 ? 1 : 0; }},
        {"random", [](int, int, uint32_t r) -> uint8_t { return static_cast<uint8_t>(r); }},
        {"random near the top",
         [](int, int, uint32_t r) -> uint8_t { return static_cast<uint8_t>(252 + r % 4); }},
    };
    std::mt19937 rng(17);
    // With an odd pitch the alignment changes from row to row, while 64 keeps it. Even the
    // smallest pitch has room for the widest access, 7 + 16 + 1 = 24 bytes of a row.
    for (int pitch : {33, 47, 64}) {
        for (int place : {0, 1, 7}) {
            for (const Source& source : sources) {
                std::vector<uint8_t> src(static_cast<size_t>(pitch) * 20);
                for (size_t i = 0; i < src.size(); ++i) {
                    src[i] = source.pixel(static_cast<int>(i % pitch), static_cast<int>(i / pitch), rng());
                }
                for (int size : {8, 16}) {
                    for (int kind = 0; kind < 4; ++kind) {
                        // Expected and actual buffers carry the same fill. A 16-row prediction
                        // leaves the last three rows untouched, so bytes written below the block
                        // are noticed as well.
                        std::vector<uint8_t> expected(static_cast<size_t>(pitch) * 19, 0x5A);
                        auto reference =
                            size == 16 ? scalarKernels().predict16[kind] : scalarKernels().predict8[kind];
                        reference(src.data() + place, expected.data() + place, pitch);
                        // The scalar result is computed once and shared by all vector sets, so
                        // each is measured against the twin and not against another vector set.
                        for (const VectorSet& set : vectorSets()) {
                            std::vector<uint8_t> got(expected.size(), 0x5A);
                            auto fn = size == 16 ? set.kernels->predict16[kind] : set.kernels->predict8[kind];
                            fn(src.data() + place, got.data() + place, pitch);
                            EXPECT_EQ(got, expected)
                                << set.name << ", " << source.name << ", pitch " << pitch << ", place "
                                << place << ", size " << size << ", kind " << kind;
                        }
                    }
                }
            }
        }
    }
}
