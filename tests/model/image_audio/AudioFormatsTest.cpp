// Audio wave formats: 16-bit fields cut to their low bits, lenient reads and
// the type check between the two classes of the same shape.

#include <gtest/gtest.h>

#include "model/image_audio/AudioFormats.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// 65537 is 65536 + 1, so cutting it to 16 bits leaves 1, and the 1 is also what is written back.
TEST(AudioInfoXml, SixteenBitFieldsKeepTheirLowBits)
{
    AudioInfo info;
    modeltest::read<AudioInfoXml>("<AudioInfo FormatTag=\"65537\" Channels=\"2\" SamplesPerSec=\"8000\" />",
                                  info);
    EXPECT_EQ(1, info.getFormatTag());
    EXPECT_EQ(2, info.getChannels());
    EXPECT_EQ(8000, info.getSamplesPerSec());
    EXPECT_EQ(
        "<AudioInfo FormatTag=\"1\" Channels=\"2\" SamplesPerSec=\"8000\" AvgBytesPerSec=\"0\" "
        "BlockAlign=\"0\" "
        "BitsPerSample=\"0\" CBSize=\"0\" EncodeType=\"0\" />\n",
        modeltest::write<AudioInfoXml>(info, "AudioInfo"));
    // The largest 16-bit value has to survive writing and reading unchanged; a signed 16-bit field
    // would turn it into -1.
    info.setCBSize(65535);
    modeltest::read<AudioInfoXml>(modeltest::write<AudioInfoXml>(info, "AudioInfo"), info);
    EXPECT_EQ(65535, info.getCBSize());
}

// Missing attributes set their fields back to 0, so the presets 4 and 2 must not survive. The
// second half hands the mapping an object of another class: it answers false and leaves the
// element without attributes.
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
    // Binding the temporary to a reference keeps it alive to the end of the test, and the call
    // goes through the base interface, which accepts any domain object and so needs the type
    // check.
    IDomainXml&& mapping = AudioInfoXml();
    EXPECT_FALSE(mapping.createDomainXmlNode(quality, node));
    EXPECT_EQ("<AudioInfo />\n", modeltest::print(node));
    EXPECT_EQ(33, quality.getTypeId());
}

}  // namespace

namespace {

// The volume bounds differ from the other attributes: when missing they keep their value, so 100
// stays, while the missing name is reset to empty.
TEST(AudioInTypeXml, MissingVolumeBoundsKeepTheirValues)
{
    AudioInType in;
    in.setAudioInTypeName("mic");
    in.setAudioInVolMin(0);
    in.setAudioInVolMax(100);
    modeltest::read<AudioInTypeXml>("<AudioInType AudioInTypeId=\"3\" />", in);
    EXPECT_EQ(3, in.getAudioInTypeId());
    EXPECT_EQ("", in.getAudioInTypeName());
    EXPECT_EQ(100, in.getAudioInVolMax());
    EXPECT_EQ(0, in.getAudioInVolMin());

    AudioOutType out;
    out.setAudioOutVolMax(50);
    // A bound that is present but not a number is not treated as missing: "abc" reads as 0 and
    // overwrites the 50.
    modeltest::read<AudioOutTypeXml>("<AudioOutType AudioOutVolMax=\"abc\" />", out);
    EXPECT_EQ(0, out.getAudioOutVolMax());
    EXPECT_EQ(
        "<AudioOutType AudioOutTypeId=\"0\" AudioOutTypeName=\"\" AudioOutVolMax=\"0\" AudioOutVolMin=\"0\" "
        "/>\n",
        modeltest::write<AudioOutTypeXml>(out, "AudioOutType"));
}

// Every child becomes an element of the list, the one without attributes and the one named Other
// included, so three children give three elements. This is looser than the id lists of the audio
// ability, which skip both kinds.
TEST(AudioDecodeTypeXml, ListReadTakesChildrenOfAnyName)
{
    DomainVectorContainer<AudioDecodeType> list;
    modeltest::read<AudioDecodeTypeXml>(
        "<AudioDecodeTypeList><AudioDecodeType AudioDecodeTypeId=\"1\" /><AudioDecodeType />"
        "<Other AudioDecodeTypeName=\"g711\" /></AudioDecodeTypeList>",
        list);
    ASSERT_EQ(3u, list.elements.size());
    EXPECT_EQ(1, list.elements[0].getAudioDecodeTypeId());
    EXPECT_EQ("g711", list.elements[2].getAudioDecodeTypeName());

    AudioEncodeTypeParam param;
    param.setDescription("aac");
    EXPECT_EQ("<AudioEncodeTypeParam Id=\"0\" Type=\"0\" Mode=\"0\" Description=\"aac\" />\n",
              modeltest::write<AudioEncodeTypeParamXml>(param, "AudioEncodeTypeParam"));
    EXPECT_EQ(1853, AudioDecodeTypeParam().getTypeId());
}

}  // namespace
