// User video settings and AV abilities: every child always written in table
// order, nested objects kept when their child is missing (defaults for list
// items), lists emptied, children found by name in any order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/video/AVAbilities.h"
#include "model/video/UserVideo.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::readFrom;
using bodytest::written;

// The names of the child elements of a printed element, in order.
std::vector<std::string> childNames(const std::string& text)
{
    // The names are kept in document order, repeats included, so comparing them with a fixed
    // vector checks which children exist and also their sequence.
    std::vector<std::string> names;
    SafePointer<DomainXmlNode> node = parse(text);
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    for (const auto& child : children) {
        std::string name;
        child->getName(name);
        names.push_back(name);
    }
    return names;
}

TEST(UserVideoParamXml, WritesItsTenChildrenInTableOrder)
{
    const std::string text = written<UserVideoParamXml>("UserVideoParam", UserVideoParam());
    // Position 0 means nothing, not even an XML declaration, comes before this tag. All three
    // attributes are written although each holds its default of zero.
    EXPECT_EQ(0u, text.find("<UserVideoParam CameraId=\"0\" AudioChannelId=\"0\" Version=\"0\">\n")) << text;
    EXPECT_EQ((std::vector<std::string>{"VideoSystemParam", "SnapShotConfig", "VideoDisplayConfigure",
                                        "BlindAbilityConfigure", "MotionDetectionAbilityConfigure",
                                        "VideoCaptureParamList", "StreamConfigureList", "ROIConfigureList",
                                        "SVCStreamParamList", "OSDUserParam"}),
              childNames(text));
    // An empty list still leaves a self-closed element, indented by one tab, instead of vanishing
    // from the text.
    EXPECT_NE(std::string::npos, text.find("\t<StreamConfigureList />\n")) << text;
}

TEST(UserVideoParamXml, MissingObjectKeptMissingListEmptiedAnyOrderFound)
{
    // The start object differs from a default one in its snapshot, its list and its version, so a
    // value that is kept can be told from one that is reset.
    SnapShotConfig snapshot;
    snapshot.setSnapShotStreamId(2);
    UserVideoParam start;
    start.setSnapShotConfig(snapshot);
    start.setStreamConfigureList(std::vector<StreamConfigure>(2));
    start.setVersion(3);
    // The input puts SVCStreamParamList before VideoSystemParam, the reverse of the written order,
    // and names VideoSystemParam twice. The root is called U, so the reader does not depend on the
    // root's name.
    const UserVideoParam read = readFrom<UserVideoParamXml>(
        "<U Version=\"x\"><SVCStreamParamList><S/></SVCStreamParamList>"
        "<VideoSystemParam Frequency=\"50\"/><VideoSystemParam Frequency=\"60\"/></U>",
        start);
    EXPECT_EQ(2, read.getSnapShotConfig().getSnapShotStreamId());
    EXPECT_TRUE(read.getStreamConfigureList().empty());
    // "x" is not a number, so the attribute is read as 0; the 3 of the start object does not
    // survive.
    EXPECT_EQ(0, read.getVersion());
    // Of two children with the same name the first one counts: 50, not 60.
    EXPECT_EQ(50, read.getVideoSystemParam().getFrequency());
    EXPECT_EQ(1u, read.getSVCStreamParamList().size());
    // The reader does not take MaxHighCellNumber for its own attribute, so the 9 is ignored and
    // the cell number stays 0.
    EXPECT_EQ(0, readFrom<MotionDetectionAbilityConfigureXml>("<M MaxHighCellNumber=\"9\"/>")
                     .getMaxHeightCellNumber());
}

TEST(UserVideoConfigXml, ListReadWholeWhateverItsItemsAreNamed)
{
    UserVideoConfig start;
    start.setUserVideoParamList(std::vector<UserVideoParam>(1));
    // The start object holds one item and the input has no list element: a missing list is
    // emptied, unlike a missing nested object, which is kept.
    EXPECT_TRUE(readFrom<UserVideoConfigXml>("<C/>", start).getUserVideoParamList().empty());
    const UserVideoConfig read = readFrom<UserVideoConfigXml>(
        "<C><UserVideoParamList><UserVideoParam CameraId=\"1\"/><Other "
        "CameraId=\"2\"/></UserVideoParamList></C>");
    ASSERT_EQ(2u, read.getUserVideoParamList().size());
    // Index 1 is the element named Other. Its camera 2 shows that items are taken by position and
    // their names are not compared.
    EXPECT_EQ(2, read.getUserVideoParamList()[1].getCameraId());
}

