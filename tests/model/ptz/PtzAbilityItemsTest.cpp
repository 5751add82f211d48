// PTZ function ability items: attribute order per item, reads that reset what
// is missing, Enable true only for the word true, and the scan item named by
// its class inside a list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzAbilityItems.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Holds the item classes that can be reached through the registry; the classes that exist solely
// as nested items have their own table further down.
const domaintest::ClassRow kItemRows[] = {PTZ_ABILITY_ITEM_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzAbilityItemClasses, PtzAbilityItemRoundTrip, kItemRows, 8);

// These classes come from the unregistered list, so they need a separate suite whose check does
// not expect the registry to create them.
const domaintest::ClassRow kItemNested[] = {PTZ_ABILITY_ITEM_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

class PtzAbilityItemNestedOnly : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(PtzAbilityItemNestedOnly, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 8);
}

// Runs the nested check once per table row and takes the test name from the row, so a failure
// points to the class concerned.
INSTANTIATE_TEST_SUITE_P(PtzAbilityItemNested, PtzAbilityItemNestedOnly, ::testing::ValuesIn(kItemNested),
                         domaintest::rowName);

TEST(PtzAbilityItemXml, DefaultItemsWriteTheirAttributesInTheirOwnOrder)
{
    // The three items share a flag at the end but not the order before it: the tour puts its
    // preset count first, the preset item puts it after the id range. One common attribute order
    // would not fit them.
    EXPECT_EQ("<I TourMaxPresetNum=\"0\" TourBeginID=\"0\" TourEndID=\"0\" Enable=\"false\" />\n",
              written<TourAbilityParamXml>("I", TourAbilityParam()));
    EXPECT_EQ("<I IDRangeFrom=\"0\" IDRangeTo=\"0\" MaxPresetNum=\"0\" Enable=\"false\" />\n",
              written<PresetPosAbilityParamXml>("I", PresetPosAbilityParam()));
    EXPECT_EQ(
        "<I TraceMaxSecond=\"0\" TraceMaxCmdNum=\"0\" TraceBeginID=\"0\" TraceEndID=\"0\" Enable=\"false\" "
        "/>\n",
        written<TraceAbilityParamXml>("I", TraceAbilityParam()));
}

TEST(ScanAbilityParamXml, MissingAttributesResetAndEnableReadsOnlyTheWordTrue)
{
    // Numbers are read leniently: the leading space is skipped and the x ends the number, so the
    // last case gives -3. The flag accepts TRUE in capitals, but 1 and yes both read as false.
    struct Case {
        const char* xml;
        int maxScanNum;
        bool enable;
    } const cases[] = {
        {"<ScanAbilityParam MaxScanNum=\"8\"/>", 8, false},
        {"<ScanAbilityParam Enable=\"TRUE\"/>", 0, true},
        {"<ScanAbilityParam Enable=\"1\"/>", 0, false},
        {"<ScanAbilityParam Enable=\"yes\" MaxScanNum=\" -3x\"/>", -3, false},
    };
    for (const Case& c : cases) {
        // Begin and end ids are set although no case mentions them, so both must fall back to 0.
        // The flag starts as true, so a false result shows it was really overwritten.
        ScanAbilityParam start;
        start.setScanBeginID(1);
        start.setScanEndID(2);
        start.setEnable(true);
        const ScanAbilityParam back = readFrom<ScanAbilityParamXml>(c.xml, start);
        EXPECT_EQ(c.maxScanNum, back.getMaxScanNum()) << c.xml;
        EXPECT_EQ(0, back.getScanBeginID()) << c.xml;
        EXPECT_EQ(0, back.getScanEndID()) << c.xml;
        EXPECT_EQ(c.enable, back.getEnable()) << c.xml;
    }
    GuardPosAbilityParam guard;
    guard.setEnable(true);
    EXPECT_FALSE(readFrom<GuardPosAbilityParamXml>("<GuardPosAbilityParam/>", guard).getEnable());
}

TEST(ScanAbilityParamXml, ListItemsAreNamedByTheClass)
{
    // The caller supplies the parent node and its name; the list form of the mapping adds one
    // child per entry and names it after the class, ScanAbilityParam.
    SafePointer<DomainXmlNode> node(new DomainXmlNode("L"));
    ASSERT_TRUE(ScanAbilityParamXml().createDomainXmlNode(std::vector<ScanAbilityParam>(1), node));
    EXPECT_EQ(
        "<L>\n\t<ScanAbilityParam MaxScanNum=\"0\" ScanBeginID=\"0\" ScanEndID=\"0\" Enable=\"false\" "
        "/>\n</L>\n",
        print(node));
}

}  // namespace
