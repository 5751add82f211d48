// The PTZ control paths of a device: written and read only inside the
// device's hardware record, never made by name.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/ptz/PtzChannels.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Covers classes that have an XML mapping but no place in the registry, so the mapping classes are
// used directly. One table of class rows drives both the parameterised golden round trip and the
// check that the factories refuse these classes. The remaining tests pin the type ids, the written
// text with its attribute order and nesting, and what a read does with missing, repeated or
// foreign input. Reads often start from a filled object, which makes any value that survives
// visible.
const domaintest::ClassRow kChannelRows[] = {PTZ_CHANNEL_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

// Empty on purpose: it only gives TEST_P a fixture type whose parameter is a ClassRow.
class PtzChannelNestedOnlyRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(PtzChannelNestedOnlyRoundTrip, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 4);
}

// Makes one test instance per table row and names it through rowName, so a failure points at the
// class concerned.
INSTANTIATE_TEST_SUITE_P(PtzChannelNestedOnly, PtzChannelNestedOnlyRoundTrip,
                         ::testing::ValuesIn(kChannelRows), domaintest::rowName);

TEST(PtzChannelRegistry, NoNameNoListAndNoMappingIsMadeForThem)
{
    ASSERT_TRUE(registerModelDomains());
    for (const domaintest::ClassRow& row : kChannelRows) {
        SCOPED_TRACE(row.name);
        // The factories cannot make these classes, so the row's own create function supplies the
        // object. It is needed for its type id and for the reverse lookup from object to name.
        std::unique_ptr<BaseDomain> object(row.create());
        EXPECT_EQ(nullptr, DomainFactory::createDomainByName(row.name));
        EXPECT_EQ(nullptr, DomainFactory::createDomainByName(std::string(row.name) + "List"));
        EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(object->getTypeId()));
        std::string name;
        // The reverse direction must fail too: an object that exists still has no registered name.
        EXPECT_FALSE(DomainFactory::domainNameOf(*object, name));
        EXPECT_FALSE(DomainFactory::isClassRegistered(object->getTypeId()));
    }
}

// The ids are fixed numbers that other code can look up, so a change to one must be deliberate.
// The two fisheye classes lie outside the run from 1804 to 1809.
TEST(PtzChannelIds, EachClassCarriesItsOwnTypeId)
{
    EXPECT_EQ(1804, InternalPTZParam().getTypeId());
    EXPECT_EQ(1805, VirtualPTZParam().getTypeId());
    EXPECT_EQ(1806, VirtualPTZParamItem().getTypeId());
    EXPECT_EQ(1807, PTZControlDeviceItem().getTypeId());
    EXPECT_EQ(1808, PTZControlDeviceParam().getTypeId());
    EXPECT_EQ(1809, PTZControlDeviceParamItem().getTypeId());
    EXPECT_EQ(4511, FisheyePTZParamItem().getTypeId());
    EXPECT_EQ(4512, FisheyePTZParam().getTypeId());
}

