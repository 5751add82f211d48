// PTZ speed settings, speed tables and optics: the two container names of the
// speed stage, only the first container read, items of any name, reads that
// reset what is missing, the nested table's tree and the type check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzSpeedOptics.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Covers the speed settings and the speed table, whose stages have the same item class but sit in
// differently named containers. Registered classes go through the registry round trip, and nested
// ones through a round trip of their own. The later tests build stages with a small helper, then
// check what is written and which container a read takes. One test builds a table three levels
// deep and compares its complete text.
const domaintest::ClassRow kSpeedRows[] = {PTZ_SPEED_OPTICS_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzSpeedOpticsClasses, PtzSpeedOpticsRoundTrip, kSpeedRows, 4);

const domaintest::ClassRow kSpeedNested[] = {PTZ_SPEED_OPTICS_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

// Carries a ClassRow into TEST_P and has no set-up of its own.
class PtzSpeedNestedOnly : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(PtzSpeedNestedOnly, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 4);
}

INSTANTIATE_TEST_SUITE_P(PtzSpeedNested, PtzSpeedNestedOnly, ::testing::ValuesIn(kSpeedNested),
                         domaintest::rowName);

// Builds a stage in one expression so that lists can be written inline; the arguments are the
// stage number, the pan speed and the tilt speed.
PTZStageToSpeedParam stage(int n, int pan, int tilt)
{
    PTZStageToSpeedParam s;
    s.setStage(n);
    s.setPanSpeed(pan);
    s.setTiltSpeed(tilt);
    return s;
}

TEST(PTZSpeedParamXml, EmptyStagesWriteAnEmptySpeedListAmongTheAttributes)
{
    // With no stages the SpeedList element is still written, so the text always shows where the
    // stages belong.
    EXPECT_EQ(
        "<PTZSpeedParam PanStepPeriod=\"0\" TiltStepPeriod=\"0\" PanGotoMaxSpeed=\"0\" "
        "TiltGotoMaxSpeed=\"0\" "
        "MinSpeed=\"0\" MaxSpeed=\"0\" Enable=\"false\">\n\t<SpeedList />\n</PTZSpeedParam>\n",
        written<PTZSpeedParamXml>("PTZSpeedParam", PTZSpeedParam()));
}

TEST(PTZSpeedParamXml, StagesComeFromTheFirstSpeedListWhateverTheItemNames)
{
    struct Case {
        const char* xml;
        std::vector<int> stages;  // the Stage of each item read
        int maxSpeed;
        bool enable;
    } const cases[] = {
        {"<P/>", {}, 0, false},
        {"<P Enable=\"TRUE\" MaxSpeed=\"9\"><SpeedList/></P>", {}, 9, true},
        {"<P Enable=\"1\"><SpeedList><A Stage=\"3\"/><B Stage=\"4\"/></SpeedList>"
         "<SpeedList><C Stage=\"5\"/></SpeedList></P>",
         {3, 4},
         0,
         false},
        {"<P Enable=\"yes\"><PTZStageToSpeedParamList><X Stage=\"6\"/></PTZStageToSpeedParamList></P>",
         {},
         0,
         false},
    };
    for (const Case& c : cases) {
        PTZSpeedParam start;
        // Stages 1 and 7 appear in no case, so an old list that survived or was appended to would
        // be seen.
        start.setSpeedList({stage(1, 2, 3), stage(7, 8, 9)});
        start.setPanStepPeriod(5);
        start.setMaxSpeed(6);
        start.setEnable(true);
        const PTZSpeedParam back = readFrom<PTZSpeedParamXml>(c.xml, start);
        std::vector<int> stages;
        for (const PTZStageToSpeedParam& s : back.getSpeedList())
            stages.push_back(s.getStage());
        EXPECT_EQ(c.stages, stages) << c.xml;
        // No case contains PanStepPeriod, so the starting 5 must become 0 every time.
        EXPECT_EQ(0, back.getPanStepPeriod()) << c.xml;
        EXPECT_EQ(c.maxSpeed, back.getMaxSpeed()) << c.xml;
        EXPECT_EQ(c.enable, back.getEnable()) << c.xml;
    }
}

