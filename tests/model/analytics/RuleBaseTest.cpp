// The geometry every rule is drawn with and the common part of the rules:
// what each writes, what a read keeps or fails on, and the lines it prints.

#include "model/analytics/RuleBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "tests/support/DomainTestUtil.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// Pins down the XML forms of line crossings, polygons, pixel-to-size calibration and the common
// event part of the rules, in both directions. Write checks build an object, turn it into a node
// and compare the printed text exactly; read checks parse a small text into an object that already
// holds marker values, so that a field overwritten, defaulted or left alone can be told apart.
// Reads that report problems run under a console capture, which is compared as well. The helpers
// for writing and for building lines serve the tests that follow.
template <class T>
std::string written(const T& object, const char* name)
{
    Node node = make(name);
    EXPECT_TRUE(dom::DomainXmlOf<T>().createDomainXmlNode(object, node));
    return print(node);
}

// Builds a line from its start and end points, in the order start x, start y, end x, end y; used
// for inputs and for expected values alike.
LineCross line(float x0, float y0, float x1, float y1)
{
    LineCross l;
    l.setLineCrossStartX(x0);
    l.setLineCrossStartY(y0);
    l.setLineCrossEndX(x1);
    l.setLineCrossEndY(y1);
    return l;
}

// A plain cast of a float outside the int range, or of NaN, is undefined in C++, so the writer has
// to settle these cases itself: NaN gives 0, and values too large or too small stop at the int
// limits. 2147483520 is the largest float below 2^31 and must pass unchanged, while -0.99 is cut
// to 0 without a sign.
TEST(AnalyticsLineCross, CoordinatesTravelAsIntsCutTowardZeroAndSaturated)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        LineCross line;
        const char* text;
    } cases[] = {
        {line(10.75f, -2.5f, 100.2f, 0.9f),
         "<L LineCrossStartX=\"10\" LineCrossStartY=\"-2\" LineCrossEndX=\"100\" LineCrossEndY=\"0\" />\n"},
        {line(std::nanf(""), inf, -inf, 1e20f),
         "<L LineCrossStartX=\"0\" LineCrossStartY=\"2147483647\" LineCrossEndX=\"-2147483648\" "
         "LineCrossEndY=\"2147483647\" />\n"},
        {line(-1e20f, 2147483520.0f, -0.99f, 12.9f),
         "<L LineCrossStartX=\"-2147483648\" LineCrossStartY=\"2147483520\" LineCrossEndX=\"0\" "
         "LineCrossEndY=\"12\" />\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.line, "L"), c.text);
    }
}