TEST(PtzChannelXml, ParameterObjectsWriteFlagsThenTheirContainer)
{
    PTZParam port;
    port.setComId(2);
    InternalPTZParam internal;
    internal.setInternalFlag(true);
    internal.setCtrlType(7);
    // One port with ComId 2 and one default port show that list items keep their order and that a
    // default item is still written in full.
    internal.setPTZParamList({port, PTZParam()});
    // The text is produced while the table is built, because each row uses a different mapping
    // class. The element name comes from the caller: the InternalPTZParam object is written as
    // PTZParam, the same name its list items carry. An empty list still writes its container
    // element.
    struct Case {
        std::string text;
        std::string expected;
    } const cases[] = {
        {written<FisheyePTZParamXml>("FisheyePTZ", FisheyePTZParam()),
         "<FisheyePTZ InternalFlag=\"false\" ThreeDimensionalPositioningFlag=\"false\" "
         "OSDSupportFlag=\"false\">\n"
         "\t<FisheyePTZParamList />\n"
         "</FisheyePTZ>\n"},
        {written<InternalPTZParamXml>("PTZParam", internal),
         "<PTZParam InternalFlag=\"true\" ThreeDimensionalPositioningFlag=\"false\" OSDSupportFlag=\"false\" "
         "CtrlType=\"7\">\n"
         "\t<PTZParamList>\n"
         "\t\t<PTZParam PTZEnableFlag=\"false\" ChannelId=\"0\" PTZDeviceId=\"0\" PTZProtocol=\"0\" "
         "ComId=\"2\" "
         "BaudRate=\"0\" DataBits=\"0\" StopBits=\"0\" Parity=\"0\" />\n"
         "\t\t<PTZParam PTZEnableFlag=\"false\" ChannelId=\"0\" PTZDeviceId=\"0\" PTZProtocol=\"0\" "
         "ComId=\"0\" "
         "BaudRate=\"0\" DataBits=\"0\" StopBits=\"0\" Parity=\"0\" />\n"
         "\t</PTZParamList>\n"
         "</PTZParam>\n"},
        {written<VirtualPTZParamXml>("VirtualPTZ", VirtualPTZParam()),
         "<VirtualPTZ InternalFlag=\"false\" ThreeDimensionalPositioningFlag=\"false\" "
         "OSDSupportFlag=\"false\" "
         "VirtualPTZType=\"0\">\n"
         "\t<VirtualPTZParamList />\n"
         "</VirtualPTZ>\n"},
        {written<PTZControlDeviceItemXml>("PTZControlDeviceItem", PTZControlDeviceItem()),
         "<PTZControlDeviceItem ID=\"0\" DevicePath=\"\" DeviceAddr=\"0\" Speedkbps=\"0\" MaxSpeed=\"0\" "
         "HmotoRangeAngle=\"0\" VmotoRangeAngle=\"0\" InternalFlag=\"false\" />\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.text);

    // "true" and "TRUE" are both accepted, but "1" is not, so the OSD flag reads false. The empty
    // container gives an empty list.
    FisheyePTZParam fisheye = readFrom<FisheyePTZParamXml>(
        "<FisheyePTZ InternalFlag=\"true\" ThreeDimensionalPositioningFlag=\"TRUE\" OSDSupportFlag=\"1\">"
        "<FisheyePTZParamList/></FisheyePTZ>");
    EXPECT_TRUE(fisheye.getInternalFlag());
    EXPECT_TRUE(fisheye.getThreeDimensionalPositioningFlag());
    EXPECT_FALSE(fisheye.getOSDSupportFlag());
    EXPECT_TRUE(fisheye.getFisheyePTZParamList().empty());
}

TEST(PtzChannelXml, MissingAttributesAndContainersResetWhatTheObjectHeld)
{
    // The object is filled first because an empty one could not show the difference between
    // resetting a field and leaving it alone.
    VirtualPTZParam full;
    full.setVirtualPTZType(3);
    full.setOSDSupportFlag(true);
    full.setVirtualPTZParamList(std::vector<VirtualPTZParamItem>(2));
    // The XML has neither the other attributes nor the list element, so the type goes from 3 to 0,
    // the OSD flag to false and the two items disappear.
    VirtualPTZParam back = readFrom<VirtualPTZParamXml>("<VirtualPTZ InternalFlag=\"true\"/>", full);
    EXPECT_TRUE(back.getInternalFlag());
    EXPECT_FALSE(back.getOSDSupportFlag());
    EXPECT_EQ(0, back.getVirtualPTZType());
    EXPECT_TRUE(back.getVirtualPTZParamList().empty());

    PTZControlDeviceItem device;
    device.setDevicePath("/dev/ttyS1");
    device.setSpeedkbps(9);
    // The device is both the starting object and the target. DevicePath is missing and becomes
    // empty instead of keeping the old path, and Speedkbps takes the leading digits of "12abc",
    // replacing 9 with 12.
    device = readFrom<PTZControlDeviceItemXml>("<I ID=\"4\" HmotoRangeAngle=\"350\" Speedkbps=\"12abc\"/>",
                                               device);
    EXPECT_EQ("", device.getDevicePath());
    EXPECT_EQ(4, device.getID());
    EXPECT_EQ(12, device.getSpeedkbps());
    EXPECT_EQ(350, device.getHmotoRangeAngle());

    FisheyePTZParamItem item = readFrom<FisheyePTZParamItemXml>(
        "<FisheyePTZParamItem PTZEnableFlag=\"true\" CameraId=\"5\" PTZDeviceId=\"6\" PTZProtocol=\"7\" "
        "VirtualUARTId=\"8\"/>");
    // PTZProtocol and VirtualUARTId were present in the input but do not appear in the output;
    // this item writes three attributes only.
    EXPECT_EQ("<X PTZEnableFlag=\"true\" CameraId=\"5\" PTZDeviceId=\"6\" />\n",
              written<FisheyePTZParamItemXml>("X", item));
}

TEST(PtzChannelXml, OnlyTheFirstContainerIsReadAndItsItemsWhateverTheirNames)
{
    // Items A and B lie in the first container and are read despite their names. Item C lies in a
    // second container of the same name and is ignored, so the list has two entries, not three.
    PTZControlDeviceParam back = readFrom<PTZControlDeviceParamXml>(
        "<P><PTZControlDeviceParamList><A PTZControlId=\"1\"/><B "
        "PTZControlId=\"2\"/></PTZControlDeviceParamList>"
        "<PTZControlDeviceParamList><C PTZControlId=\"3\"/></PTZControlDeviceParamList></P>");
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(2u, back.getPTZControlDeviceParamList().size());
    EXPECT_EQ(1, back.getPTZControlDeviceParamList()[0].getPTZControlId());
    EXPECT_EQ(2, back.getPTZControlDeviceParamList()[1].getPTZControlId());
}

TEST(PtzChannelXml, EntryPointsRefuseAnObjectOfAnotherClass)
{
    domaintest::Node node = domaintest::make("VirtualPTZ");
    VirtualPTZParamXml xml;
    // Going through the base interface allows a PTZControlDeviceParam to be passed to the mapping
    // of VirtualPTZParam. Both directions must return false.
    IDomainXml& entry = xml;
    PTZControlDeviceParam other;
    EXPECT_FALSE(entry.createDomainXmlNode(other, node));
    EXPECT_FALSE(entry.parseDomainXmlNode(node, other));
    // A refused write must not leave attributes or children behind in the caller's node.
    EXPECT_EQ("<VirtualPTZ />\n", domaintest::print(node));
}

}  // namespace
