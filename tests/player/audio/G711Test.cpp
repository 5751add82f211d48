#include "player/audio/G711.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;

TEST(G711, KnownValues)
{
    EXPECT_EQ(linearToAlaw(0), 0xD5);
    EXPECT_EQ(linearToAlaw(-1), 0x55);
    EXPECT_EQ(linearToUlaw(0), 0xFF);
    EXPECT_EQ(alawToLinear(0xD5), 8);
    EXPECT_EQ(ulawToLinear(0xFF), 0);
    EXPECT_EQ(linearToAlaw(32767), 0xAA);
    EXPECT_EQ(linearToAlaw(-32768), 0x2A);
    EXPECT_EQ(linearToUlaw(32767), 0x80);
    EXPECT_EQ(linearToUlaw(-32768), 0x00);
}

TEST(G711, AlawMatchesSpandspForEverySample)
{
    for (int s = -32768; s <= 32767; ++s) {
        ASSERT_EQ(linearToAlaw(static_cast<int16_t>(s)), linear_to_alaw(s)) << "sample " << s;
    }
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(alawToLinear(static_cast<uint8_t>(c)), alaw_to_linear(static_cast<uint8_t>(c)))
            << "code " << c;
    }
}

// The classic mu-law form takes the sample at 14 bits (shifted right by 2)
// before adding the bias, where spandsp adds the bias to the 16-bit sample.
// The two differ for 381 negative samples just past a code boundary (three
// in each of 127 negative steps, none a multiple of 4): the arithmetic
// shift rounds them away from zero, so the classic code is the next step of
// larger magnitude.
TEST(G711, UlawDiffersFromSpandspOnlyAtNegativeBoundaries)
{
    int differing = 0;
    for (int s = -32768; s <= 32767; ++s) {
        uint8_t ours = linearToUlaw(static_cast<int16_t>(s));
        uint8_t ref = linear_to_ulaw(s);
        if (ours == ref)
            continue;
        ++differing;
        ASSERT_LT(s, 0) << "sample " << s;
        ASSERT_NE(s & 3, 0) << "sample " << s;
        ASSERT_EQ(ours + 1, ref) << "sample " << s;
    }
    EXPECT_EQ(differing, 381);
    RecordProperty("ulaw_samples_differing", differing);
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(ulawToLinear(static_cast<uint8_t>(c)), ulaw_to_linear(static_cast<uint8_t>(c)))
            << "code " << c;
    }
}

TEST(G711, BufferLengths)
{
    uint8_t pcm[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    uint8_t out[16];
    struct Case {
        int len;
        int encoded;
        int decoded;
    } cases[] = {{8, 4, 16}, {7, 0, 14}, {0, 0, 0}, {-2, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(G711EncodeAlaw(pcm, c.len, out), c.encoded) << c.len;
        EXPECT_EQ(G711EncodeUlaw(pcm, c.len, out), c.encoded) << c.len;
        if (c.len <= 8) {
            EXPECT_EQ(G711DecodeAlaw(pcm, c.len, out), c.decoded) << c.len;
            EXPECT_EQ(G711DecodeUlaw(pcm, c.len, out), c.decoded) << c.len;
        }
    }
    ASSERT_EQ(G711EncodeAlaw(pcm, 4, out), 2);
    EXPECT_EQ(out[0], 0xD5);
    EXPECT_EQ(out[1], 0x55);
}

// The buffer forms move several samples per step: every length (whole steps
// and the tail after them) and every alignment gives what the per-sample
// functions give, and nothing is written past the output.
TEST(G711, BufferFormsEqualThePerSampleFunctionsAtEveryLengthAndAlignment)
{
    std::vector<int16_t> samples(24);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((static_cast<int>(i) * 7919 * 13) % 65536 - 32768);
    struct Law {
        const char* name;
        int (*encode)(const uint8_t*, int, uint8_t*);
        int (*decode)(const uint8_t*, int, uint8_t*);
        uint8_t (*toCode)(int16_t);
        int16_t (*toSample)(uint8_t);
    };
    const Law laws[] = {
        {"A-law", G711EncodeAlaw, G711DecodeAlaw, linearToAlaw, alawToLinear},
        {"mu-law", G711EncodeUlaw, G711DecodeUlaw, linearToUlaw, ulawToLinear},
    };
    for (const Law& law : laws) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int n = 0; n <= 20; ++n) {
                SCOPED_TRACE(testing::Message()
                             << law.name << ", offset " << offset << ", " << n << " samples");
                std::vector<uint8_t> pcm(2 * samples.size() + 8, 0);
                for (int i = 0; i < n; ++i) {
                    pcm[offset + 2 * i] = static_cast<uint8_t>(samples[i]);
                    pcm[offset + 2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
                }
                std::vector<uint8_t> codes(samples.size() + 8, 0xEE);
                ASSERT_EQ(law.encode(pcm.data() + offset, 2 * n, codes.data() + offset), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(codes[offset + i], law.toCode(samples[i])) << "sample " << i;
                EXPECT_EQ(codes[offset + n], 0xEE);

                std::vector<uint8_t> decoded(2 * samples.size() + 8, 0xEE);
                ASSERT_EQ(law.decode(codes.data() + offset, n, decoded.data() + offset), 2 * n);
                for (int i = 0; i < n; ++i) {
                    const auto want = static_cast<uint16_t>(law.toSample(codes[offset + i]));
                    ASSERT_EQ(decoded[offset + 2 * i] | decoded[offset + 2 * i + 1] << 8, want)
                        << "code " << i;
                }
                EXPECT_EQ(decoded[offset + 2 * n], 0xEE);
            }
        }
    }
}
