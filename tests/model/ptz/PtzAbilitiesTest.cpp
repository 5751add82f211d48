// The PTZ ability records: the short record's protocol list among its
// attributes, the detailed record's one attribute and 18 children in order
// (the scan item as "ScanAbilityParam"), and the uneven reads: missing nested
// children keep their members while both lists and the int are reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzAbilities.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::readFrom;
using bodytest::written;

// The table is filled from the class list through the row macro, so the round-trip tests follow
// that list when it changes.
const domaintest::ClassRow kAbilityRows[] = {PTZ_ABILITY_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzAbilityClasses, PtzAbilityRoundTrip, kAbilityRows, 2);

// Builds a protocol that differs from the default by its id alone, which is the member the list
// checks compare.
PTZProtocol protocol(int id)
{
    PTZProtocol p;
    p.setProtocolId(id);
    return p;
}

// Reduces a list to its ids, so that one vector comparison covers the number of entries, their
// order and their values.
std::vector<int> protocolIds(const std::vector<PTZProtocol>& list)
{
    std::vector<int> ids;
    for (const PTZProtocol& p : list)
        ids.push_back(p.getProtocolId());
    return ids;
}

TEST(PTZAbilityXml, DefaultRecordWritesTheProtocolListBetweenFlagsAndCounts)
{
    // The attributes print inside the opening tag in the order they are written, and the list
    // follows as a child. It appears even when empty, so its absence from the text would be a
    // change of format.
    EXPECT_EQ(
        "<PTZAbility InternalPTZFlag=\"false\" ThreeDimensionalPositioningFlag=\"false\" "
        "MaxPresetCount=\"0\" "
        "MaxScanCount=\"0\" MaxAutoStudyCount=\"0\" MaxTourCount=\"0\" BrushFlag=\"false\" "
        "LightFlag=\"false\" "
        "InfraredFlag=\"false\">\n\t<PTZProtocolList />\n</PTZAbility>\n",
        written<PTZAbilityXml>("PTZAbility", PTZAbility()));
}

TEST(PTZAbilityXml, EveryFieldIsResetAndProtocolsComeFromTheFirstListOnly)
{
    // In the second case the first list yields 3 and 5, since an item counts whatever its element
    // name. The second list with 7 is neither appended nor used as a replacement.
    struct Case {
        const char* xml;
        std::vector<int> protocols;
        int maxTour;
    } const cases[] = {
        {"<PTZAbility/>", {}, 0},
        {"<PTZAbility MaxTourCount=\"4\"><PTZProtocolList><Other ProtocolId=\"3\"/><PTZProtocol "
         "ProtocolId=\"5\"/>"
         "</PTZProtocolList><PTZProtocolList><PTZProtocol ProtocolId=\"7\"/></PTZProtocolList></PTZAbility>",
         {3, 5},
         4},
    };
    for (const Case& c : cases) {
        // The start record is filled with values that are not defaults. A field the read skipped
        // would still be true or 9, which a default start record could not reveal.
        PTZAbility start;
        start.setInternalPTZFlag(true);
        start.setInfraredFlag(true);
        start.setMaxPresetCount(9);
        start.setMaxTourCount(9);
        start.setPTZProtocolList({protocol(1)});
        const PTZAbility back = readFrom<PTZAbilityXml>(c.xml, start);
        EXPECT_FALSE(back.getInternalPTZFlag()) << c.xml;
        EXPECT_FALSE(back.getInfraredFlag()) << c.xml;
        EXPECT_EQ(0, back.getMaxPresetCount()) << c.xml;
        // The held count of 9 must go in both cases: to 0 when the attribute is missing and to 4
        // when the XML gives it.
        EXPECT_EQ(c.maxTour, back.getMaxTourCount()) << c.xml;
        EXPECT_EQ(c.protocols, protocolIds(back.getPTZProtocolList())) << c.xml;
    }
}

TEST(PTZAbilityParamXml, DefaultRecordWritesOneAttributeAndEighteenChildrenInOrder)
{
    // The written text is parsed again and checked as a tree, so that this test depends on the
    // names and order of the children and not on their attributes.
    SafePointer<DomainXmlNode> node =
        parse(written<PTZAbilityParamXml>("PTZAbilityParam", PTZAbilityParam()));
    std::vector<SafePointer<DomainXmlNode> > children;
    ASSERT_TRUE(node->getChildNodes(children));
    std::vector<std::string> names;
    for (SafePointer<DomainXmlNode>& child : children) {
        std::string name;
        child->getName(name);
        names.push_back(name);
    }
    // The scan entry is listed as ScanAbilityParam, the name the reader looks up as well. Writer
    // and reader must change together, or a written scan item would no longer be found.
    const std::vector<std::string> expected = {"MaxOpticalMagnificationParam",
                                               "PTZOSDParamList",
                                               "PTZSpeedParam",
                                               "TraceAbilityParam",
                                               "TourAbilityParam",
                                               "ScanAbilityParam",
                                               "PTSpeedTable",
                                               "TiltAngleDisplayParam",
                                               "VerticalMaxPositionParam",
                                               "PresetPosAbilityParam",
                                               "GuardPosAbilityParam",
                                               "InfraredLampAbilityParam",
                                               "DueNorthAbilityParam",
                                               "TimerAbilityParam",
                                               "ThreeDimensionalPositionAbilityParam",
                                               "PTZProtocolList",
                                               "BrushParam",
                                               "LightParam"};
    EXPECT_EQ(expected, names);
    // The number starts at -1 so that the 0 checked below must come from the attribute and cannot
    // be a leftover of the initial value.
    int num = -1;
    EXPECT_TRUE(node->getIntAttribute("VerticalMaxPositionNum", &num));
    EXPECT_EQ(0, num);
    // The element name is chosen by the caller, here P. The bracket right after the first
    // attribute shows that no second one follows.
    EXPECT_NE(std::string::npos,
              written<PTZAbilityParamXml>("P", PTZAbilityParam()).find("<P VerticalMaxPositionNum=\"0\">\n"));
}

