// The advanced analysis, the calibration record and the rules without
// regions: required attributes with their lines, the calibration list that
// only a whole read replaces, the ability's calibration items one level
// deeper, and the rule kinds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/analytics/AdvancedAnalysis.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The tests fix how strict each analysis mapping is and what a failed read leaves behind. Some
// required attributes print a line when missing and others fail silently, while missing ability
// items may only print a line and fall back to a default. Objects are filled before most reads,
// because a failure halfway keeps what was stored up to that point. The helpers here count text in
// written elements and cut one attribute out of a complete element, which the last test uses to go
// through the required attributes one by one.
std::size_t countOf(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// text without the attribute name="..." it holds.
std::string without(std::string text, const std::string& name)
{
    // The leading space and the closing =" make the whole name match: "PeriodMotion" does not hit
    // PeriodMotionTime, and "RealSize" does not hit PixelToRealSizeList.
    const std::size_t at = text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return text;
    // The offset skips the space, the name, the equals sign and the opening quote, so the search
    // finds the closing quote. For Scene="1" that is 5 + 3 = 8 characters, which lands on the 1.
    // Erasing from the space through the closing quote keeps the element well formed.
    const std::size_t end = text.find('"', at + name.size() + 3);
    return text.erase(at, end + 1 - at);
}

// A missing list keeps the old segment and an empty one removes it. If one segment fails, none of
// the list is stored, not even the valid one before it. A segment without its Segment child fails
// silently, while a missing RealSize prints a line.
TEST(AdvancedParamXml, TheSegmentsAreReplacedOnlyByAWholeList)
{
    // All nine required attributes are present, so the children alone decide the answer and the
    // printed lines.
    const std::string attributes =
        "Scene=\"1\" Hight=\"2\" Angle=\"3\" FOV=\"4\" CameraShake=\"5\" HighNoise=\"6\" LowContrast=\"7\" "
        "PeriodMotion=\"8\" PeriodMotionTime=\"9\"";
    const std::string segment =
        "<S RealSize=\"5\" SegmentLayType=\"1\"><Segment LineCrossStartX=\"3\" LineCrossStartY=\"4\" "
        "LineCrossEndX=\"50\" LineCrossEndY=\"60\" /></S>";
    struct Case {
        std::string children;
        bool answer;
        std::size_t segments;
        const char* lines;
    } const cases[] = {
        {"", true, 1u, ""},
        {"<PixelToRealSizeList />", true, 0u, ""},
        {"<PixelToRealSizeList>" + segment + segment + "</PixelToRealSizeList>", true, 2u, ""},
        {"<PixelToRealSizeList>" + segment +
             "<S RealSize=\"5\" SegmentLayType=\"1\" /></PixelToRealSizeList>",
         false, 1u, ""},
        {"<PixelToRealSizeList><S SegmentLayType=\"1\" /></PixelToRealSizeList>", false, 1u,
         "PixelToRealSizeXml::parseDomainXmlNode get RealSize failed \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        AdvancedParam param;
        PixelToRealSize old;
        old.setRealSize(77);
        param.setPixelToRealSizeList({old});
        EXPECT_EQ(c.lines, modeltest::read<AdvancedParamXml>("<P " + attributes + ">" + c.children + "</P>",
                                                             param, c.answer));
        ASSERT_EQ(c.segments, param.getPixelToRealSizeList().size());
        // A count of 1 occurs only in the rows that must keep the old list, and the value 77
        // proves that this is the old segment and not one from the element.
        if (c.segments == 1u) {
            EXPECT_EQ(77, param.getPixelToRealSizeList()[0].getRealSize());
        }
    }
}

// The coordinates are floats in memory but lose their fraction when written: 3.9 becomes 3 and
// 50.5 becomes 50, so they are cut off and not rounded.
TEST(AdvancedParamXml, ASegmentTravelsAsWholeNumbers)
{
    PixelToRealSize segment;
    LineCross line;
    line.setLineCrossStartX(3.9f);
    line.setLineCrossStartY(4.2f);
    line.setLineCrossEndX(50.5f);
    line.setLineCrossEndY(60.0f);
    segment.setSegment(line);
    AdvancedParam param;
    param.setPixelToRealSizeList({segment});
    const std::string text = modeltest::write<AdvancedParamXml>(param, "P");
    EXPECT_NE(std::string::npos,
              text.find("<Segment LineCrossStartX=\"3\" LineCrossStartY=\"4\" LineCrossEndX=\"50\" "
                        "LineCrossEndY=\"60\" />"))
        << text;
}

// The calibration numbers are written with six decimals and without an exponent. Large values
// survive because all their whole digits are written out, and 123456789.125 needs only three
// decimals.
TEST(CLBRParamXml, DoublesKeepEveryDigitAndThePositionIsRequired)
{
    CLBRParam param;
    param.setPos(QKPoint(0.25f, 0.75f));
    param.setArea(1.5);
    EXPECT_EQ(
        "<C Area=\"1.500000\" Ratio=\"0.000000\" Width=\"0.000000\" Height=\"0.000000\">\n"
        "\t<Pos Xval=\"0.250000\" Yval=\"0.750000\" />\n</C>\n",
        modeltest::write<CLBRParamXml>(param, "C"));

    for (double area : {1e300, -1e300, 123456789.125}) {
        SCOPED_TRACE(area);
        CLBRParam big;
        big.setArea(area);
        big.setHeight(1e-7);
        CLBRParam back;
        EXPECT_EQ("", modeltest::read<CLBRParamXml>(modeltest::write<CLBRParamXml>(big, "C"), back));
        EXPECT_EQ(area, back.getArea());
        EXPECT_EQ(0.0, back.getHeight());  // six decimals: 1e-7 is 0.000000
    }

    // The child is called P and not Pos, so the read fails without a line. Area stays 8 although
    // the element offers 1, which shows that the position is read before the attributes.
    CLBRParam kept;
    kept.setArea(8);
    EXPECT_EQ("",
              modeltest::read<CLBRParamXml>(
                  "<C Area=\"1\" Ratio=\"2\" Width=\"3\" Height=\"4\"><P Xval=\"1\" /></C>", kept, false));
    EXPECT_EQ(8, kept.getArea());
    // With the position present the read goes on to Area, stores 1 and stops at the missing Ratio.
    // Width therefore stays 0 although the element has it, and what was stored before the failure
    // remains, including the position, whose missing Xval reads as 0.
    EXPECT_EQ("CLBRParamXml::parseDomainXmlNode get Ratio failed \n",
              modeltest::read<CLBRParamXml>("<C Area=\"1\" Width=\"3\" Height=\"4\"><Pos Yval=\"6\" /></C>",
                                            kept, false));
    EXPECT_EQ(0.0f, kept.getPos().getXval());
    EXPECT_EQ(6.0f, kept.getPos().getYval());
    EXPECT_EQ(1.0, kept.getArea());
    EXPECT_EQ(0.0, kept.getWidth());
}

TEST(AdvancedAbilityXml, WritesTenChildrenAndTheCalibrationItemsInside)
{
    AdvancedAbility ability;
    ability.setCameraShakeEnable(true);
    ability.setRealSizeUnit("mm");
    const std::string text = modeltest::write<AdvancedAbilityXml>(ability, "AdvancedAbility");
    EXPECT_EQ(0u, text.find("<AdvancedAbility enable=\"false\" LibId=\"0\">")) << text;
    // The first count finds every line indented by exactly one tab, the second only the closing
    // tags among them. The difference is the number of direct children; the calibration items sit
    // one tab deeper and are not counted.
    EXPECT_EQ(10u, countOf(text, "\n\t<") - countOf(text, "\n\t</"));
    EXPECT_NE(
        std::string::npos,
        text.find("\t<PixelToRealSize enable=\"false\">\n\t\t<RealSize enable=\"false\" unit=\"mm\" />\n"
                  "\t\t<SegmentLayType enable=\"false\" />\n\t\t<Segment enable=\"false\" />\n"
                  "\t</PixelToRealSize>\n</AdvancedAbility>"))
        << text;
    // A unit is written only when it has text, so the unset units leave no empty attribute.
    EXPECT_EQ(0u, countOf(text, "unit=\"\""));
}

TEST(AdvancedAbilityXml, ReadsTheCalibrationItemsWithTheirOwnerAndWithoutThemGivesDefaults)
{
    // The nine items before the calibration are complete, so any line printed must come from the
    // calibration items that each row appends.
    const std::string head =
        "<AdvancedAbility enable=\"true\" LibId=\"3\"><Scene enable=\"true\" min=\"1\" max=\"2\" unit=\"u\" "
        "/>"
        "<Hight enable=\"true\" /><Angle enable=\"true\" /><FOV enable=\"true\" />"
        "<CameraShake enable=\"true\" min=\"1\" max=\"2\" /><HighNoise enable=\"true\" min=\"1\" max=\"2\" />"
        "<LowContrast enable=\"true\" min=\"1\" max=\"2\" /><PeriodMotion enable=\"true\" min=\"1\" "
        "max=\"2\" />"
        "<PeriodMotionTime enable=\"true\" min=\"1\" max=\"2\" />";
    // A missing item prints a line and reads as false, and so does a missing enable on an item
    // that is present. A missing enable on PixelToRealSize itself gives false without a line.
    // Without the whole PixelToRealSize element all four flags and the unit are cleared after a
    // single line. The items are found by name, so the second row may put Segment before RealSize.
    struct Case {
        std::string items;
        std::string lines;
        bool pixel, realSize, layType, segment;
        const char* unit;
    } const cases[] = {
        {"<PixelToRealSize enable=\"true\"><RealSize enable=\"true\" unit=\"cm\" /><SegmentLayType "
         "enable=\"true\" />"
         "<Segment enable=\"TRUE\" /></PixelToRealSize>",
         "", true, true, true, true, "cm"},
        // A unit longer than 10 characters leaves the one held.
        {"<PixelToRealSize><Segment enable=\"yes\" /><RealSize enable=\"true\" unit=\"12345678901\" />"
         "</PixelToRealSize>",
         "IntelligenceAnalyseAbilityXml Failed! get SegmentLayType Node In PixelToRealSize Node failed! can "
         "not find "
         "this node! \n",
         false, true, false, false, "old"},
        {"<PixelToRealSize enable=\"true\"><RealSize /><SegmentLayType /><Segment enable=\"true\" />"
         "</PixelToRealSize>",
         "IntelligenceAnalyseAbilityXml Failed! get Enable of RealSize Node In PixelToRealSize Node failed! "
         "Default "
         "false! \nIntelligenceAnalyseAbilityXml Failed! get Enable of SegmentLayType Node In "
         "PixelToRealSize Node "
         "failed! Default false! \n",
         true, false, false, true, ""},
        {"",
         "IntelligenceAnalyseAbilityXml Failed! get PixelToRealSize Node In AdvancedAbility Node failed! can "
         "not "
         "find this node! \n",
         false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        // All four flags start true and the unit starts as "old", so each false or empty value
        // expected below must have been set by the read. The only row that still ends with "old"
        // is the one whose unit has 11 characters.
        AdvancedAbility ability;
        ability.setPixelToRealSizeEnable(true);
        ability.setRealSizeEnable(true);
        ability.setSegmentLayTypeEnable(true);
        ability.setSegmentEnable(true);
        ASSERT_TRUE(ability.setRealSizeUnit("old"));
        EXPECT_EQ(c.lines,
                  modeltest::read<AdvancedAbilityXml>(head + c.items + "</AdvancedAbility>", ability));
        EXPECT_EQ(c.pixel, ability.getPixelToRealSizeEnable());
        EXPECT_EQ(c.realSize, ability.getRealSizeEnable());
        EXPECT_EQ(c.layType, ability.getSegmentLayTypeEnable());
        EXPECT_EQ(c.segment, ability.getSegmentEnable());
        EXPECT_EQ(std::string(c.unit), ability.getRealSizeUnit());
        // The id and the scene unit come from the shared head, so trouble inside the calibration
        // items must not disturb the rest of the ability.
        EXPECT_EQ(3, ability.getLibId());
        EXPECT_EQ(std::string("u"), ability.getSceneUnit());
    }
}

// Both attributes are required here, but unlike the two abilities in the next test this one prints
// nothing when one is missing.
TEST(AdvancedAbilityXml, AMissingEnableOrLibIdFailsTheReadSilently)
{
    for (const char* element : {"<A LibId=\"1\" />", "<A enable=\"true\" />"}) {
        SCOPED_TRACE(element);
        AdvancedAbility ability;
        EXPECT_EQ("", modeltest::read<AdvancedAbilityXml>(element, ability, false));
    }
}

// SignalBadAbility writes LibId before enable and CameraTamperAbility does the reverse. The bare
// camera element lacks both attributes and reports enable, so that one is checked first. Missing
// attributes fail the read, while a missing DetailGet or max only prints a line and the read still
// succeeds.
TEST(SignalTamperAbilityXml, TheTwoAttributesComeInTheClassOrderAndAreRequired)
{
    EXPECT_EQ(
        "<SignalBadAbility LibId=\"0\" enable=\"false\">\n\t<DetailGet enable=\"false\" />\n"
        "</SignalBadAbility>\n",
        modeltest::write<SignalBadAbilityXml>(SignalBadAbility(), "SignalBadAbility"));
    EXPECT_EQ(
        "<CameraTamperAbility enable=\"false\" LibId=\"0\">\n\t<MinTime enable=\"false\" min=\"0\" max=\"0\" "
        "/>\n"
        "</CameraTamperAbility>\n",
        modeltest::write<CameraTamperAbilityXml>(CameraTamperAbility(), "CameraTamperAbility"));
    struct Case {
        bool signalBad;
        const char* element;
        bool answer;
        const char* lines;
    } const cases[] = {
        {true, "<SignalBadAbility enable=\"true\" />", false,
         "SignalBadAbilityXml::parseDomainXmlNode get LibId failed \n"},
        {true, "<SignalBadAbility LibId=\"1\" />", false,
         "SignalBadAbilityXml::parseDomainXmlNode get Enable failed \n"},
        {true, "<SignalBadAbility LibId=\"1\" enable=\"true\" />", true,
         "IntelligenceAnalyseAbilityXml Failed! get DetailGet Node In SignalBadAbility Node failed! can not "
         "find this "
         "node! \n"},
        {false, "<CameraTamperAbility />", false,
         "CameraTamperAbilityXml::parseDomainXmlNode get Enable failed \n"},
        {false, "<CameraTamperAbility enable=\"true\" />", false,
         "CameraTamperAbilityXml::parseDomainXmlNode get LibId failed \n"},
        {false,
         "<CameraTamperAbility enable=\"true\" LibId=\"2\"><MinTime enable=\"true\" min=\"4\" "
         "/></CameraTamperAbility>",
         true,
         "IntelligenceAnalyseAbilityXml Failed! get Max of MinTime Node In CameraTamperAbility Node failed! "
         "Default 0! "
         "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        if (c.signalBad) {
            SignalBadAbility ability;
            // The flag starts true, so the successful row, which has no DetailGet element, must
            // have reset it.
            ability.setDetailGetEnable(true);
            EXPECT_EQ(c.lines, modeltest::read<SignalBadAbilityXml>(c.element, ability, c.answer));
            if (c.answer) {
                EXPECT_FALSE(ability.getDetailGetEnable());
            }
            continue;
        }
        CameraTamperAbility ability;
        EXPECT_EQ(c.lines, modeltest::read<CameraTamperAbilityXml>(c.element, ability, c.answer));
        // Only one camera row succeeds. Its MinTime has min 4 and no max, hence the 4 and the
        // default 0.
        if (c.answer) {
            EXPECT_EQ(4, ability.getMinTimeMin());
            EXPECT_EQ(0, ability.getMinTimeMax());
        }
    }
}

// The constructors preset the kinds 18 and 19, but the common part below carries no SourceType, so
// a read that gets through it leaves 0.
TEST(SignalTamperParamXml, RuleKindsAndTheRequiredCommonPart)
{
    EXPECT_EQ(18, SignalBadParam().getSourceType());
    EXPECT_EQ(19, CameraTamperParam().getSourceType());
    const std::string common =
        "<IntelligentEvent SourceID=\"5\" AlarmInterval=\"6\"><ScheduleTimeParam /><AlarmLinkageParamList />"
        "<PTZActionParamList /><AlarmOutActionList /><RecordActionParamList /></IntelligentEvent>";
    // The common part is read first. Without it the read fails silently before anything changes,
    // so the kind 19, the id 1 and the time 1 all remain. When only MinTime is missing, the kind
    // and the id have already been replaced by 0 and 5, and just the time keeps its 1.
    struct Case {
        std::string element;
        bool answer;
        const char* lines;
        int sourceType;  // what the element carries (0 when missing), or the kind kept
        int sourceId;
        int minTime;
    } const cases[] = {
        {"<C MinTime=\"3\">" + common + "</C>", true, "", 0, 5, 3},
        {"<C MinTime=\"3\" />", false, "", 19, 1, 1},
        {"<C>" + common + "</C>", false, "CameraTamperParamXml::parseDomainXmlNode get MinTime failed \n", 0,
         5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CameraTamperParam param;
        param.setSourceID(1);
        param.setMinTime(1);
        EXPECT_EQ(c.lines, modeltest::read<CameraTamperParamXml>(c.element, param, c.answer));
        EXPECT_EQ(c.sourceId, param.getSourceID());
        EXPECT_EQ(c.minTime, param.getMinTime());
        EXPECT_EQ(c.sourceType, param.getSourceType());
    }
    SignalBadParam signalBad;
    EXPECT_EQ("SignalBadParamXml::parseDomainXmlNode get IsGetDetail failed \n",
              modeltest::read<SignalBadParamXml>("<S>" + common + "</S>", signalBad, false));
    // The id from the common part is stored although the read fails afterwards on IsGetDetail.
    EXPECT_EQ(5, signalBad.getSourceID());
    const std::string written = modeltest::write<SignalBadParamXml>(SignalBadParam(), "SignalBadParam");
    // The common part must appear once, as a child of its own and not repeated.
    EXPECT_EQ(1u, countOf(written, "<IntelligentEvent "));
    EXPECT_EQ(0u, countOf(written, "List />\n</SignalBadParam>"));  // no region list of its own
}

}  // namespace

namespace {

// The fifteen lines of the settings, the calibration record and its
// segments: each required attribute left out of a complete element.
TEST(AdvancedCalibrationLines, EachRequiredAttributeMissingPrintsItsLineAndFailsTheRead)
{
    const std::string param =
        "<P Scene=\"1\" Hight=\"2\" Angle=\"3\" FOV=\"4\" CameraShake=\"5\" HighNoise=\"6\" "
        "LowContrast=\"7\" "
        "PeriodMotion=\"8\" PeriodMotionTime=\"9\" />";
    const std::string calibration = "<C Area=\"1\" Ratio=\"2\" Width=\"3\" Height=\"4\"><Pos /></C>";
    // The settings around the segment are complete, because the read has to get as far as the
    // segment before a line about RealSize or SegmentLayType can appear.
    const std::string segment =
        "<P Scene=\"1\" Hight=\"2\" Angle=\"3\" FOV=\"4\" CameraShake=\"5\" HighNoise=\"6\" "
        "LowContrast=\"7\" "
        "PeriodMotion=\"8\" PeriodMotionTime=\"9\"><PixelToRealSizeList><S RealSize=\"1\" "
        "SegmentLayType=\"2\">"
        "<Segment /></S></PixelToRealSizeList></P>";
    struct Case {
        // The pointer names the complete element of the row and also selects the class, since the
        // loop compares it with the address of calibration.
        const std::string* element;
        const char* attribute;
        const char* line;
    } const cases[] = {
        {&param, "Scene", "AdvancedParamXml::parseDomainXmlNode get Scene failed \n"},
        {&param, "Hight", "AdvancedParamXml::parseDomainXmlNode get Hight failed \n"},
        {&param, "Angle", "AdvancedParamXml::parseDomainXmlNode get Angle failed \n"},
        {&param, "FOV", "AdvancedParamXml::parseDomainXmlNode get FOV failed \n"},
        {&param, "CameraShake", "AdvancedParamXml::parseDomainXmlNode get CameraShake failed \n"},
        {&param, "HighNoise", "AdvancedParamXml::parseDomainXmlNode get HighNoise failed \n"},
        {&param, "LowContrast", "AdvancedParamXml::parseDomainXmlNode get LowContrast failed \n"},
        {&param, "PeriodMotion", "AdvancedParamXml::parseDomainXmlNode get PeriodMotion failed \n"},
        {&param, "PeriodMotionTime", "AdvancedParamXml::parseDomainXmlNode get PeriodMotionTime failed \n"},
        {&calibration, "Area", "CLBRParamXml::parseDomainXmlNode get Area failed \n"},
        {&calibration, "Ratio", "CLBRParamXml::parseDomainXmlNode get Ratio failed \n"},
        {&calibration, "Width", "CLBRParamXml::parseDomainXmlNode get Width failed \n"},
        {&calibration, "Height", "CLBRParamXml::parseDomainXmlNode get Height failed \n"},
        {&segment, "RealSize", "PixelToRealSizeXml::parseDomainXmlNode get RealSize failed \n"},
        {&segment, "SegmentLayType", "PixelToRealSizeXml::parseDomainXmlNode get SegmentLayType failed \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Only the calibration record has a mapping of its own here. The segment rows are read
        // through AdvancedParam, which holds the segments as children.
        if (c.element == &calibration) {
            CLBRParam read;
            // The complete element has to read without a line first. The line in the next read can
            // then only come from the attribute that was cut out.
            EXPECT_EQ("", modeltest::read<CLBRParamXml>(*c.element, read));
            EXPECT_EQ(c.line, modeltest::read<CLBRParamXml>(without(*c.element, c.attribute), read, false));
            continue;
        }
        AdvancedParam read;
        EXPECT_EQ("", modeltest::read<AdvancedParamXml>(*c.element, read));
        // The expected text is the whole output, so the read must stop at the first missing
        // attribute without a second line from the settings around a segment.
        EXPECT_EQ(c.line, modeltest::read<AdvancedParamXml>(without(*c.element, c.attribute), read, false));
    }
}

}  // namespace
