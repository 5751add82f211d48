// Encoder and resolution abilities: the attribute order of an encoder, its
// comma-joined levels, the two names of the item list and texts carried
// unsplit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/video/EncoderAbilities.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Checks how encoder, resolution and stream encoding abilities turn into XML and back. The written
// helper's result is compared as one whole string, so attribute order, tabs and line ends are part
// of what is pinned. Where readFrom gets a second argument, that object is filled beforehand,
// which lets a test tell a field that reading resets from one that it leaves alone. The tests
// share no objects, so their order does not matter.
TEST(VideoEncoderAbilityConfigXml, EncoderWritesItsTotalAbilityAfterItsType)
{
    VideoEncoderAbilityParam encoder;
    encoder.setEncodeLevelList({0, 1});
    VideoEncoderAbilityConfig config;
    config.setVideoEncoderAbilityParamList({encoder});
    EXPECT_EQ(
        "<VideoEncoderAbilityConfig Version=\"0\" ResetFlag=\"false\">\n"
        "\t<VideoEncoderAbilityParamList>\n"
        "\t\t<VideoEncoderAbilityParam EncoderType=\"0\" VideoEncodeTotleAbility=\"0\" EncoderName=\"\" "
        "EncodeLevelList=\"0,1\">\n"
        "\t\t\t<VideoEncoderParamItemList />\n"
        "\t\t</VideoEncoderAbilityParam>\n"
        "\t</VideoEncoderAbilityParamList>\n"
        "</VideoEncoderAbilityConfig>\n",
        written<VideoEncoderAbilityConfigXml>("VideoEncoderAbilityConfig", config));
    // The flag is true going in, so the false read back proves that a missing attribute resets it.
    config.setResetFlag(true);
    EXPECT_FALSE(
        readFrom<VideoEncoderAbilityConfigXml>("<VideoEncoderAbilityConfig/>", config).getResetFlag());
}

TEST(VideoEncoderAbilityParamXml, LevelsAndItemsReadByTheirOwnNames)
{
    // An empty piece or text that is no number reads as 0, and a trailing comma adds a further 0,
    // so "1,,x,4," gives 1, 0, 0, 4, 0. Children of the item list count whatever their element
    // name, hence 2 items in the first row. In the second row the outer element lacks the List
    // ending and its content is ignored. An empty level text gives an empty list, not a single 0.
    const struct {
        const char* text;
        std::vector<int> levels;
        std::size_t items;
    } cases[] = {
        {"<P EncodeLevelList=\"1,,x,4,\"><VideoEncoderParamItemList><VideoEncoderParamItem Hight=\"4\"/>"
         "<Other/></VideoEncoderParamItemList></P>",
         {1, 0, 0, 4, 0},
         2},
        {"<P "
         "EncodeLevelList=\"\"><VideoEncoderParamItem><VideoEncoderParamItem/></VideoEncoderParamItem></P>",
         {},
         0},
        {"<P/>", {}, 0},
    };
    for (const auto& c : cases) {
        // One level and three items are set first. No row expects either, so content left over
        // from the start would fail the comparison.
        VideoEncoderAbilityParam start;
        start.setEncodeLevelList({7});
        start.setVideoEncoderParamItemList(std::vector<VideoEncoderParamItem>(3));
        const VideoEncoderAbilityParam read = readFrom<VideoEncoderAbilityParamXml>(c.text, start);
        EXPECT_EQ(c.levels, read.getEncodeLevelList()) << c.text;
        EXPECT_EQ(c.items, read.getVideoEncoderParamItemList().size()) << c.text;
    }
}

TEST(VideoResolutionAbilityConfigXml, MissingSystemListEmptiesItAndResolutionsStillRead)
{
    VideoResolutionAbilityConfig start;
    start.setVideoSystemList(std::vector<VideoSystem>(2));
    const VideoResolutionAbilityConfig read = readFrom<VideoResolutionAbilityConfigXml>(
        "<VideoResolutionAbilityConfig><VideoResolutionAbilityParamList>"
        "<VideoResolutionAbilityParam ResolutionId=\"3\"><VideoResolutionAbilityParamItemList>"
        "<VideoResolutionAbilityParamItem Height=\"576\"/></VideoResolutionAbilityParamItemList>"
        "</VideoResolutionAbilityParam></VideoResolutionAbilityParamList></VideoResolutionAbilityConfig>",
        start);
    EXPECT_TRUE(read.getVideoSystemList().empty());
    // The size is asserted before the index is used, since reading element 0 of an empty vector
    // would be undefined.
    ASSERT_EQ(1u, read.getVideoResolutionAbilityParamList().size());
    const VideoResolutionAbilityParam& param = read.getVideoResolutionAbilityParamList()[0];
    EXPECT_EQ(3, param.getResolutionId());
    ASSERT_EQ(1u, param.getVideoResolutionAbilityParamItemList().size());
    EXPECT_EQ(576, param.getVideoResolutionAbilityParamItemList()[0].getHeight());
}

TEST(StreamEncodeAbilityItemXml, ResolutionTextIsCarriedUnchanged)
{
    StreamEncodeAbilityItem item;
    // The spaces and the empty piece would not survive a split into numbers and a new join, so
    // getting them back shows that the text is handled as one string.
    item.setResolutionId(" 1, 2,,3 ");
    const std::string text = written<StreamEncodeAbilityItemXml>("StreamEncodeAbilityItem", item);
    EXPECT_EQ("<StreamEncodeAbilityItem VideoEncoderType=\"0\" ResolutionId=\" 1, 2,,3 \" />\n", text);
    EXPECT_EQ(" 1, 2,,3 ", readFrom<StreamEncodeAbilityItemXml>(text).getResolutionId());
}

}  // namespace
