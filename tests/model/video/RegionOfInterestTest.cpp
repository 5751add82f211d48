// Region of interest: a present rectangle is read into a fresh one, a missing
// one is kept; region lists are always read, whatever their items' names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/video/RegionOfInterest.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Covers reading and writing of regions of interest, from a single region with its rectangle up to
// the lists held by a stream configuration, a device and a camera. Reads start from filled objects
// so that kept and reset values can be told apart. Nested objects, the rectangle and the camera,
// survive a missing element, while region lists and plain attributes do not.
TEST(ROIInfoParamXml, RectangleReadFreshWhenPresentAndKeptWhenMissing)
{
    AreaParam area;
    area.setTopX(1);
    area.setTopY(2);
    area.setWidth(3);
    area.setHeight(4);
    ROIInfoParam start;
    start.setAreaParam(area);
    start.setEnableFlag(true);
    start.setName("door");
    // The first row has no rectangle and gives back 1, 2, 3, 4. The second names just the width
    // and gives 0, 0, 640, 0, not 1, 2, 640, 4: once the element is present, none of the old
    // rectangle is merged in.
    const struct {
        const char* text;
        int topX, topY, width, height;
    } cases[] = {
        {"<R/>", 1, 2, 3, 4},
        {"<R><AreaParam Width=\"640\"/></R>", 0, 0, 640, 0},
    };
    for (const auto& c : cases) {
        const ROIInfoParam read = readFrom<ROIInfoParamXml>(c.text, start);
        const AreaParam& got = read.getAreaParam();
        EXPECT_EQ(c.topX, got.getTopX()) << c.text;
        EXPECT_EQ(c.topY, got.getTopY()) << c.text;
        EXPECT_EQ(c.width, got.getWidth()) << c.text;
        EXPECT_EQ(c.height, got.getHeight()) << c.text;
        // Neither row carries these attributes, so the true flag and the name "door" are reset
        // even in the row that keeps the rectangle.
        EXPECT_FALSE(read.getEnableFlag()) << c.text;
        EXPECT_EQ("", read.getName()) << c.text;
    }
}

TEST(ROIXml, RegionListsAreAlwaysReadAndTheCameraKeptWhenMissing)
{
    ROIConfigure configure;
    configure.setROIInfoParamList(std::vector<ROIInfoParam>(2));
    EXPECT_TRUE(readFrom<ROIConfigureXml>("<C StreamID=\"1\"/>", configure).getROIInfoParamList().empty());
    // Two children named neither ROIInfoParam nor alike still make two regions, in the order of
    // the text, so index 0 is the one with IndexID 5.
    const ROIConfigure other =
        readFrom<ROIConfigureXml>("<C><ROIInfoParamList><Region IndexID=\"5\"/><X/></ROIInfoParamList></C>");
    ASSERT_EQ(2u, other.getROIInfoParamList().size());
    EXPECT_EQ(5, other.getROIInfoParamList()[0].getIndexID());

    CameraInfo camera;
    camera.setDeviceId("dev");
    camera.setCameraId(3);
    DeviceROIInfoParam device;
    device.setCameraInfo(camera);
    device.setROIInfoParamList(std::vector<ROIInfoParam>(1));
    // One empty element shows both rules at once: the nested camera keeps "dev" and 3, while the
    // region list loses its single entry.
    const DeviceROIInfoParam read = readFrom<DeviceROIInfoParamXml>("<D/>", device);
    EXPECT_EQ("dev", read.getCameraInfo().getDeviceId());
    EXPECT_EQ(3, read.getCameraInfo().getCameraId());
    EXPECT_TRUE(read.getROIInfoParamList().empty());
}

TEST(ROIXml, WrittenForms)
{
    // Flags are written as the words true and false, and the level list appears as an empty
    // element even when it has no entries.
    EXPECT_EQ(
        "<ROIAbility Support=\"false\" MaxNum=\"0\" MaxScale=\"0\" MaxLevel=\"0\">\n"
        "\t<ROILevelQPList />\n"
        "</ROIAbility>\n",
        written<ROIAbilityXml>("ROIAbility", ROIAbility()));
    CameraROIInfoParam camera;
    camera.setChannelID(2);
    // Two untouched regions are enough to fix the form of repeated entries. The rectangle is
    // written inside each of them although its numbers are zero.
    camera.setROIInfoParamList(std::vector<ROIInfoParam>(2));
    EXPECT_EQ(
        "<CameraROIInfoParam ChannelID=\"2\">\n"
        "\t<ROIInfoParamList>\n"
        "\t\t<ROIInfoParam Name=\"\" StreamID=\"0\" IndexID=\"0\" EnableFlag=\"false\" ROILevel=\"0\">\n"
        "\t\t\t<AreaParam TopX=\"0\" TopY=\"0\" Width=\"0\" Height=\"0\" />\n"
        "\t\t</ROIInfoParam>\n"
        "\t\t<ROIInfoParam Name=\"\" StreamID=\"0\" IndexID=\"0\" EnableFlag=\"false\" ROILevel=\"0\">\n"
        "\t\t\t<AreaParam TopX=\"0\" TopY=\"0\" Width=\"0\" Height=\"0\" />\n"
        "\t\t</ROIInfoParam>\n"
        "\t</ROIInfoParamList>\n"
        "</CameraROIInfoParam>\n",
        written<CameraROIInfoParamXml>("CameraROIInfoParam", camera));
}

}  // namespace