TEST(AVAbilityConfigXml, ItemsReadInOrderWithDefaultsWhereChildrenAreMissing)
{
    const AVAbilityConfig read = readFrom<AVAbilityConfigXml>(
        "<A><AVAbilityList><AVAbility CameraId=\"1\"/><AVAbility Version=\"2\" ResetFlag=\"true\" "
        "CameraId=\"2\"/>"
        "<AVAbility CameraId=\"3\"/></AVAbilityList></A>");
    ASSERT_EQ(3u, read.getAVAbilityList().size());
    const AVAbility& second = read.getAVAbilityList()[1];
    EXPECT_EQ(2, second.getCameraId());
    EXPECT_TRUE(second.getResetFlag());
    // The list items start from defaults, with no earlier object to keep values from, so the
    // nested objects and lists that the second item lacks come out unsupported and empty.
    EXPECT_FALSE(second.getVideoOutAbility().getSupportVideoOut());
    EXPECT_FALSE(second.getROIAbility().getSupport());
    EXPECT_TRUE(second.getAudioEncodeTypeParamList().empty());
    EXPECT_TRUE(second.getSVCStreamAbilityList().empty());
    // The third item follows one with more attributes; its own CameraId shows that the order of
    // the items is kept.
    EXPECT_EQ(3, read.getAVAbilityList()[2].getCameraId());
    AVAbilityConfig start;
    start.setAVAbilityList(std::vector<AVAbility>(1));
    EXPECT_TRUE(readFrom<AVAbilityConfigXml>("<A/>", start).getAVAbilityList().empty());
}

TEST(AVAbilityXml, WritesItsEightChildrenAfterItsAttributes)
{
    const std::string text = written<AVAbilityXml>("AVAbility", AVAbility());
    EXPECT_EQ(0u, text.find("<AVAbility Version=\"0\" ResetFlag=\"false\" CameraId=\"0\">\n")) << text;
    // UserVideoParam, itself an element with ten children, counts as one name here because only
    // direct children are collected.
    EXPECT_EQ(
        (std::vector<std::string>{"AudioEncodeTypeParamList", "AudioDecodeTypeParamList", "VideoOutAbility",
                                  "SourceResolutionAbilityList", "StreamEncodeAbilityList", "ROIAbility",
                                  "SVCStreamAbilityList", "UserVideoParam"}),
        childNames(text));
}

TEST(AVAbilityXml, NestedObjectsKeptAndFlagsReadAlone)
{
    // The width of 704 is set in the start object only, so finding it after the read proves that
    // the missing VideoResolution was left alone.
    VideoResolution resolution;
    resolution.setVideoWidth(704);
    SourceResolution start;
    start.setCameraId(4);
    start.setVideoResolution(resolution);
    const SourceResolution read =
        readFrom<SourceResolutionXml>("<S><VideoSystem VideoSystemId=\"1\"/></S>", start);
    EXPECT_EQ(704, read.getVideoResolution().getVideoWidth());
    // Attributes follow another rule than nested objects: CameraId was 4, is missing from the
    // input and falls back to 0.
    EXPECT_EQ(0, read.getCameraId());
    EXPECT_EQ(1, read.getVideoSystem().getVideoSystemId());
    VideoOutAbility out;
    out.setVideoOutConfigurable(true);
    out = readFrom<VideoOutAbilityXml>("<V SupportVideoOut=\"true\"/>", out);
    EXPECT_TRUE(out.getSupportVideoOut());
    // This flag was true before the read and is absent from the input, so it turns false;
    // SupportVideoOut being true has no effect on it.
    EXPECT_FALSE(out.getVideoOutConfigurable());
}

TEST(AVAbilityRegistry, NestedOnlyClassesAreMadeByNoName)
{
    // Registration comes first, so that a null result below means the name is not registered, not
    // that the registry is still unfilled.
    ASSERT_TRUE(registerModelDomains());
    for (const char* name : {"AVAbility", "VideoAbilityParam", "UserVideoParam", "VideoCaptureParam",
                             "SVCStreamAbility", "AVAbilityList", "SVCStreamAbilityList"}) {
        // The unique_ptr owns whatever is returned, so an object made against expectation is freed
        // when the check fails.
        EXPECT_EQ(nullptr, std::unique_ptr<BaseDomain>(DomainFactory::createDomainByName(name))) << name;
    }
}

}  // namespace
