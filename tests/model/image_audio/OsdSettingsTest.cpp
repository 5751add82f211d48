// OSD settings and colours: a present colour child read into a fresh colour,
// a missing one kept, lists of items emptied when missing and read whatever
// their items' names, values outside any range carried unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/image_audio/OsdSettings.h"
#include "tests/model/image_audio/ImageAudioCases.h"
#include "tests/support/ModelTestUtil.h"

namespace {

using iatest::ReadCase;
using iatest::readCase;

// The setup functions here fill an object before a text is read into it, so the written result
// shows which old values survived. A missing colour child keeps the colour, whereas a missing list
// empties the items and a missing attribute goes back to its default. The case tables check these
// rules, and the later tests check nested lists, numbers outside the usual colour range and the
// refusal of a foreign class. Both colours get the same red, so losing either one shows in the
// output.
void redFontColour(OSDGlobalParam& param)
{
    RGBColor red;
    red.setR(255);
    param.setOSDFontColor(red);
    param.setOSDFontInverseColor(red);
}

// Two default items are enough: an emptied list then differs from a kept one, and a list of one
// item read from text differs from both.
void twoItems(VideoOSDInfo& info)
{
    info.setOSDInfoList(std::vector<OSDInfo>(2));
}

// The two colour children are handled independently of each other. When only OSDFontColor is
// present, its R changes from 255 to 10 while the inverse colour stays at R 255.
TEST(OSDGlobalParamXml, ColourChildrenAreReadIntoFreshColoursOrKept)
{
    // The last case depends on the child's tag: RGBColor is the name of the class, not of either
    // member, so it is passed over and both colours stay red. The attributes behave differently
    // from the children, as a missing TimeFormatID is written as 0.
    const ReadCase cases[] = {
        {"missing colour children keep both colours", &readCase<OSDGlobalParam, redFontColour>,
         "<P TimeFormatID=\"3\" />", "", true,
         "<P TimeFormatID=\"3\" OSDFontAlpha=\"0\" InverseFlag=\"false\" ChannelId=\"0\">"
         "<OSDFontColor R=\"255\" G=\"0\" B=\"0\" /><OSDFontInverseColor R=\"255\" G=\"0\" B=\"0\" /></P>"},
        {"a colour child without G reads G 0, whatever it held", &readCase<OSDGlobalParam, redFontColour>,
         "<P><OSDFontColor R=\"10\" B=\"30\" /></P>", "", true,
         "<P TimeFormatID=\"0\" OSDFontAlpha=\"0\" InverseFlag=\"false\" ChannelId=\"0\">"
         "<OSDFontColor R=\"10\" G=\"0\" B=\"30\" /><OSDFontInverseColor R=\"255\" G=\"0\" B=\"0\" /></P>"},
        {"an \"RGBColor\" child is not one of the colours", &readCase<OSDGlobalParam, redFontColour>,
         "<P><RGBColor R=\"1\" G=\"1\" B=\"1\" /></P>", "", true,
         "<P TimeFormatID=\"0\" OSDFontAlpha=\"0\" InverseFlag=\"false\" ChannelId=\"0\">"
         "<OSDFontColor R=\"255\" G=\"0\" B=\"0\" /><OSDFontInverseColor R=\"255\" G=\"0\" B=\"0\" /></P>"},
    };
    iatest::expectCases(cases);
}

TEST(VideoOSDInfoXml, ItemListIsEmptiedWhenMissingAndReadByPosition)
{
    // In the second case one item named Item replaces the two old ones and is written back as
    // OSDInfo. The boolean is read from TRUE and written as true, and the escaped ampersand is
    // decoded on reading and escaped again on writing. In the third case the camera named Cam is
    // accepted in the same way and keeps its id 5.
    const ReadCase cases[] = {
        {"a missing \"OSDInfoList\" empties the items, without a message", &readCase<VideoOSDInfo, twoItems>,
         "<V CameraId=\"2\" />", "", true, "<V CameraId=\"2\"><OSDInfoList /></V>"},
        {"items of any name", &readCase<VideoOSDInfo, twoItems>,
         "<V><OSDInfoList><Item Info=\"a&amp;b\" EnableFlag=\"TRUE\" /></OSDInfoList></V>", "", true,
         "<V CameraId=\"0\"><OSDInfoList><OSDInfo AreaID=\"0\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"true\" "
         "ShowMode=\"0\" Info=\"a&amp;b\" /></OSDInfoList></V>"},
        {"cameras of a device of any name", &readCase<DeviceOSDInfo>,
         "<D><VideoOSDInfoList><Cam CameraId=\"5\" /></VideoOSDInfoList></D>", "", true,
         "<D PositionOSDType=\"0\"><OSDPrintTime OSDType=\"0\" Time=\"0\" /><VideoOSDInfoList>"
         "<VideoOSDInfo CameraId=\"5\"><OSDInfoList /></VideoOSDInfo></VideoOSDInfoList></D>"},
    };
    iatest::expectCases(cases);
}

// Sets only the area id, so in the nested text below that number alone tells one item from
// another.
OSDInfo item(int area)
{
    OSDInfo info;
    info.setAreaID(area);
    return info;
}

TEST(DeviceOSDInfoXml, CamerasAndTheirItemsNestThreeLevelsAndReadBackInOrder)
{
    VideoOSDInfo first;
    first.setCameraId(1);
    // The area ids run on from 1 to 4 across both cameras, so an item that changes its place or
    // lands under the wrong camera gives a different text.
    first.setOSDInfoList({item(1), item(2), item(3)});
    VideoOSDInfo second;
    second.setCameraId(2);
    second.setOSDInfoList({item(4)});
    DeviceOSDInfo device;
    device.setVideoOSDInfoList({first, second});
    const std::string text = modeltest::write<DeviceOSDInfoXml>(device, "DeviceOSDInfo");
    // The layout is part of what is checked here: one tab per level, which puts a camera at two
    // tabs and its items at four. The other tests of nested lists remove the layout with oneLine
    // or compare it in a smaller case.
    EXPECT_EQ(
        "<DeviceOSDInfo PositionOSDType=\"0\">\n"
        "\t<OSDPrintTime OSDType=\"0\" Time=\"0\" />\n"
        "\t<VideoOSDInfoList>\n"
        "\t\t<VideoOSDInfo CameraId=\"1\">\n"
        "\t\t\t<OSDInfoList>\n"
        "\t\t\t\t<OSDInfo AreaID=\"1\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"false\" ShowMode=\"0\" "
        "Info=\"\" />\n"
        "\t\t\t\t<OSDInfo AreaID=\"2\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"false\" ShowMode=\"0\" "
        "Info=\"\" />\n"
        "\t\t\t\t<OSDInfo AreaID=\"3\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"false\" ShowMode=\"0\" "
        "Info=\"\" />\n"
        "\t\t\t</OSDInfoList>\n"
        "\t\t</VideoOSDInfo>\n"
        "\t\t<VideoOSDInfo CameraId=\"2\">\n"
        "\t\t\t<OSDInfoList>\n"
        "\t\t\t\t<OSDInfo AreaID=\"4\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"false\" ShowMode=\"0\" "
        "Info=\"\" />\n"
        "\t\t\t</OSDInfoList>\n"
        "\t\t</VideoOSDInfo>\n"
        "\t</VideoOSDInfoList>\n"
        "</DeviceOSDInfo>\n",
        text);
    DeviceOSDInfo back;
    modeltest::read<DeviceOSDInfoXml>(text, back);
    // These two checks must be fatal, because the lines below index into the camera list and into
    // the first camera's items.
    ASSERT_EQ(2u, back.getVideoOSDInfoList().size());
    ASSERT_EQ(3u, back.getVideoOSDInfoList()[0].getOSDInfoList().size());
    // The last item of the first camera and the only item of the second stand for the order: the
    // ids 3 and 4 fit only if the items were shared out as written.
    EXPECT_EQ(3, back.getVideoOSDInfoList()[0].getOSDInfoList()[2].getAreaID());
    EXPECT_EQ(4, back.getVideoOSDInfoList()[1].getOSDInfoList()[0].getAreaID());
}

TEST(VideoOSDFontXml, ColourValuesOutsideAnyRangeTravelUnchanged)
{
    VideoOSDFont font;
    // The font has two groups of four colour values. Setting red and alpha in the first but blue
    // and alpha in the second makes a mix-up between the groups visible in the text.
    font.setRed(-1);
    font.setAlpha(1000);
    font.setBlue1(-1);
    font.setAlpha1(1000);
    const std::string text = modeltest::write<VideoOSDFontXml>(font, "VideoOSDFont");
    // Neither -1 nor 1000 is limited to 0 to 255, and the values that were not set are still
    // written, as 0.
    EXPECT_EQ(
        "<VideoOSDFont CameraID=\"0\" StreamID=\"0\" FontID=\"0\" Red=\"-1\" Green=\"0\" Blue=\"0\" "
        "Alpha=\"1000\" Red1=\"0\" Green1=\"0\" Blue1=\"-1\" Alpha1=\"1000\" InverseFlag=\"false\" />\n",
        text);
    VideoOSDFont back;
    modeltest::read<VideoOSDFontXml>(text, back);
    EXPECT_EQ(-1, back.getRed());
    EXPECT_EQ(1000, back.getAlpha1());

    // The camera items' form refuses the font of a camera, whose id is next to it.
    VideoOSDInfoXml infoXml;
    // Through the interface a VideoOSDFont can be offered to the form for VideoOSDInfo, which has
    // to answer false and leave the node without attributes.
    IDomainXml& entry = infoXml;
    modeltest::Node node = modeltest::make("VideoOSDInfo");
    EXPECT_FALSE(entry.createDomainXmlNode(font, node));
    EXPECT_EQ("<VideoOSDInfo />\n", modeltest::print(node));
}

}  // namespace
