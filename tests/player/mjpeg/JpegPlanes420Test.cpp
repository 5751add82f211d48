/*
 * Converts decoded frames of several chroma formats to 4:2:0 and checks each chroma sample against
 * a mean worked out here. A frame goes through encodeFrame, decode and Planes420::assign;
 * expectedChroma then reads the same JpegFrameOutput that assign was given, so differences between
 * JPEG decoders play no part. The second test gives assign frames it has to refuse.
 */
#include "player/mjpeg/JpegPlanes420.h"

#include <gtest/gtest.h>

#include "tests/player/mjpeg/JpegTestSupport.h"

using namespace vidplay::mjpeg;

namespace {

// Chroma sample (x, y) of the 4:2:0 picture, from the decoder's own planes
// of the frame's format: the mean of the samples it covers.
int expectedChroma(const JpegFrameOutput& f, const uint8_t* plane, int x, int y)
{
    auto at = [&](int cx, int cy) { return plane[static_cast<size_t>(cy) * f.chromaStride + cx]; };
    switch (f.chromaFormat) {
    case kChroma422: return (at(x, 2 * y) + at(x, 2 * y + 1) + 1) >> 1;
    case kChroma440: return (at(2 * x, y) + at(2 * x + 1, y) + 1) >> 1;
    // A 4:1:1 chroma row has a quarter of the luma width, so two neighbouring outputs share a
    // column: x = 4 and x = 5 both read column 2.
    case kChroma411: return (at(x / 2, 2 * y) + at(x / 2, 2 * y + 1) + 1) >> 1;
    case kChroma444:
        return (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) +
                2) >>
               2;
    case kChromaGrey: return 128;
    default: return at(x, y);
    }
}

TEST(JpegPlanes420, EveryFormatBecomesHalfWidthHalfHeightChroma)
{
    struct Case {
        const char* name;
        int lumaH, lumaV;
        bool grey;
        int chromaH = 1, chromaV = 1;
    } cases[] = {{"420", 2, 2, false}, {"422", 2, 1, false}, {"444", 1, 1, false},
                 {"440", 1, 2, false}, {"grey", 1, 1, true}, {"422, chroma 1x2", 2, 2, false, 1, 2},
                 {"411", 4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jpegtest::FrameSpec s;
        // Odd sizes make the chroma round up: 37 x 29 gives 19 x 15. In 4:4:4 the last output, x =
        // 18, averages columns 36 and 37, the second already beyond the picture's edge.
        s.width = 37;
        s.height = 29;
        s.lumaH = c.lumaH;
        s.lumaV = c.lumaV;
        s.chromaH = c.chromaH;
        s.chromaV = c.chromaV;
        s.grey = c.grey;
        std::vector<uint8_t> jpeg = jpegtest::encodeFrame(s);
        jpegtest::Decoder d = jpegtest::makeDecoder(64, 48);
        JpegFrameOutput f;
        ASSERT_EQ(0, jpegtest::decode(d, jpeg, &f));
        Planes420 planes(64, 48);
        ASSERT_TRUE(planes.assign(f));
        // Luma is passed through by pointer, without a copy.
        EXPECT_EQ(f.y, planes.y);
        EXPECT_EQ(37, planes.width);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 19; ++x) {
                ASSERT_EQ(expectedChroma(f, f.u, x, y),
                          planes.u[static_cast<size_t>(y) * planes.chromaStride + x])
                    << x << "," << y;
                ASSERT_EQ(expectedChroma(f, f.v, x, y),
                          planes.v[static_cast<size_t>(y) * planes.chromaStride + x])
                    << x << "," << y;
            }
    }
}

TEST(JpegPlanes420, FramesWithoutPictureOrTooLargeAreRefused)
{
    Planes420 planes(32, 32);
    JpegFrameOutput none;
    EXPECT_FALSE(planes.assign(none));
    uint8_t sample = 0;
    JpegFrameOutput big;
    // One sample backs all three planes, so width 33 has to be refused before any row is read.
    big.y = big.u = big.v = &sample;
    big.chromaFormat = kChroma420;
    big.width = 33;
    big.height = 16;
    EXPECT_FALSE(planes.assign(big));
}

}  // namespace
