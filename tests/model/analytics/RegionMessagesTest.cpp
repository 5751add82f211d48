// Every attribute of a region is required: without it the read prints its
// line and answers false. One line per region class and attribute (the two
// trigger directions of the two-line region are the exception, read without
// a line), and a loitering region's path flag under the other region's name.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "base/ConsoleSink.h"
#include "model/analytics/LoiterRules.h"
#include "model/analytics/PeopleCounting.h"
#include "model/analytics/PerimeterRules.h"
#include "model/analytics/SpeedRules.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

// Checks that a region read refuses an element lacking one required attribute and names that
// attribute on the console. The first test walks a table: it writes a default object of the row's
// class, strips one attribute from the resulting tree and reads the tree into a second object,
// expecting false and the row's exact text. The second test feeds hand-written elements to the two
// loitering classes, each carrying the path flag under the spelling the other one uses. Both reach
// the classes through the row's create and desc, and every case builds its own objects and node.
struct MissingAttribute {
    // The class under test: create makes an object the caller has to own, and desc gives the
    // description that dom::writeOne and dom::readOne work from. DOMAIN_TEST_ROW brings its own
    // trailing comma, which is why the table rows put the attribute string straight after it.
    domaintest::ClassRow region;
    // Must be spelled exactly as the class writes it, since it is looked up in the written element
    // before being removed.
    const char* attribute;
    // The whole console output expected, compared byte for byte, so the space before the newline
    // counts too.
    const char* line;
};

