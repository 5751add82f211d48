// The perimeter, trip-wire and multiple trip-wire families: ability items and
// their lines, the rule kinds, the all-or-nothing reads of the rules and the
// read rules of their regions.

#include "model/analytics/PerimeterRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "tests/support/DomainTestUtil.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// SourceID 2 shows whether the common part was stored, since a rule that did not read it still
// reports 0. The SourceType of 8 equals the kind a PerimeterParam already has, so reading it
// changes nothing.
const char kRuleEvent[] =
    "<IntelligentEvent SourceType=\"8\" SourceID=\"2\" SourceName=\"gate\" EnableFlag=\"true\" "
    "AlarmInterval=\"9\">"
    "<ScheduleTimeParam/><AlarmLinkageParamList/><PTZActionParamList/><AlarmOutActionList/>"
    "<RecordActionParamList/></IntelligentEvent>";

// The owner is the name of the ability element, and the whole line, blank before the newline
// included, is compared for equality.
std::string missingPerimeterItem(const char* item, const char* owner)
{
    return std::string("IntelligenceAnalyseAbilityXml Failed! get ") + item + " Node In " + owner +
           " Node failed! can not find this node! \n";
}

TEST(AnalyticsPerimeterFamily, RuleKindsAreSetByTheConstructorsAndCopiesKeepTheirs)
{
    // The base event has kind 0; the derived rules replace it in their constructors.
    EXPECT_EQ(IntelligentEvent().getSourceType(), 0);
    EXPECT_EQ(PerimeterParam().getSourceType(), 8);
    EXPECT_EQ(PerimeterParam().getTypeId(), 2028);
    EXPECT_EQ(TripWireParam().getSourceType(), 9);
    EXPECT_EQ(MultiTripWireParam().getSourceType(), 10);
    PerimeterParam changed;
    // 11 differs from the preset 8, so the copy and the assignment must carry the value over and
    // not set it afresh.
    changed.setSourceType(11);
    PerimeterParam copy(changed);
    EXPECT_EQ(copy.getSourceType(), 11);
    EXPECT_EQ(copy.getTypeId(), 2028);
    PerimeterParam assigned;
    assigned = changed;
    EXPECT_EQ(assigned.getSourceType(), 11);
}

