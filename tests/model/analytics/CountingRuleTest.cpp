// The people-counting rule: its three attributes read before its common
// part, the required common part and line list, the counting line whose
// geometry may be missing, and the ability without units.

#include <gtest/gtest.h>

#include <string>

#include "model/analytics/PeopleCounting.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Tests the counting rule, its counting lines and the matching ability, using fixed fragments that
// are joined into complete or deliberately incomplete elements. The rule is read in stages: its
// own attributes, then the common part, then the line list. A failure at one stage leaves the
// results of earlier stages in the object, so a failed read may still have changed the rule. The
// line list itself is swapped only when all its entries parse.
const char kCommon[] =
    "<IntelligentEvent SourceID=\"5\" AlarmInterval=\"6\"><ScheduleTimeParam /><AlarmLinkageParamList />"
    "<PTZActionParamList /><AlarmOutActionList /><RecordActionParamList /></IntelligentEvent>";
// Direction 2 differs from the 9 that the rule holds before the read, so the test can tell a new
// line from the old one.
const char kLines[] =
    "<HCNTRegionParamList><HCNTRegionParam TriggerDirection=\"2\"><TripWireLine LineCrossStartX=\"1\" "
    "LineCrossStartY=\"2\" LineCrossEndX=\"3\" LineCrossEndY=\"4\" "
    "/></HCNTRegionParam></HCNTRegionParamList>";