// clang-format off
const MissingAttribute kMissing[] = {
    {DOMAIN_TEST_ROW(TripWireRegionParam) "TargetTypeConstrain", "TripWireRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "TargetType", "TripWireRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "TargetSizeConstrain", "TripWireRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "MinTargetSize", "TripWireRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "MaxTargetSize", "TripWireRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "IsBidirection", "TripWireRegionParamXml::parseDomainXmlNode get IsBidirection failed \n"},
    {DOMAIN_TEST_ROW(TripWireRegionParam) "TriggerDirection", "TripWireRegionParamXml::parseDomainXmlNode get TriggerDirection failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "Sensitivity", "PerimeterRegionParamXml::parseDomainXmlNode get Sensitivity failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "TargetTypeConstrain", "PerimeterRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "TargetType", "PerimeterRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "TargetSizeConstrain", "PerimeterRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "MinTargetSize", "PerimeterRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(PerimeterRegionParam) "MaxTargetSize", "PerimeterRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ObjMovedRegionParam) "MinTargetSize", "ObjMovedRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ObjMovedRegionParam) "MaxTargetSize", "ObjMovedRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ObjMovedRegionParam) "MinTime", "ObjMovedRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
    {DOMAIN_TEST_ROW(ObjLeftRegionParam) "MinTargetSize", "ObjLeftRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ObjLeftRegionParam) "MaxTargetSize", "ObjLeftRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ObjLeftRegionParam) "MinTime", "ObjLeftRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
    {DOMAIN_TEST_ROW(NoParkingRegionParam) "MinTargetSize", "NoParkingRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(NoParkingRegionParam) "MaxTargetSize", "NoParkingRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(NoParkingRegionParam) "MinTime", "NoParkingRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "TargetTypeConstrain", "MultiTripWireRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "TargetType", "MultiTripWireRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "TargetSizeConstrain", "MultiTripWireRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "MinTargetSize", "MultiTripWireRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "MaxTargetSize", "MultiTripWireRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(MultiTripWireRegionParam) "TimeInterval", "MultiTripWireRegionParamXml::parseDomainXmlNode get TimeInterval failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "TargetSizeConstrain", "MultiLoiterRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "MinTargetSize", "MultiLoiterRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "MaxTargetSize", "MultiLoiterRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "MinTime", "MultiLoiterRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "AnalysisPath", "MultiLoiterRegionParamXml::parseDomainXmlNode get AnalysisPath failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "ForbiddenType", "MultiLoiterRegionParamXml::parseDomainXmlNode get ForbiddenType failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "Minimum", "MultiLoiterRegionParamXml::parseDomainXmlNode get Minimum failed \n"},
    {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "Maximum", "MultiLoiterRegionParamXml::parseDomainXmlNode get Maximum failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "TargetTypeConstrain", "LoiterRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "TargetType", "LoiterRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "TargetSizeConstrain", "LoiterRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "MinTargetSize", "LoiterRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "MaxTargetSize", "LoiterRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "MinTime", "LoiterRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
    {DOMAIN_TEST_ROW(LoiterRegionParam) "IsAnalysisPath", "LoiterRegionParamXml::parseDomainXmlNode get IsAnalysisPath failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "TargetTypeConstrain", "ConverseRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "TargetType", "ConverseRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "TargetSizeConstrain", "ConverseRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "MinTargetSize", "ConverseRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "MaxTargetSize", "ConverseRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(ConverseRegionParam) "ConverseAngle", "ConverseRegionParamXml::parseDomainXmlNode get ConverseAngle failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "TargetTypeConstrain", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get TargetTypeConstrain failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "TargetType", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get TargetType failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "TargetSizeConstrain", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get TargetSizeConstrain failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "MinTargetSize", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get MinTargetSize failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "MaxTargetSize", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "RateLimitingType", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get RateLimitingType failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "MinRate", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get MinRate failed \n"},
    {DOMAIN_TEST_ROW(AbnormalSpeedRegionParam) "MaxRate", "AbnormalSpeedRegionParamXml::parseDomainXmlNode get MaxRate failed \n"},
    {DOMAIN_TEST_ROW(HCNTRegionParam) "TriggerDirection", "HCNTRegionParamXml::parseDomainXmlNode get TriggerDirection failed \n"},
};
// clang-format on

TEST(AnalyticsRegionMessages, EachRequiredAttributeMissingPrintsItsLineAndFailsTheRead)
{
    // Catches a row dropped or added by accident: 7 for TripWireRegionParam, 6 for
    // PerimeterRegionParam, 3 each for ObjMoved, ObjLeft and NoParking, 6 for MultiTripWire, 8 for
    // MultiLoiter, 7 for LoiterRegionParam, 6 for Converse, 8 for AbnormalSpeed and 1 for HCNT
    // make 58. A new required attribute needs both a row and a new total here.
    EXPECT_EQ(sizeof(kMissing) / sizeof(kMissing[0]), 58u);
    for (const MissingAttribute& c : kMissing) {
        // The line holds both class and attribute, so it alone identifies the failing row.
        SCOPED_TRACE(c.line);
        // A default object is enough, because the test is about an attribute being present, not
        // about its value.
        std::unique_ptr<BaseDomain> written(c.region.create());
        domaintest::Node node = domaintest::make(c.region.name);
        // Starting from the class's own output keeps every other attribute in place, so the
        // removed one is the sole reason left for the read to fail. A fatal assertion here ends
        // the whole test, and the later rows do not run.
        ASSERT_TRUE(dom::writeOne(c.region.desc(), *written, node));
        // Attribute gives null for a name the element lacks. Without this check a misspelled name
        // in the table would remove nothing, and the failure would look like a read that wrongly
        // succeeded.
        ASSERT_NE(node->element()->Attribute(c.attribute), nullptr);
        node->element()->RemoveAttribute(c.attribute);
        // A fresh object, so nothing the written one holds can stand in for what the read should
        // have found.
        std::unique_ptr<BaseDomain> read(c.region.create());
        // Capture begins after the write, so just the output of the read is compared.
        ScopedConsoleCapture console;
        EXPECT_FALSE(dom::readOne(c.region.desc(), node, *read));
        // Equality rather than a search: a second line, for instance from a read that went on and
        // complained about something else, would fail the row as well.
        EXPECT_EQ(console.take(), c.line);
    }
}

// LoiterRegionParam wants IsAnalysisPath and MultiLoiterRegionParam wants AnalysisPath. Someone
// merging the two readers, or accepting either spelling in both, would break this test.
TEST(AnalyticsRegionMessages, LoiteringPathFlagsAreNotEachOthers)
{
    // Each text supplies all the other required attributes of its class, including ForbiddenType,
    // Minimum and Maximum for the multi-line one, so the path flag under the wrong name is the one
    // thing that can stop the read.
    const struct {
        domaintest::ClassRow region;
        // The element is called R rather than after the class; the expected line still concerns
        // the attribute, so the read gets that far whatever the element's name.
        const char* text;
        // Names the spelling the class looks for, not the one present in the text.
        const char* line;
    } cases[] = {
        {DOMAIN_TEST_ROW(LoiterRegionParam) "<R TargetTypeConstrain=\"true\" TargetType=\"1\" "
                                            "TargetSizeConstrain=\"true\" MinTargetSize=\"1\" "
                                            "MaxTargetSize=\"1\" MinTime=\"1\" AnalysisPath=\"true\"/>",
         "LoiterRegionParamXml::parseDomainXmlNode get IsAnalysisPath failed \n"},
        {DOMAIN_TEST_ROW(MultiLoiterRegionParam) "<R TargetSizeConstrain=\"true\" MinTargetSize=\"1\" "
                                                 "MaxTargetSize=\"1\" MinTime=\"1\" IsAnalysisPath=\"true\" "
                                                 "ForbiddenType=\"true\" Minimum=\"1\" Maximum=\"1\"/>",
         "MultiLoiterRegionParamXml::parseDomainXmlNode get AnalysisPath failed \n"},
    };
    // Unlike the table test, nothing is written first: a written element would carry the right
    // spelling.
    for (const auto& c : cases) {
        std::unique_ptr<BaseDomain> read(c.region.create());
        // Parsed before the capture starts, so the expected text covers the read alone.
        domaintest::Node node = domaintest::parse(c.text);
        ScopedConsoleCapture console;
        // The flag's value is "true" in both texts, so a false answer comes from its name and not
        // from its content.
        EXPECT_FALSE(dom::readOne(c.region.desc(), node, *read));
        // Also shows that the attributes before the flag were accepted silently, as no other line
        // may appear.
        EXPECT_EQ(console.take(), c.line);
    }
}

}  // namespace