// Gives the reads a record whose checked members differ from the defaults: 30 for the optics, 8
// scans, the light on, a vertical number of 5 and two entries in each list. What is kept and what
// is reset can then be told apart.
PTZAbilityParam filledRecord()
{
    PTZAbilityParam p;
    MaxOpticalMagnificationParam optics;
    optics.setMaxOpticalMagnification(30);
    p.setMaxOpticalMagnificationParam(optics);
    p.setPTZOSDParamList(std::vector<PTZOSDParam>(2));
    ScanAbilityParam scan;
    scan.setMaxScanNum(8);
    p.setScanAbilityParam(scan);
    LightParam light;
    light.setEnable(true);
    p.setLightParam(light);
    p.setVerticalMaxPositionNum(5);
    p.setPTZProtocolList({protocol(1), protocol(2)});
    return p;
}

TEST(PTZAbilityParamXml, MissingChildrenKeepTheObjectsButEmptyTheListsAndResetTheInt)
{
    // In the second case -7x gives -7, as the digits count up to the first other character. Optics
    // takes 2 from the first of two equal children, and the V2 element is ignored, so 8 scans
    // remain. In the third case the scan element is present without its count, so the held 8
    // becomes 0.
    struct Case {
        const char* xml;
        int maxScanNum;
        int optics;
        std::vector<int> protocols;
        int verticalNum;
    } const cases[] = {
        {"<PTZAbilityParam/>", 8, 30, {}, 0},
        // Looked up by name: order and strangers do not matter; of two children
        // of a name the first counts; the registered name is not the scan item.
        {"<PTZAbilityParam VerticalMaxPositionNum=\"-7x\"><X/><PTZProtocolList><A ProtocolId=\"4\"/>"
         "</PTZProtocolList><ScanAbilityParamV2 MaxScanNum=\"1\"/><MaxOpticalMagnificationParam "
         "MaxOpticalMagnification=\"2\"/><MaxOpticalMagnificationParam MaxOpticalMagnification=\"3\"/>"
         "</PTZAbilityParam>",
         8,
         2,
         {4},
         -7},
        {"<PTZAbilityParam><ScanAbilityParam ScanEndID=\"6\"/></PTZAbilityParam>", 0, 30, {}, 0},
    };
    for (const Case& c : cases) {
        // A new filled record is built for each case, so nothing read in one case can carry over
        // to the next.
        const PTZAbilityParam back = readFrom<PTZAbilityParamXml>(c.xml, filledRecord());
        EXPECT_EQ(c.maxScanNum, back.getScanAbilityParam().getMaxScanNum()) << c.xml;
        EXPECT_EQ(c.optics, back.getMaxOpticalMagnificationParam().getMaxOpticalMagnification()) << c.xml;
        // No case contains a light element, so the held light must stay on throughout, while the
        // OSD list, missing in the same way, must be empty.
        EXPECT_TRUE(back.getLightParam().getEnable()) << c.xml;
        EXPECT_TRUE(back.getPTZOSDParamList().empty()) << c.xml;
        EXPECT_EQ(c.protocols, protocolIds(back.getPTZProtocolList())) << c.xml;
        EXPECT_EQ(c.verticalNum, back.getVerticalMaxPositionNum()) << c.xml;
    }
}

TEST(PTZAbilityParamXml, ListItemsOfAnyNameAreRead)
{
    const PTZAbilityParam back = readFrom<PTZAbilityParamXml>(
        "<PTZAbilityParam><PTZOSDParamList><Osd X=\"1\"/><PTZOSDParam Y=\"2\"/></PTZOSDParamList>"
        "<PTZProtocolList><Proto ProtocolId=\"3\"/></PTZProtocolList></PTZAbilityParam>");
    // The size is asserted and not merely expected, because the lines below index both entries and
    // would run past the end of a shorter list.
    ASSERT_EQ(2u, back.getPTZOSDParamList().size());
    // Checking a different member in each entry shows that both items were read from their own
    // element and kept in document order, whatever their names.
    EXPECT_EQ(1, back.getPTZOSDParamList()[0].getX());
    EXPECT_EQ(2, back.getPTZOSDParamList()[1].getY());
    EXPECT_EQ(std::vector<int>{3}, protocolIds(back.getPTZProtocolList()));
}

}  // namespace