// The two attributes are read first and are required; the items after them are optional. A failure
// at an attribute therefore leaves the items as they were, whereas a successful read resets the
// items that are absent.
TEST(AnalyticsPerimeterFamily, AbilityReadsItsTwoAttributesStrictlyAndItsItemsWithNotices)
{
    // The order of these lines is the order of the reads, Region first, then seven items.
    const std::string allMissing =
        "IntelligenceAnalyseAbilityXml::getRegionParam get Region Node In PerimeterAbility Node Failed! \n" +
        missingPerimeterItem("DetailGet", "PerimeterAbility") +
        missingPerimeterItem("TargetTypeConstrain", "PerimeterAbility") +
        missingPerimeterItem("TargetType", "PerimeterAbility") +
        missingPerimeterItem("TargetSizeConstrain", "PerimeterAbility") +
        missingPerimeterItem("MinTargetSize", "PerimeterAbility") +
        missingPerimeterItem("MaxTargetSize", "PerimeterAbility") +
        missingPerimeterItem("Sensitivity", "PerimeterAbility");
    struct Case {
        std::string text;
        bool answer;
        int libId;
        bool enable;
        int regionEdgeNum;
        std::string console;
    };
    // The expected values tell a stored value from a kept one. Without LibId the 7 stays, and
    // enable is not reached although the text says true. Without enable, LibId has already become
    // 3. In the first case the uppercase TRUE counts as true, and the edge number falls from 5 to
    // 0 because Region is missing.
    const Case cases[] = {
        {"<PerimeterAbility LibId=\"3\" enable=\"TRUE\"/>", true, 3, true, 0, allMissing},
        {"<PerimeterAbility enable=\"true\"/>", false, 7, false, 5,
         "PerimeterAbilityXml::parseDomainXmlNode get LibId failed \n"},
        {"<PerimeterAbility LibId=\"3\"/>", false, 3, false, 5,
         "PerimeterAbilityXml::parseDomainXmlNode get Enable failed \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PerimeterAbility ability;
        // Values other than the defaults are set beforehand, otherwise a reset item and an
        // untouched one would look the same.
        ability.setLibId(7);
        ability.setRegionEdgeNum(5);
        ability.setSensitivityMax(5);
        ASSERT_TRUE(ability.setMinTargetSizeUnit("cm"));
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_EQ(PerimeterAbilityXml().parseDomainXmlNode(node, ability), c.answer);
        EXPECT_EQ(ability.getLibId(), c.libId);
        EXPECT_EQ(ability.getEnable(), c.enable);
        EXPECT_EQ(ability.getRegionEdgeNum(), c.regionEdgeNum);
        // Sensitivity and MinTargetSize are absent from all three texts: a completed read clears
        // them to 0 and an empty unit, an aborted one leaves 5 and "cm".
        EXPECT_EQ(ability.getSensitivityMax(), c.answer ? 0 : 5);
        EXPECT_STREQ(ability.getMinTargetSizeUnit(), c.answer ? "" : "cm");
        EXPECT_EQ(console.take(), c.console);
    }
}

// An item that is present but incomplete still reads, and the attributes it lacks become false, 0
// or an empty unit. Which of them print a line differs: enable, min, max and edgeNum do, while
// unit and maxRegionNum are reset silently.
TEST(AnalyticsPerimeterFamily, ItemAttributesMissingGiveZeroWithTheirOwnLines)
{
    // Kept apart because two cases expect it: the one lacking max and unit, and the one with a
    // bare TimeInterval.
    const std::string maxLine =
        "IntelligenceAnalyseAbilityXml Failed! get Max of TimeInterval Node In "
        "MultiTripWireAbility Node failed! Default 0! \n";
    struct Case {
        const char* items;
        bool timeEnable;
        int timeMin;
        int timeMax;
        const char* timeUnit;
        int maxRegionNum;
        std::string regionLines;
        std::string timeLines;
    };
    // In the first case max becomes 0 with a line, and the held unit "s" is emptied without one.
    // In the second, enable="yes" counts as false but prints nothing, as the attribute is there; a
    // unit of ten characters still fits. That case also puts TimeInterval before Region without
    // changing the order of the lines. The last case has no attributes on TimeInterval and so
    // gives three lines: Enable, Min, Max.
    const Case cases[] = {
        {"<Region enable=\"true\" edgeNum=\"4\"/><TimeInterval enable=\"true\" min=\"5\"/>", true, 5, 0, "",
         0, "", maxLine},
        {"<TimeInterval enable=\"yes\" min=\"1\" max=\"2\" unit=\"0123456789\"/><Region enable=\"true\" "
         "maxRegionNum=\"3\"/>",
         false, 1, 2, "0123456789", 3,
         "IntelligenceAnalyseAbilityXml::getRegionParam get EdgeNum of Region Node In MultiTripWireAbility "
         "Node "
         "Failed! Default 0! \n",
         ""},
        // A unit of 11 characters leaves the one held before.
        {"<Region edgeNum=\"1\" maxRegionNum=\"3\"/><TimeInterval enable=\"TRUE\" min=\"1\" max=\"2\" "
         "unit=\"0123456789A\"/>",
         true, 1, 2, "s", 3,
         "IntelligenceAnalyseAbilityXml::getRegionParam get Enable of Region Node In MultiTripWireAbility "
         "Node "
         "Failed! Default false! \n",
         ""},
        {"<Region enable=\"true\" edgeNum=\"1\"/><TimeInterval/>", false, 0, 0, "", 0, "",
         "IntelligenceAnalyseAbilityXml Failed! get Enable of TimeInterval Node In MultiTripWireAbility Node "
         "failed! Default false! \n"
         "IntelligenceAnalyseAbilityXml Failed! get Min of TimeInterval Node In MultiTripWireAbility Node "
         "failed! "
         "Default 0! \n" +
             maxLine},
    };
    // The lines for absent items are split in two because TimeInterval is read between them:
    // DetailGet and TriggerDirection before it, the target items after it.
    const std::string switches = missingPerimeterItem("DetailGet", "MultiTripWireAbility") +
                                 missingPerimeterItem("TriggerDirection", "MultiTripWireAbility");
    const std::string targets = missingPerimeterItem("TargetTypeConstrain", "MultiTripWireAbility") +
                                missingPerimeterItem("TargetType", "MultiTripWireAbility") +
                                missingPerimeterItem("TargetSizeConstrain", "MultiTripWireAbility") +
                                missingPerimeterItem("MinTargetSize", "MultiTripWireAbility") +
                                missingPerimeterItem("MaxTargetSize", "MultiTripWireAbility");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        MultiTripWireAbility ability;
        // The held unit makes three outcomes visible: emptied when the attribute is missing,
        // replaced when it fits, and kept when it is too long.
        ASSERT_TRUE(ability.setTimeIntervalUnit("s"));
        Node node = parse(std::string("<MultiTripWireAbility LibId=\"1\" enable=\"true\">") + c.items +
                          "</MultiTripWireAbility>");
        ScopedConsoleCapture console;
        EXPECT_TRUE(MultiTripWireAbilityXml().parseDomainXmlNode(node, ability));
        EXPECT_EQ(ability.getTimeIntervalEnable(), c.timeEnable);
        EXPECT_EQ(ability.getTimeIntervalMin(), c.timeMin);
        EXPECT_EQ(ability.getTimeIntervalMax(), c.timeMax);
        EXPECT_STREQ(ability.getTimeIntervalUnit(), c.timeUnit);
        EXPECT_EQ(ability.getRegionMaxRegionNum(), c.maxRegionNum);
        // The sum follows the reader's sequence: Region, the two switches, TimeInterval, then the
        // target items. Reordering the reads would fail here even with the same lines printed.
        EXPECT_EQ(console.take(), c.regionLines + switches + c.timeLines + targets);
    }
}