TEST(MagnifyPTSpeedParamXml, StagesTravelInTheirOwnContainerName)
{
    // The reverse of PTZSpeedParam: here SpeedList is passed over and PTZStageToSpeedParamList is
    // read. Again the first container of the right name counts, so stage 8 is kept, and stages 1
    // and 10 are not.
    const MagnifyPTSpeedParam back = readFrom<MagnifyPTSpeedParamXml>(
        "<M Magnify=\"2\"><SpeedList><S Stage=\"1\"/></SpeedList>"
        "<PTZStageToSpeedParamList><S Stage=\"8\" PanSpeed=\"9\"/></PTZStageToSpeedParamList>"
        "<PTZStageToSpeedParamList><S Stage=\"10\"/></PTZStageToSpeedParamList></M>");
    EXPECT_EQ(2, back.getMagnify());
    ASSERT_EQ(1u, back.getPTZStageToSpeedParamList().size());
    EXPECT_EQ(8, back.getPTZStageToSpeedParamList()[0].getStage());
    EXPECT_EQ(9, back.getPTZStageToSpeedParamList()[0].getPanSpeed());
}

TEST(PTSpeedTableXml, TwoMagnificationsOfThreeStagesWriteTheNestedTreeAndReadBack)
{
    PTSpeedTable table;
    table.setSpeedType(1);
    std::vector<MagnifyPTSpeedParam> magnifications(2);
    for (int m = 0; m < 2; ++m) {
        // The two entries get magnifications 10 and 20. Their pan speeds are 0 and 1, which tells
        // the entries apart, and the tilt speed is twice the stage number.
        magnifications[m].setMagnify(10 * (m + 1));
        magnifications[m].setPTZStageToSpeedParamList({stage(1, m, 2), stage(2, m, 4), stage(3, m, 6)});
    }
    table.setMagnifyPTSpeedParamList(magnifications);
    const std::string text = written<PTSpeedTableXml>("PTSpeedTable", table);
    // The expected text is built with the same loops and formulas as the table, one tab per level
    // of nesting, so a stage in the wrong entry or order changes the result.
    std::string expected = "<PTSpeedTable SpeedType=\"1\">\n\t<MagnifyPTSpeedParamList>\n";
    for (int m = 0; m < 2; ++m) {
        expected += "\t\t<MagnifyPTSpeedParam Magnify=\"" + std::to_string(10 * (m + 1)) +
                    "\">\n\t\t\t<PTZStageToSpeedParamList>\n";
        for (int s = 1; s <= 3; ++s)
            expected += "\t\t\t\t<PTZStageToSpeedParam Stage=\"" + std::to_string(s) + "\" PanSpeed=\"" +
                        std::to_string(m) + "\" TiltSpeed=\"" + std::to_string(2 * s) + "\" />\n";
        expected += "\t\t\t</PTZStageToSpeedParamList>\n\t\t</MagnifyPTSpeedParam>\n";
    }
    expected += "\t</MagnifyPTSpeedParamList>\n</PTSpeedTable>\n";
    EXPECT_EQ(expected, text);
    // Reading the text and writing it again must give the same text, which shows that nothing at
    // the inner levels is lost.
    EXPECT_EQ(text, written<PTSpeedTableXml>("PTSpeedTable", readFrom<PTSpeedTableXml>(text)));
}

TEST(PTSpeedTableXml, AnotherClassIsRefusedAndTheNodeStaysEmpty)
{
    SafePointer<DomainXmlNode> node(new DomainXmlNode("T"));
    PTZSpeedParam other;
    PTSpeedTableXml xml;
    // The wrong class can be passed only through the base interface, which takes any BaseDomain.
    // Both calls must refuse it, and the node must remain without attributes or children.
    IDomainXml& entry = xml;
    EXPECT_FALSE(entry.createDomainXmlNode(other, node));
    EXPECT_FALSE(entry.parseDomainXmlNode(node, other));
    EXPECT_EQ("<T />\n", print(node));
}

}  // namespace
