// Resolutions, video systems, stream picture descriptions, channel states
// and the display output: written forms, reading rules and round trips.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/video/ResolutionVideoSystem.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Runs registry round trips for the channel state classes and pins the XML rules of video systems,
// channel statistics, display output and resolutions. The table lists the classes and is handed to
// the macro below it, which supplies those round trips; the remaining tests compare exact text or
// read short XML into a prepared object. Missing plain attributes are reset, nested systems and
// frequency lists are kept, and the display device list is emptied.
const domaintest::ClassRow kResolutionVideoSystemRows[] = {VIDEO_CHANNEL_STATE_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(VideoClasses, VideoRoundTrip, kResolutionVideoSystemRows, 8);

TEST(VideoSystemXml, DefaultWritesAnEmptyFrequencyList)
{
    EXPECT_EQ(
        "<VideoSystem VideoSystemId=\"0\" VideoSystemName=\"\">\n\t<VideoFrequencyList />\n</VideoSystem>\n",
        written<VideoSystemXml>("VideoSystem", VideoSystem()));
}

TEST(VideoSystemXml, FrequencyListReadingRules)
{
    VideoSystem start;
    start.setVideoSystemId(9);
    start.setVideoFrequencyList({50, 60});
    // Frequencies are replaced when the list yields values. A missing or an empty list keeps 50,
    // 60, and an entry without its attribute is skipped, so three entries give 25, 30 rather than
    // 25, 0, 30.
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
        // The id started as 9 and no row carries it, so it is reset in the same read that may keep
        // the frequencies.
        EXPECT_EQ(0, system.getVideoSystemId()) << c.text;
    }
}

TEST(VideoXml, NarrowFieldsKeepTheirLowBits)
{
    // 257 is 256 + 1, so keeping the low eight bits leaves 1.
    EXPECT_EQ(1, readFrom<VideoChannelStatisticXml>("<VideoChannelStatistic RecordStatus=\"257\"/>")
                     .getRecordStatus());
    // 65537 is 65536 + 1, so keeping the low sixteen bits leaves 1.
    EXPECT_EQ(1, readFrom<VideoInfoXml>("<VideoInfo Planes=\"65537\"/>").getPlanes());
    VideoChannelStatistic channel;
    // The narrow status has to be written as the digit 1. Streaming a character type without
    // converting it to a number first would put out a raw control character instead.
    channel.setRecordStatus(1);
    EXPECT_EQ(
        "<VideoChannelStatistic CameraId=\"0\" RecordStatus=\"1\" CaptureStatus=\"0\" SignalStatus=\"0\" "
        "HardwareStatus=\"0\" BitRate=\"0\" />\n",
        written<VideoChannelStatisticXml>("VideoChannelStatistic", channel));
}

TEST(CameraVideoSystemXml, MissingChildKeepsTheNestedSystem)
{
    CameraVideoSystem start;
    VideoSystemParam param;
    param.setFrequency(50);
    start.setVideoSystemParam(param);
    // ChannelId is read as 2, so the element was processed, and the frequency 50 can then come
    // from the start object alone.
    CameraVideoSystem back = readFrom<CameraVideoSystemXml>("<CameraVideoSystem ChannelId=\"2\"/>", start);
    EXPECT_EQ(2, back.getChannelId());
    EXPECT_EQ(50, back.getVideoSystemParam().getFrequency());
}

TEST(VideoDisplayConfigureXml, SwitchFlagIsWrittenLastAndAMissingListEmpties)
{
    VideoDisplayConfigure config;
    // The single device serves twice: its entry appears in the written text, and it gives the
    // later read something to clear.
    config.setVideoDisplayDeviceInfoList(std::vector<VideoDisplayDeviceInfo>(1));
    // Spellings such as InterPolation and DigitaltoCVBSFlag belong to the form, because the
    // comparison covers the exact text.
    EXPECT_EQ(
        "<VideoDisplayConfigure SupportFlag=\"false\" ShowIpFlag=\"false\" CaptureId=\"0\" InputMode=\"0\" "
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
    // The two numbers are equal by default, so the order is visible through the attribute names
    // and not through the values.
    EXPECT_EQ("<VideoResolution VideoHeight=\"0\" VideoWidth=\"0\" ResolutionName=\"\" />\n",
              written<VideoResolutionXml>("VideoResolution", VideoResolution()));
}

}  // namespace
