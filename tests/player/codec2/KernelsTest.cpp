// The SIMD kernels equal their scalar twins, and both give the format's values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/codec2/Vdec2Kernels.h"

using namespace vdec2;

TEST(Codec2Kernels, TransformKnownValues)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> coefficients;
        int pixel0, pixel63;
    };
    const Case cases[] = {
        {"only DC 8 gives 1 everywhere", {{0, 8}}, 1, 1},
        {"DC 2040 gives 255", {{0, 2040}}, 255, 255},
        {"DC -8 gives -1", {{0, -8}}, -1, -1},
        {"empty block gives 0", {}, 0, 0},
    };
    for (const Kernels* k : {&scalarKernels(), &sse2Kernels()}) {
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
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        alignas(16) int16_t a[64], b[64];
        int spread = round % 3 == 0 ? 2047 : round % 3 == 1 ? 300 : 40;
        int count = 1 + round % 64;
        std::fill(a, a + 64, 0);
        for (int i = 0; i < count; ++i) {
            a[rng() % 64] = static_cast<int16_t>(static_cast<int>(rng() % (2 * spread + 2)) - spread - 1);
        }
        if (round < 4) {  // the extremes everywhere
            std::fill(a, a + 64, static_cast<int16_t>(round % 2 ? 2047 : -2048));
            a[round] = static_cast<int16_t>(-a[round]);
        }
        std::copy(a, a + 64, b);
        scalarKernels().idct(a);
        sse2Kernels().idct(b);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(a[i], b[i]) << "round " << round << " position " << i;
        }
    }
}

TEST(Codec2Kernels, PutAndAddSimdEqualScalar)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        alignas(16) int16_t block[64];
        for (auto& v : block) {
            v = static_cast<int16_t>(static_cast<int>(rng() % 1200) - 600);
        }
        std::vector<uint8_t> base(24 * 10);
        for (auto& v : base) {
            v = static_cast<uint8_t>(rng());
        }
        for (bool add : {false, true}) {
            std::vector<uint8_t> a = base, b = base;
            auto fa = add ? scalarKernels().add : scalarKernels().put;
            auto fb = add ? sse2Kernels().add : sse2Kernels().put;
            fa(block, a.data() + 24 + 3, 24);
            fb(block, b.data() + 24 + 3, 24);
            ASSERT_EQ(a, b) << (add ? "add" : "put");
        }
    }
}

TEST(Codec2Kernels, HalfPixelPredictionsSimdEqualScalar)
{
    std::mt19937 rng(3);
    const int pitch = 48;
    std::vector<uint8_t> src(pitch * 20);
    for (auto& v : src) {
        v = static_cast<uint8_t>(rng());
    }
    for (int kind = 0; kind < 4; ++kind) {
        for (int size : {8, 16}) {
            std::vector<uint8_t> a(pitch * 20, 0), b(pitch * 20, 0);
            auto fa = size == 16 ? scalarKernels().predict16[kind] : scalarKernels().predict8[kind];
            auto fb = size == 16 ? sse2Kernels().predict16[kind] : sse2Kernels().predict8[kind];
            fa(src.data() + 1, a.data() + 16, pitch);
            fb(src.data() + 1, b.data() + 16, pitch);
            EXPECT_EQ(a, b) << "kind " << kind << " size " << size;
        }
    }
}

TEST(Codec2Kernels, TwoDimensionalHalfPixelRoundsTwiceUpward)
{
    // a = 0, b = 1, c = 0, d = 0: avg(avg(0, 1), avg(0, 0)) = avg(1, 0) = 1, where
    // (a + b + c + d + 2) >> 2 would give 0.
    const int pitch = 32;
    for (const Kernels* k : {&scalarKernels(), &sse2Kernels()}) {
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
        EXPECT_EQ(dst[1], 1) << "b = 1, a = 0 the other way round";
    }
}
