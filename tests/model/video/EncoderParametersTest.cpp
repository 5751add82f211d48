// Video encoding settings: the real frame rate with six decimals and the
// order of the ten attributes.

#include <gtest/gtest.h>

#include "model/video/EncoderParameters.h"
#include "tests/model/device/ModelTestUtil.h"

namespace {

TEST(VideoEncodeQualityXml, FrameRateIsWrittenWithSixDecimals)
{
    VideoEncodeQuality quality;
    quality.setFrameRate(25);
    quality.setCodingFlag(1);
    EXPECT_EQ("<VideoEncodeQuality VideoSystem=\"0\" FrameRate=\"25.000000\" ImageFormatId=\"0\" BitRateType=\"0\" "
              "BitRate=\"0\" Quant=\"0\" IFrameInterval=\"0\" EncodeType=\"0\" Quality=\"0\" CodingFlag=\"1\" />\n",
              modeltest::write<VideoEncodeQualityXml>(quality, "VideoEncodeQuality"));
}

TEST(VideoEncodeQualityXml, FrameRateReadsRealTextAndMissingGivesZero)
{
    VideoEncodeQuality quality;
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality FrameRate=\"12.5\" />", quality);
    EXPECT_DOUBLE_EQ(12.5, quality.getFrameRate());
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality FrameRate=\"abc\" />", quality);
    EXPECT_DOUBLE_EQ(0.0, quality.getFrameRate());
    quality.setFrameRate(30);
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality />", quality);
    EXPECT_DOUBLE_EQ(0.0, quality.getFrameRate());
}

}  // namespace
