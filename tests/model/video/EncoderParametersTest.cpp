// Video encoding settings: the real frame rate with six decimals and the
// order of the ten attributes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/video/EncoderParameters.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Pins the XML form of video encoding settings, of encoder parameters with their items, and of the
// quality records that nest these settings. The write helper returns the text of an object under a
// chosen element name, while the read helper fills the object passed to it. Several tests read
// into the same object more than once, so its earlier values matter: they show that missing
// attributes and lists are reset, whereas a missing nested quality keeps what it held.
TEST(VideoEncodeQualityXml, FrameRateIsWrittenWithSixDecimals)
{
    VideoEncodeQuality quality;
    quality.setFrameRate(25);
    quality.setCodingFlag(1);
    EXPECT_EQ(
        "<VideoEncodeQuality VideoSystem=\"0\" FrameRate=\"25.000000\" ImageFormatId=\"0\" BitRateType=\"0\" "
        "BitRate=\"0\" Quant=\"0\" IFrameInterval=\"0\" EncodeType=\"0\" Quality=\"0\" CodingFlag=\"1\" />\n",
        modeltest::write<VideoEncodeQualityXml>(quality, "VideoEncodeQuality"));
}

TEST(VideoEncodeQualityXml, FrameRateReadsRealTextAndMissingGivesZero)
{
    VideoEncodeQuality quality;
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality FrameRate=\"12.5\" />", quality);
    EXPECT_DOUBLE_EQ(12.5, quality.getFrameRate());
    // The object still holds 12.5 from the read before, so 0.0 here means that unreadable text
    // overwrites the old value.
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality FrameRate=\"abc\" />", quality);
    EXPECT_DOUBLE_EQ(0.0, quality.getFrameRate());
    // The previous read left 0.0 behind. Without a new nonzero rate the check for the missing
    // attribute would pass even if reading did not touch the field.
    quality.setFrameRate(30);
    modeltest::read<VideoEncodeQualityXml>("<VideoEncodeQuality />", quality);
    EXPECT_DOUBLE_EQ(0.0, quality.getFrameRate());
}

}  // namespace

namespace {

TEST(VideoEncoderParamXml, EncodeLevelsTravelAsOneCommaJoinedAttribute)
{
    VideoEncoderParam param;
    param.setEncodeLevelList({1, 2, 3});
    // With no items set, the list still appears as an empty element. It is named
    // VideoEncoderParamItem here, without the List ending that VideoEncoderAbilityParam uses for
    // its own items.
    EXPECT_EQ(
        "<VideoEncoderParam VideoEncoderType=\"0\" EncodeTypeName=\"\" EncodeLevelList=\"1,2,3\">\n"
        "\t<VideoEncoderParamItem />\n"
        "</VideoEncoderParam>\n",
        modeltest::write<VideoEncoderParamXml>(param, "VideoEncoderParam"));
    EXPECT_EQ(
        "<VideoEncoderParam VideoEncoderType=\"0\" EncodeTypeName=\"\" EncodeLevelList=\"\">\n"
        "\t<VideoEncoderParamItem />\n"
        "</VideoEncoderParam>\n",
        modeltest::write<VideoEncoderParamXml>(VideoEncoderParam(), "VideoEncoderParam"));

    // Pieces are converted one by one: ",5" starts with an empty piece and gives 0, 5, while "4a"
    // keeps its leading digits and gives 4. An empty attribute gives no levels at all.
    struct Case {
        const char* text;
        std::vector<int> levels;
    } const cases[] = {
        {"1,2,3", {1, 2, 3}}, {"1,,x,4,", {1, 0, 0, 4, 0}}, {",5", {0, 5}}, {"4a", {4}}, {"", {}}};
    for (const Case& c : cases) {
        VideoEncoderParam read;
        // The 9 occurs in no expected row, so a level that reading failed to clear or appended to
        // would show up.
        read.setEncodeLevelList({9});
        modeltest::read<VideoEncoderParamXml>(std::string("<P EncodeLevelList=\"") + c.text + "\" />", read);
        EXPECT_EQ(c.levels, read.getEncodeLevelList()) << c.text;
    }
    VideoEncoderParamItem item;
    item.setHight(576);
    param.setVideoEncoderParamItemList({item});
    // At this point param holds the levels 1, 2, 3 and one item. The bare element has neither the
    // attribute nor the item list, and both vectors end up empty.
    modeltest::read<VideoEncoderParamXml>("<P />", param);
    EXPECT_TRUE(param.getEncodeLevelList().empty());
    EXPECT_TRUE(param.getVideoEncoderParamItemList().empty());
}

TEST(VideoEncoderParamItemXml, HeightIsSpelledHight)
{
    VideoEncoderParamItem item;
    // Both spellings are present with different numbers, so 480 and not 576 tells which attribute
    // the reader takes.
    modeltest::read<VideoEncoderParamItemXml>("<I Height=\"576\" Hight=\"480\" BitRateTypeList=\"0,1\" />",
                                              item);
    EXPECT_EQ(480, item.getHight());
    EXPECT_EQ("0,1", item.getBitRateTypeList());
    // The item still holds 480. Height alone counts as a missing Hight, so the field falls to 0
    // instead of keeping the old number.
    modeltest::read<VideoEncoderParamItemXml>("<I Height=\"576\" />", item);
    EXPECT_EQ(0, item.getHight());
}

TEST(EncodeQualityXml, NestedQualitiesAreKeptWhenTheirChildIsMissing)
{
    AudioEncodeQuality audio;
    audio.setSamplesPerSec(8000);
    EncodeQuality quality;
    quality.setAudioEncodeQuality(audio);
    // The XML has a video child but no audio child: the bit rate comes from the text, and the 8000
    // set above stays.
    modeltest::read<EncodeQualityXml>(
        "<EncodeQuality CameraId=\"2\"><VideoEncodeQuality BitRate=\"5\" /></EncodeQuality>", quality);
    EXPECT_EQ(2, quality.getCameraId());
    EXPECT_EQ(5, quality.getVideoEncodeQuality().getBitRate());
    EXPECT_EQ(8000, quality.getAudioEncodeQuality().getSamplesPerSec());

    DeviceVideoEncodeQuality device;
    device.setVideoEncodeQualityList({VideoEncodeQuality()});
    // The attribute spelled CameraId does not reach the CameraID field of this class, which reads
    // 0. EncodeQuality above does take its camera from CameraId, so the two spellings must not be
    // mixed up.
    modeltest::read<DeviceVideoEncodeQualityXml>("<D CameraId=\"4\" />", device);
    EXPECT_EQ(0, device.getCameraID());
    EXPECT_TRUE(device.getVideoEncodeQualityList().empty());
}

}  // namespace