TEST(HCNTParamXml, TheAttributesAreReadBeforeTheCommonPartAndEveryPartIsRequired)
{
    const std::string attributes = "SaveInterval=\"10\" MAXHCount=\"20\" IsGetDetail=\"true\"";
    // Values of 1 are the seeds set before the read, so they mark what was never reached. Without
    // SaveInterval nothing changes; without MAXHCount only the 10 is stored. A missing common part
    // or line list fails without a line of its own, and in the latter case source 5 is already
    // stored. An empty list is accepted and removes the held line.
    struct Case {
        std::string element;
        bool answer;
        const char* lines;
        int saveInterval, maxCount, sourceId;
        std::size_t regions;  // counting lines after the read (one held before)
    } const cases[] = {
        {"<H " + attributes + ">" + kCommon + kLines + "</H>", true, "", 10, 20, 5, 1u},
        {"<H MAXHCount=\"20\" IsGetDetail=\"true\">" + std::string(kCommon) + kLines + "</H>", false,
         "HCNTParamXml::parseDomainXmlNode get SaveInterval failed \n", 1, 1, 1, 1u},
        {"<H SaveInterval=\"10\" IsGetDetail=\"true\">" + std::string(kCommon) + kLines + "</H>", false,
         "HCNTParamXml::parseDomainXmlNode get MAXHCount failed \n", 10, 1, 1, 1u},
        {"<H SaveInterval=\"10\" MAXHCount=\"20\">" + std::string(kCommon) + kLines + "</H>", false,
         "HCNTParamXml::parseDomainXmlNode get IsGetDetail failed \n", 10, 20, 1, 1u},
        {"<H " + attributes + ">" + kLines + "</H>", false, "", 10, 20, 1, 1u},
        {"<H " + attributes + ">" + kCommon + "</H>", false, "", 10, 20, 5, 1u},
        {"<H " + attributes + ">" + kCommon + "<HCNTRegionParamList /></H>", true, "", 10, 20, 5, 0u},
        {"<H " + attributes + ">" + kCommon + "<HCNTRegionParamList><L /></HCNTRegionParamList></H>", false,
         "HCNTRegionParamXml::parseDomainXmlNode get TriggerDirection failed \n", 10, 20, 5, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        HCNTParam param;
        param.setSaveInterval(1);
        param.setMAXHCount(1);
        param.setSourceID(1);
        HCNTRegionParam line;
        line.setTriggerDirection(9);
        param.setHCNTRegionParamList({line});
        EXPECT_EQ(c.lines, modeltest::read<HCNTParamXml>(c.element, param, c.answer));
        EXPECT_EQ(c.saveInterval, param.getSaveInterval());
        EXPECT_EQ(c.maxCount, param.getMAXHCount());
        EXPECT_EQ(c.sourceId, param.getSourceID());
        ASSERT_EQ(c.regions, param.getHCNTRegionParamList().size());
        if (c.regions == 1u) {
            // After success the line comes from the element, with direction 2. After failure it is
            // the seeded one, with direction 9, even where the list was present but an entry was
            // bad.
            EXPECT_EQ(c.answer ? 2 : 9, param.getHCNTRegionParamList()[0].getTriggerDirection());
        }
    }
}

TEST(HCNTParamXml, ADefaultRuleHasKindTwentyAndWritesItsCommonPartFirst)
{
    EXPECT_EQ(20, HCNTParam().getSourceType());
    const std::string text = modeltest::write<HCNTParamXml>(HCNTParam(), "HCNTParam");
    // Comparing the position with 0 requires the text to begin this way, so nothing may be written
    // ahead of the common part.
    EXPECT_EQ(0u, text.find("<HCNTParam SaveInterval=\"0\" MAXHCount=\"0\" IsGetDetail=\"false\">\n"
                            "\t<IntelligentEvent SourceType=\"20\" "))
        << text;
    // An empty line list is still written as an element, which matters because a rule without that
    // element fails to read.
    EXPECT_NE(std::string::npos, text.find("</IntelligentEvent>\n\t<HCNTRegionParamList />\n</HCNTParam>"))
        << text;
}

TEST(HCNTRegionParamXml, AMissingLineKeepsTheLineAndAMissingDirectionFails)
{
    HCNTRegionParam region;
    LineCross line;
    line.setLineCrossEndX(7);
    region.setTripWireLine(line);
    HCNTRegionParamXml xml;
    modeltest::Node node = modeltest::parse("<R TriggerDirection=\"3\" />");
    // The geometry is optional: the read succeeds and the end point of 7 set earlier remains.
    EXPECT_TRUE(xml.parseDomainXmlNode(node, region));
    EXPECT_EQ(3, region.getTriggerDirection());
    EXPECT_EQ(7.0f, region.getTripWireLine().getLineCrossEndX());
    node = modeltest::parse("<R><TripWireLine LineCrossEndX=\"8\" /></R>");
    // Capture starts only now, so the earlier successful read is not checked for output. It must
    // be ended by GetCapturedStdout before another capture can begin.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNode(node, region));
    EXPECT_EQ("HCNTRegionParamXml::parseDomainXmlNode get TriggerDirection failed \n",
              testing::internal::GetCapturedStdout());
    // The element did carry a line with end 8, yet 7 remains: a missing direction fails the read
    // before the geometry is stored.
    EXPECT_EQ(7.0f, region.getTripWireLine().getLineCrossEndX());
}

TEST(HCNTAbilityXml, ADefaultAbilityWritesItsItemsWithoutUnitsAndAMissingRegionReadsZero)
{
    EXPECT_EQ(
        "<HCNTAbility LibId=\"0\" enable=\"false\">\n\t<Region enable=\"false\" edgeNum=\"0\" "
        "maxRegionNum=\"0\" "
        "/>\n\t<DetailGet enable=\"false\" />\n\t<TriggerDirection enable=\"false\" />\n"
        "\t<MaxHCNT enable=\"false\" min=\"0\" max=\"0\" />\n</HCNTAbility>\n",
        modeltest::write<HCNTAbilityXml>(HCNTAbility(), "HCNTAbility"));
    HCNTAbility ability;
    // Set to non-default values so that the zeros checked below can only come from the read.
    ability.setRegionEnable(true);
    ability.setRegionEdgeNum(4);
    ability.setRegionMaxRegionNum(5);
    // A missing Region is reported but does not fail the read. Unlike the counting line's
    // geometry, which is kept when missing, the region values are reset. The unit attribute on
    // MaxHCNT causes neither a failure nor a line.
    EXPECT_EQ("IntelligenceAnalyseAbilityXml::getRegionParam get Region Node In HCNTAbility Node Failed! \n",
              modeltest::read<HCNTAbilityXml>(
                  "<HCNTAbility LibId=\"1\" enable=\"true\"><DetailGet enable=\"true\" /><TriggerDirection "
                  "enable=\"true\" /><MaxHCNT enable=\"true\" min=\"1\" max=\"9\" unit=\"ignored\" "
                  "/></HCNTAbility>",
                  ability));
    EXPECT_FALSE(ability.getRegionEnable());
    EXPECT_EQ(0, ability.getRegionEdgeNum());
    EXPECT_EQ(0, ability.getRegionMaxRegionNum());
    EXPECT_EQ(9, ability.getMaxHCNTMax());
    for (const char* element : {"<HCNTAbility enable=\"true\" />", "<HCNTAbility LibId=\"1\" />"}) {
        HCNTAbility refused;
        // The expected name is derived from the element: if it does not contain "LibId", that is
        // the missing attribute, otherwise it is the enable flag. The message spells it "Enable"
        // although the attribute is lower case.
        EXPECT_EQ(std::string("HCNTAbilityXml::parseDomainXmlNode get ") +
                      (std::string(element).find("LibId") == std::string::npos ? "LibId" : "Enable") +
                      " failed \n",
                  modeltest::read<HCNTAbilityXml>(element, refused, false));
    }
}

}  // namespace
