// Resolutions, video systems, stream picture descriptions, channel states
// and the display output: written forms, reading rules and round trips.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/domains/AllDomains.h"
#include "model/video/ResolutionVideoSystem.h"
#include "tests/protocol/bodies_xml/BodyXmlTestUtil.h"
#include "tests/protocol/bodies_xml/DomainWalk.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

struct VideoRow {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
};

#define VIDEO_ROW(C) {#C, &C::domainDesc, &dom::ClassOps<C>::create},
const VideoRow kRows[] = {VIDEO_CHANNEL_STATE_CLASSES(VIDEO_ROW)};
#undef VIDEO_ROW

class VideoRoundTrip : public ::testing::TestWithParam<VideoRow> {};

TEST_P(VideoRoundTrip, RegisteredNameCreatesTheClassAndChangedValuesReadBack)
{
    ASSERT_TRUE(registerAllDomains());
    const VideoRow& row = GetParam();
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomain(row.name));
    ASSERT_NE(nullptr, byName);
    std::unique_ptr<BaseDomain> object(row.create());
    EXPECT_EQ(object->getTypeId(), byName->getTypeId());
    walk::fill(row.desc(), *object, 8);
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    SafePointer<DomainXmlNode> again = parse(print(node));
    std::string name;
    ASSERT_TRUE(parseDomainXml(again, name, byName.get()));
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *byName, &where)) << where << "\n" << print(node);
}

INSTANTIATE_TEST_SUITE_P(VideoClasses, VideoRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<VideoRow>& info) { return info.param.name; });

TEST(VideoSystemXml, DefaultWritesAnEmptyFrequencyList)
{
    EXPECT_EQ("<VideoSystem VideoSystemId=\"0\" VideoSystemName=\"\">\n\t<VideoFrequencyList />\n</VideoSystem>\n",
              written<VideoSystemXml>("VideoSystem", VideoSystem()));
}

TEST(VideoSystemXml, FrequencyListReadingRules)
{
    VideoSystem start;
    start.setVideoSystemId(9);
    start.setVideoFrequencyList({50, 60});
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"<VideoSystem/>", {50, 60}},
        {"<VideoSystem><VideoFrequencyList/></VideoSystem>", {50, 60}},
        {"<VideoSystem><VideoFrequencyList><VideoFrequency VideoFrequency=\"25\"/><VideoFrequency/>"
         "<VideoFrequency VideoFrequency=\"30\"/></VideoFrequencyList></VideoSystem>",
         {25, 30}},
    };
    for (const auto& c : cases) {
        VideoSystem system = readFrom<VideoSystemXml>(c.text, start);
        EXPECT_EQ(c.expected, system.getVideoFrequencyList()) << c.text;
        EXPECT_EQ(0, system.getVideoSystemId()) << c.text;
    }
}

TEST(VideoXml, NarrowFieldsKeepTheirLowBits)
{
    EXPECT_EQ(1, readFrom<VideoChannelStatisticXml>("<VideoChannelStatistic RecordStatus=\"257\"/>").getRecordStatus());
    EXPECT_EQ(1, readFrom<VideoInfoXml>("<VideoInfo Planes=\"65537\"/>").getPlanes());
    VideoChannelStatistic channel;
    channel.setRecordStatus(1);
    EXPECT_EQ("<VideoChannelStatistic CameraId=\"0\" RecordStatus=\"1\" CaptureStatus=\"0\" SignalStatus=\"0\" "
              "HardwareStatus=\"0\" BitRate=\"0\" />\n",
              written<VideoChannelStatisticXml>("VideoChannelStatistic", channel));
}

TEST(CameraVideoSystemXml, MissingChildKeepsTheNestedSystem)
{
    CameraVideoSystem start;
    VideoSystemParam param;
    param.setFrequency(50);
    start.setVideoSystemParam(param);
    CameraVideoSystem back = readFrom<CameraVideoSystemXml>("<CameraVideoSystem ChannelId=\"2\"/>", start);
    EXPECT_EQ(2, back.getChannelId());
    EXPECT_EQ(50, back.getVideoSystemParam().getFrequency());
}

TEST(VideoDisplayConfigureXml, SwitchFlagIsWrittenLastAndAMissingListEmpties)
{
    VideoDisplayConfigure config;
    config.setVideoDisplayDeviceInfoList(std::vector<VideoDisplayDeviceInfo>(1));
    EXPECT_EQ("<VideoDisplayConfigure SupportFlag=\"false\" ShowIpFlag=\"false\" CaptureId=\"0\" InputMode=\"0\" "
              "InterPolation=\"0\" DisplayVideoSystem=\"0\" HDMISupportFlag=\"false\" DigitaltoCVBSFlag=\"false\" "
              "VideoOutSwitchFlag=\"false\">\n"
              "\t<VideoDisplayDeviceInfoList>\n"
              "\t\t<VideoDisplayDeviceInfo DeviceName=\"\" Description=\"\" />\n"
              "\t</VideoDisplayDeviceInfoList>\n"
              "</VideoDisplayConfigure>\n",
              written<VideoDisplayConfigureXml>("VideoDisplayConfigure", config));
    EXPECT_TRUE(readFrom<VideoDisplayConfigureXml>("<VideoDisplayConfigure/>", config)
                    .getVideoDisplayDeviceInfoList()
                    .empty());
}

TEST(VideoResolutionXml, HeightPrecedesWidth)
{
    EXPECT_EQ("<VideoResolution VideoHeight=\"0\" VideoWidth=\"0\" ResolutionName=\"\" />\n",
              written<VideoResolutionXml>("VideoResolution", VideoResolution()));
}

}  // namespace