// Reading is lenient here: an absent or unreadable coordinate is no failure and prints nothing.
// "1e20" gives 1 because reading stops at the e, and 99999999999 saturates at the int maximum,
// which as a float rounds to 2147483648.
TEST(AnalyticsLineCross, ReadsIntTextIntoFloatsAndMissingOnesAsZero)
{
    const struct {
        const char* text;
        float startX, startY, endX, endY;
    } cases[] = {
        {"<L LineCrossStartX=\"10\" LineCrossStartY=\"-2\" LineCrossEndX=\"100\" LineCrossEndY=\"0\"/>", 10,
         -2, 100, 0},
        {"<L LineCrossStartX=\"7\"/>", 7, 0, 0, 0},
        // Only the leading digits count, as for any int attribute.
        {"<L LineCrossStartX=\"nan\" LineCrossStartY=\"inf\" LineCrossEndX=\"1e20\" "
         "LineCrossEndY=\"99999999999\"/>",
         0, 0, 1, 2147483647.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 5 everywhere, so a missing coordinate shows up as a real 0 and not as an
        // untouched field.
        LineCross l = line(5, 5, 5, 5);
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        ASSERT_TRUE(LineCrossXml().parseDomainXmlNode(node, l));
        EXPECT_EQ(l, line(c.startX, c.startY, c.endX, c.endY));
        EXPECT_EQ(console.take(), "");
    }
}

// Returns the points as a plain vector, to be compared with the expected list in one step.
std::vector<QKPoint> corners(const PolygonArea& polygon)
{
    return polygon.getPointList();
}

// The third point repeats the first and must survive: corners are neither merged nor sorted.
// Unlike line coordinates, they keep their fraction, written with six decimals.
TEST(AnalyticsPolygonArea, CornersAreQKPointChildrenInOrder)
{
    PolygonArea polygon;
    EXPECT_EQ(written(polygon, "Region"), "<Region />\n");
    polygon.addPoint(0.25f, 1.0f);
    polygon.addPoint(-3.5f, 2.0f);
    polygon.addPoint(0.25f, 1.0f);
    EXPECT_EQ(written(polygon, "Region"),
              "<Region>\n\t<QKPoint Xval=\"0.250000\" Yval=\"1.000000\" />\n\t<QKPoint Xval=\"-3.500000\" "
              "Yval=\"2.000000\" />\n\t<QKPoint Xval=\"0.250000\" Yval=\"1.000000\" />\n</Region>\n");
    PolygonArea copy(polygon);
    EXPECT_EQ(copy, polygon);
    EXPECT_EQ(copy.getTypeId(), 2036);
}

// Existing corners stay in front of those read, so a caller reusing a polygon accumulates points.
// A child lacking Xval, or with one that is no number, still adds a point with 0 there. Attributes
// or text on the region itself do not count as children, and the read then answers false.
TEST(AnalyticsPolygonArea, ReadAppendsAPointPerChildOfAnyNameAndFailsWithoutChildren)
{
    const struct {
        const char* text;
        bool answer;
        std::vector<QKPoint> points;  // after the point (9, 9) held before
    } cases[] = {
        {"<Region><QKPoint Xval=\"1.5\" Yval=\"2\"/><P Yval=\"4\"/><Q Xval=\"x\"/></Region>",
         true,
         {{9, 9}, {1.5f, 2}, {0, 4}, {0, 0}}},
        {"<Region/>", false, {{9, 9}}},
        {"<Region Xval=\"1\">text</Region>", false, {{9, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PolygonArea polygon;
        polygon.addPoint(9, 9);
        Node node = parse(c.text);
        EXPECT_EQ(PolygonAreaXml().parseDomainXmlNode(node, polygon), c.answer);
        EXPECT_EQ(corners(polygon), c.points);
    }
}

// The cases fix the order of the read: RealSize, SegmentLayType, then Segment.
TEST(AnalyticsPixelToRealSize, NumbersAndSegmentAreRequired)
{
    PixelToRealSize size;
    EXPECT_EQ(size.getTypeId(), 2035);
    EXPECT_EQ(PixelToRealSize(size).getTypeId(), 2035);
    size.setRealSize(120);
    size.setSegment(line(3.9f, 4.2f, 50.5f, 60.0f));
    Node node = make("PixelToRealSize");
    // The cast selects the entry point taking the base type, so the path from BaseDomain to the
    // concrete class is exercised; the read below does the same.
    ASSERT_TRUE(PixelToRealSizeXml().createDomainXmlNode(static_cast<const BaseDomain&>(size), node));
    EXPECT_EQ(print(node),
              "<PixelToRealSize RealSize=\"120\" SegmentLayType=\"0\">\n\t<Segment LineCrossStartX=\"3\" "
              "LineCrossStartY=\"4\" LineCrossEndX=\"50\" LineCrossEndY=\"60\" />\n</PixelToRealSize>\n");

    // startX tells whether the segment was reached. An empty Segment would set it to 0, yet the
    // second and third cases keep the 1 set beforehand, as the read stopped earlier. A missing
    // Segment fails without a console line.
    const struct {
        const char* text;
        bool answer;
        int realSize;
        float startX;
        const char* console;
    } cases[] = {
        {"<P RealSize=\"7\" SegmentLayType=\"2\"><Segment LineCrossStartX=\"4\"/></P>", true, 7, 4, ""},
        {"<P SegmentLayType=\"2\"><Segment/></P>", false, 1, 1,
         "PixelToRealSizeXml::parseDomainXmlNode get RealSize failed \n"},
        {"<P RealSize=\"7\"><Segment/></P>", false, 7, 1,
         "PixelToRealSizeXml::parseDomainXmlNode get SegmentLayType failed \n"},
        {"<P RealSize=\"7\" SegmentLayType=\"2\"/>", false, 7, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PixelToRealSize back;
        back.setRealSize(1);
        back.setSegment(line(1, 1, 1, 1));
        Node in = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_EQ(PixelToRealSizeXml().parseDomainXmlNode(in, static_cast<BaseDomain&>(back)), c.answer);
        EXPECT_EQ(back.getRealSize(), c.realSize);
        EXPECT_EQ(back.getSegment().getLineCrossStartX(), c.startX);
        EXPECT_EQ(console.take(), c.console);
    }
}

TEST(AnalyticsIntelligentEvent, DefaultFormHasFiveAttributesAndFiveChildren)
{
    IntelligentEvent event;
    EXPECT_EQ(event.getTypeId(), 2000);
    EXPECT_EQ(
        written(event, "IntelligentEvent"),
        "<IntelligentEvent SourceType=\"0\" SourceID=\"0\" SourceName=\"\" EnableFlag=\"false\" "
        "AlarmInterval=\"0\">\n\t<ScheduleTimeParam>\n\t\t<ScheduleTimeList />\n\t</ScheduleTimeParam>\n\t"
        "<AlarmLinkageParamList />\n\t<PTZActionParamList />\n\t<AlarmOutActionList />\n\t"
        "<RecordActionParamList />\n</IntelligentEvent>\n");
}

// The read stops at the first thing missing; what it stored before stays.
TEST(AnalyticsIntelligentEvent, ReadStopsAtTheFirstMissingPartAndKeepsTheRest)
{
    // One item per container, against two held beforehand, so a size of 1 proves the list was
    // replaced and not appended to.
    const std::string lists =
        "<AlarmLinkageParamList><AlarmLinkageParam ActionType=\"4\" ActionID=\"1\"/></AlarmLinkageParamList>"
        "<PTZActionParamList><PTZActionParam/></PTZActionParamList>"
        "<AlarmOutActionList><AlarmOutAction/></AlarmOutActionList>"
        "<RecordActionParamList><RecordActionParam/></RecordActionParamList>";
    const std::string schedule = "<ScheduleTimeParam><ScheduleTimeList/></ScheduleTimeParam>";
    struct Case {
        std::string text;
        bool answer;
        int sourceType;
        bool enable;
        int interval;
        std::vector<std::size_t> listSizes;  // linkage, PTZ, alarm out, record (2 each before)
        const char* console;
    };
    // SourceType and EnableFlag may be absent and become 0 and false, while AlarmInterval is
    // required and keeps its old 5 when missing. The fourth case lacks the PTZ container: the
    // linkage list, read before it, is already emptied to 0, but the alarm-out and record lists
    // keep 2 although their containers are present.
    const Case cases[] = {
        {"<E SourceID=\"3\" EnableFlag=\"TRUE\" AlarmInterval=\"30\">" + schedule + lists + "</E>",
         true,
         0,
         true,
         30,
         {1, 1, 1, 1},
         ""},
        {"<E SourceType=\"8\" EnableFlag=\"yes\">" + schedule + lists + "</E>",
         false,
         8,
         false,
         5,
         {2, 2, 2, 2},
         "IntelligentEventXml::parseDomainXmlNode get AlarmInterval failed \n"},
        {"<E AlarmInterval=\"30\">" + lists + "</E>", false, 0, false, 30, {2, 2, 2, 2}, ""},
        {"<E AlarmInterval=\"30\">" + schedule +
             "<AlarmLinkageParamList/><AlarmOutActionList/><RecordActionParamList/></E>",
         false,
         0,
         false,
         30,
         {0, 2, 2, 2},
         ""},
        // Containers without items empty their lists.
        {"<E AlarmInterval=\"30\">" + schedule + "<AlarmLinkageParamList/><PTZActionParamList/>" +
             "<AlarmOutActionList/><RecordActionParamList><RecordActionParam/></RecordActionParamList></E>",
         true,
         0,
         false,
         30,
         {0, 0, 0, 1},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IntelligentEvent event;
        // Each starting value differs from what a default would give, so a field that was reset is
        // distinguishable from one the read did not reach.
        event.setSourceType(11);
        event.setEnableFlag(true);
        event.setAlarmInterval(5);
        event.setAlarmLinkageParamList(std::vector<AlarmLinkageParam>(2));
        event.setPTZActionParamList(std::vector<PTZActionParam>(2));
        event.setAlarmOutActionList(std::vector<AlarmOutAction>(2));
        event.setRecordActionParamList(std::vector<RecordActionParam>(2));
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_EQ(IntelligentEventXml().parseDomainXmlNode(node, event), c.answer);
        EXPECT_EQ(event.getSourceType(), c.sourceType);
        EXPECT_EQ(event.getEnableFlag(), c.enable);
        EXPECT_EQ(event.getAlarmInterval(), c.interval);
        // Same order as listSizes, which is also the order the containers are read in.
        const std::vector<std::size_t> sizes = {
            event.getAlarmLinkageParamList().size(), event.getPTZActionParamList().size(),
            event.getAlarmOutActionList().size(), event.getRecordActionParamList().size()};
        EXPECT_EQ(sizes, c.listSizes);
        EXPECT_EQ(console.take(), c.console);
    }
}

}  // namespace
