// Audio wave formats: 16-bit fields cut to their low bits, lenient reads and
// the type check between the two classes of the same shape.

#include <gtest/gtest.h>

#include "model/image_audio/AudioFormats.h"
#include "tests/model/device/ModelTestUtil.h"

namespace {

TEST(AudioInfoXml, SixteenBitFieldsKeepTheirLowBits)
{
    AudioInfo info;
    modeltest::read<AudioInfoXml>("<AudioInfo FormatTag=\"65537\" Channels=\"2\" SamplesPerSec=\"8000\" />", info);
    EXPECT_EQ(1, info.getFormatTag());
    EXPECT_EQ(2, info.getChannels());
    EXPECT_EQ(8000, info.getSamplesPerSec());
    EXPECT_EQ("<AudioInfo FormatTag=\"1\" Channels=\"2\" SamplesPerSec=\"8000\" AvgBytesPerSec=\"0\" BlockAlign=\"0\" "
              "BitsPerSample=\"0\" CBSize=\"0\" EncodeType=\"0\" />\n",
              modeltest::write<AudioInfoXml>(info, "AudioInfo"));
    info.setCBSize(65535);
    modeltest::read<AudioInfoXml>(modeltest::write<AudioInfoXml>(info, "AudioInfo"), info);
    EXPECT_EQ(65535, info.getCBSize());
}

TEST(AudioInfoXml, MissingAttributesResetAndOtherClassIsRefused)
{
    AudioInfo info;
    info.setEncodeType(4);
    info.setBlockAlign(2);
    modeltest::read<AudioInfoXml>("<AudioInfo />", info);
    EXPECT_EQ(0, info.getEncodeType());
    EXPECT_EQ(0, info.getBlockAlign());

    AudioEncodeQuality quality;
    modeltest::Node node = modeltest::make("AudioInfo");
    IDomainXml&& mapping = AudioInfoXml();
    EXPECT_FALSE(mapping.createDomainXmlNode(quality, node));
    EXPECT_EQ("<AudioInfo />\n", modeltest::print(node));
    EXPECT_EQ(33, quality.getTypeId());
}

}  // namespace