TEST(AnalyticsPerimeterFamily, UnitsAreWrittenOnlyWhenSetAndRefusedAboveTenCharacters)
{
    TripWireAbility ability;
    // Ten characters is the longest unit accepted. Eleven characters and a null pointer are
    // refused with false, and the unit set before survives both refusals.
    EXPECT_TRUE(ability.setTargetTypeUnit("0123456789"));
    EXPECT_FALSE(ability.setTargetTypeUnit("0123456789A"));
    EXPECT_FALSE(ability.setTargetTypeUnit(nullptr));
    EXPECT_STREQ(ability.getTargetTypeUnit(), "0123456789");
    Node node = make("TripWireAbility");
    ASSERT_TRUE(TripWireAbilityXml().createDomainXmlNode(ability, node));
    const std::string text = print(node);
    // An item is written even when its values are all defaults; the unit attribute is what depends
    // on having been set. TargetType has one, TargetSizeConstrain has none and ends after max.
    EXPECT_NE(text.find("<TargetType enable=\"false\" min=\"0\" max=\"0\" unit=\"0123456789\" />"),
              std::string::npos);
    EXPECT_NE(text.find("<TargetSizeConstrain enable=\"false\" min=\"0\" max=\"0\" />"), std::string::npos);
}

// The rule is read in steps: common part, IsGetDetail, then the region list. Each step is stored
// as it succeeds, so a false answer can leave the earlier parts changed, while the region list is
// replaced as a whole or not at all.
TEST(AnalyticsPerimeterFamily, RuleReadNeedsItsCommonPartDetailFlagAndRegionList)
{
    // One region with its six attributes and no geometry, which is enough for a complete read.
    const std::string regions =
        "<PerimeterRegionParamList><PerimeterRegionParam Sensitivity=\"1\" "
        "TargetTypeConstrain=\"true\" TargetType=\"2\" TargetSizeConstrain=\"false\" "
        "MinTargetSize=\"3\" MaxTargetSize=\"4\"/></PerimeterRegionParamList>";
    struct Case {
        std::string text;
        bool answer;
        int sourceID;
        bool detail;
        std::size_t regions;  // one held before
        const char* console;
    };
    // The cases stop the read one step later each time. Without IsGetDetail the source id is
    // already 2 but the list is kept; without the container the flag is stored too, and the
    // failure is silent. An empty container counts as a complete list, taking the count from one
    // to zero. In the last case A is complete and B fails at Sensitivity, so A is not taken over
    // either.
    const Case cases[] = {
        {"<PerimeterParam IsGetDetail=\"true\">" + std::string(kRuleEvent) + regions + "</PerimeterParam>",
         true, 2, true, 1, ""},
        // Without the common part nothing is read, and nothing is said.
        {"<PerimeterParam IsGetDetail=\"true\">" + regions + "</PerimeterParam>", false, 0, false, 1, ""},
        {"<PerimeterParam>" + std::string(kRuleEvent) + regions + "</PerimeterParam>", false, 2, false, 1,
         "PerimeterParamXml::parseDomainXmlNode get IsGetDetail failed \n"},
        {"<PerimeterParam IsGetDetail=\"true\">" + std::string(kRuleEvent) + "</PerimeterParam>", false, 2,
         true, 1, ""},
        {"<PerimeterParam IsGetDetail=\"true\">" + std::string(kRuleEvent) +
             "<PerimeterRegionParamList/></PerimeterParam>",
         true, 2, true, 0, ""},
        // One region that cannot be read keeps the whole list as it was.
        {"<PerimeterParam IsGetDetail=\"true\">" + std::string(kRuleEvent) +
             "<PerimeterRegionParamList><A Sensitivity=\"1\" TargetTypeConstrain=\"true\" TargetType=\"2\" "
             "TargetSizeConstrain=\"false\" MinTargetSize=\"3\" "
             "MaxTargetSize=\"4\"/><B/></PerimeterRegionParamList>"
             "</PerimeterParam>",
         false, 2, true, 1, "PerimeterRegionParamXml::parseDomainXmlNode get Sensitivity failed \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PerimeterParam rule;
        // One region is held beforehand, so a kept list has size 1 and a cleared one size 0.
        rule.setPerimeterRegionParamList(std::vector<PerimeterRegionParam>(1));
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_EQ(PerimeterParamXml().parseDomainXmlNode(node, rule), c.answer);
        EXPECT_EQ(rule.getSourceID(), c.sourceID);
        EXPECT_EQ(rule.getIsGetDetail(), c.detail);
        EXPECT_EQ(rule.getPerimeterRegionParamList().size(), c.regions);
        EXPECT_EQ(console.take(), c.console);
    }
}

// The container element must be written even for an empty list: a reader that finds it empties its
// own list, here from two regions to none. Leaving the element out would not say that the list is
// empty.
TEST(AnalyticsPerimeterFamily, EmptyRegionListTravelsAsAnEmptyContainer)
{
    TripWireParam rule;
    Node node = make("TripWireParam");
    ASSERT_TRUE(TripWireParamXml().createDomainXmlNode(rule, node));
    const std::string text = print(node);
    // The region list is the last child of the rule, directly before the closing tag.
    EXPECT_NE(text.find("\t<TripWireRegionParamList />\n</TripWireParam>"), std::string::npos);
    TripWireParam back;
    back.setTripWireRegionParamList(std::vector<TripWireRegionParam>(2));
    Node again = parse(text);
    ASSERT_TRUE(TripWireParamXml().parseDomainXmlNode(again, back));
    EXPECT_TRUE(back.getTripWireRegionParamList().empty());
    // The kind is 9 on both sides, so reading the written SourceType back leaves it as it was.
    EXPECT_EQ(back.getSourceType(), 9);
}

TEST(AnalyticsPerimeterFamily, RegionAttributesAreRequiredAndGeometryIsOptional)
{
    TripWireRegionParam region;
    Node node = make("TripWireRegionParam");
    ASSERT_TRUE(TripWireRegionParamXml().createDomainXmlNode(region, node));
    // The whole text is compared, so this fixes the order of the seven attributes and shows that a
    // default region still writes its TripWireLine with zero coordinates.
    EXPECT_EQ(
        print(node),
        "<TripWireRegionParam TargetTypeConstrain=\"false\" TargetType=\"0\" TargetSizeConstrain=\"false\" "
        "MinTargetSize=\"0\" MaxTargetSize=\"0\" IsBidirection=\"false\" TriggerDirection=\"0\">\n\t"
        "<TripWireLine LineCrossStartX=\"0\" LineCrossStartY=\"0\" LineCrossEndX=\"0\" LineCrossEndY=\"0\" "
        "/>\n</TripWireRegionParam>\n");

    region.setTargetType(5);
    region.setMaxTargetSize(5);
    // TargetType is missing between two attributes that are present. TargetTypeConstrain is read
    // before it and stored as true; TargetSizeConstrain comes after it and stays false although
    // the text says true.
    Node partial = parse("<R TargetTypeConstrain=\"true\" TargetSizeConstrain=\"true\"/>");
    // This capture lasts to the end of the test. The take() below empties it, so the final check
    // covers just the geometry reads in the loop.
    ScopedConsoleCapture console;
    EXPECT_FALSE(TripWireRegionParamXml().parseDomainXmlNode(partial, region));
    EXPECT_EQ(console.take(), "TripWireRegionParamXml::parseDomainXmlNode get TargetType failed \n");
    EXPECT_TRUE(region.getTargetTypeConstrain());
    EXPECT_FALSE(region.getTargetSizeConstrain());
    EXPECT_EQ(region.getTargetType(), 5);

    // Without geometry, or with a polygon that is none, the geometry stays.
    PerimeterRegionParam perimeter;
    // One point and a width of 22 are markers that an unwanted overwrite would change.
    PolygonArea corner;
    corner.addPoint(1, 2);
    perimeter.setRegion(corner);
    DetectionAreaV2 grid;
    grid.setWidthCellNumber(22);
    perimeter.setDetectionAreaV2(grid);
    // The first text has no geometry. The second has a Region without points and a grid whose Data
    // is "*", a character outside the Base64 alphabet. Both reads succeed, print nothing and leave
    // the held polygon and grid alone, while Sensitivity is stored as usual.
    for (const char* text :
         {"<R Sensitivity=\"1\" TargetTypeConstrain=\"true\" TargetType=\"2\" TargetSizeConstrain=\"false\" "
          "MinTargetSize=\"3\" MaxTargetSize=\"4\"/>",
          "<R Sensitivity=\"1\" TargetTypeConstrain=\"true\" TargetType=\"2\" TargetSizeConstrain=\"false\" "
          "MinTargetSize=\"3\" MaxTargetSize=\"4\"><Region/><DetectionAreaV2 Data=\"*\" "
          "DataLength=\"4\"/></R>"}) {
        SCOPED_TRACE(text);
        Node in = parse(text);
        EXPECT_TRUE(PerimeterRegionParamXml().parseDomainXmlNode(in, perimeter));
        EXPECT_EQ(perimeter.getRegion(), corner);
        EXPECT_EQ(perimeter.getDetectionAreaV2().getWidthCellNumber(), 22);
        EXPECT_EQ(perimeter.getSensitivity(), 1);
    }
    EXPECT_EQ(console.take(), "");
}

TEST(AnalyticsPerimeterFamily, TwoLineRegionReadsTriggerDirectionsAsNumbersAndLineTwoBesideLineOne)
{
    // These six attributes are in all the cases, so that just the directions and lines vary.
    const std::string filters =
        "TargetTypeConstrain=\"true\" TargetType=\"1\" TargetSizeConstrain=\"true\" "
        "MinTargetSize=\"2\" MaxTargetSize=\"3\" TimeInterval=\"4\"";
    struct Case {
        std::string text;
        int direction1;
        int direction2;
        float line1StartX;
        float line2StartX;
    };
    // Directions are read as numbers and cut towards zero: 2.9 gives 2 and -1.5 gives -1. Values
    // beyond the int range stop at its limits, so 1e20 gives 2147483647 and -inf the smallest int,
    // written as a subtraction because 2147483648 is no int literal. "nan" and "left" give 0, and
    // a missing attribute keeps the 8. LineCross2 is ignored unless LineCross1 is there too; with
    // both, their order does not matter, giving 6 and 5.
    const Case cases[] = {
        {"<R " + filters + " TriggerDirection1=\"2.9\" TriggerDirection2=\"-1.5\"/>", 2, -1, 7, 7},
        {"<R " + filters + "/>", 8, 8, 7, 7},
        {"<R " + filters + " TriggerDirection1=\"1e20\" TriggerDirection2=\"nan\"/>", 2147483647, 0, 7, 7},
        {"<R " + filters + " TriggerDirection1=\"-inf\" TriggerDirection2=\"left\"/>", -2147483647 - 1, 0, 7,
         7},
        {"<R " + filters + "><LineCross2 LineCrossStartX=\"5\"/></R>", 8, 8, 7, 7},
        {"<R " + filters + "><LineCross2 LineCrossStartX=\"5\"/><LineCross1 LineCrossStartX=\"6\"/></R>", 8,
         8, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MultiTripWireRegionParam region;
        // The 8 and the 7 are held beforehand to show what a read leaves alone.
        region.setTriggerDirection1(8);
        region.setTriggerDirection2(8);
        LineCross line;
        line.setLineCrossStartX(7);
        region.setLineCross1(line);
        region.setLineCross2(line);
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_TRUE(MultiTripWireRegionParamXml().parseDomainXmlNode(node, region));
        EXPECT_EQ(region.getTriggerDirection1(), c.direction1);
        EXPECT_EQ(region.getTriggerDirection2(), c.direction2);
        EXPECT_EQ(region.getLineCross1().getLineCrossStartX(), c.line1StartX);
        EXPECT_EQ(region.getLineCross2().getLineCrossStartX(), c.line2StartX);
        // Neither a missing direction nor a missing line prints anything, unlike the filter
        // attributes of the trip-wire region above.
        EXPECT_EQ(console.take(), "");
    }
}

}  // namespace

namespace {

// A filled rule, its polygons and grid included, reads back to the same text.
TEST(AnalyticsPerimeterFamily, FilledRuleWithGeometryReadsBackToTheSameText)
{
    PerimeterRegionParam region;
    region.setSensitivity(3);
    PolygonArea polygon;
    // The coordinates are sums of powers of two such as 0.25 and 80.75, so six decimals hold them
    // exactly and the polygon compares equal after the round trip.
    polygon.addPoint(0.25f, 1.0f);
    polygon.addPoint(100.5f, 2.0f);
    polygon.addPoint(50.0f, 80.75f);
    region.setRegion(polygon);
    DetectionAreaV2 grid;
    grid.setWidthCellNumber(2);
    grid.setHighCellNumber(1);
    // In Base64 the bytes FF 00 0F split into the six-bit values 63, 48, 0 and 15, which are the
    // characters "/wAP" searched for below. Three bytes fill four characters exactly, so there is
    // no padding.
    const unsigned char cells[] = {0xFF, 0x00, 0x0F};
    // setData answers 0 when it has taken the bytes; without them the rest of the test would have
    // nothing to check.
    ASSERT_EQ(grid.setData(cells, 3), 0);
    region.setDetectionAreaV2(grid);
    PerimeterParam rule;
    rule.setSourceName("north gate");
    rule.setAlarmInterval(30);
    rule.setIsGetDetail(true);
    // A default region stands beside the filled one, so the round trip also covers a region whose
    // geometry was not set.
    rule.setPerimeterRegionParamList({region, PerimeterRegionParam()});
    Node node = make("PerimeterParam");
    ASSERT_TRUE(PerimeterParamXml().createDomainXmlNode(rule, node));
    const std::string first = print(node);
    EXPECT_NE(first.find("<QKPoint Xval=\"100.500000\" Yval=\"2.000000\" />"), std::string::npos);
    EXPECT_NE(first.find("Data=\"/wAP\""), std::string::npos);

    PerimeterParam back;
    Node again = parse(first);
    ScopedConsoleCapture console;
    ASSERT_TRUE(PerimeterParamXml().parseDomainXmlNode(again, back));
    // The polygon is compared directly as well, since two equal texts alone would not show that
    // the points reached the object.
    EXPECT_EQ(back.getPerimeterRegionParamList().at(0).getRegion(), polygon);
    Node second = make("PerimeterParam");
    ASSERT_TRUE(PerimeterParamXml().createDomainXmlNode(back, second));
    // Comparing the two texts covers all that the writer puts out, without a getter call per
    // field.
    EXPECT_EQ(print(second), first);
    EXPECT_EQ(console.take(), "");
}

}  // namespace
