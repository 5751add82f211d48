// PTZ accessories and display settings: attribute order and spellings, reads
// that reset what is missing, list items of any name, the type check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzAccessories.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Runs the accessory classes through shared round-trip checks and then pins single rules of their
// XML mappings. The class lists come from two macros, one for registered classes and one for
// classes without a registry entry, and each list feeds its own parameterised suite. The tests
// below them read small XML texts into objects that already hold values, so a field that a read
// fails to reset shows up as a leftover.
const domaintest::ClassRow kAccessoryRows[] = {PTZ_ACCESSORY_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzAccessoryClasses, PtzAccessoryRoundTrip, kAccessoryRows, 7);

const domaintest::ClassRow kAccessoryNested[] = {PTZ_ACCESSORY_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

// Adds nothing to the gtest base; TEST_P needs a fixture type that carries a ClassRow as its
// parameter.
class PtzAccessoryNestedOnly : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(PtzAccessoryNestedOnly, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 7);
}

INSTANTIATE_TEST_SUITE_P(PtzAccessoryNested, PtzAccessoryNestedOnly, ::testing::ValuesIn(kAccessoryNested),
                         domaintest::rowName);

TEST(PTZOSDParamXml, PositionTravelsAsXAndY)
{
    PTZOSDParam osd;
    osd.setX(10);
    osd.setY(20);
    EXPECT_EQ("<PTZOSDParam OSDType=\"0\" ShowTime=\"0\" X=\"10\" Y=\"20\" />\n",
              written<PTZOSDParamXml>("PTZOSDParam", osd));
    // PositionX is not a name the mapping reads, so X falls to 0 instead of keeping the 10 from
    // osd, while Y takes 7.
    const PTZOSDParam back = readFrom<PTZOSDParamXml>("<PTZOSDParam PositionX=\"5\" Y=\"7\"/>", osd);
    EXPECT_EQ(0, back.getX());
    EXPECT_EQ(7, back.getY());
}

TEST(ToneArmParamXml, MissingAttributesResetAndFlagsReadOnlyTheWordTrue)
{
    // A flag is true for the word "true" in any of the tested letter cases; "on", "yes" and "1"
    // give false. A number is read up to its first non-digit, so "12abc" gives 12.
    struct Case {
        const char* xml;
        bool armFlag;
        bool earFlag;
        int volume;
    } const cases[] = {
        {"<T Volume=\"9\"/>", false, false, 9},
        {"<T ToneArmEnableFlag=\"True\" ToneEarArmEnableFlag=\"TRUE\"/>", true, true, 0},
        {"<T ToneArmEnableFlag=\"on\" ToneEarArmEnableFlag=\"1\"/>", false, false, 0},
        {"<T ToneArmEnableFlag=\"yes\" Volume=\"12abc\"/>", false, false, 12},
    };
    for (const Case& c : cases) {
        // Each field starts away from its default, so a missing attribute that left the old value
        // would be noticed.
        ToneArmParam start;
        start.setChannelId(1);
        start.setToneArmEnableFlag(true);
        start.setToneArmType(2);
        start.setVolume(3);
        start.setToneEarArmEnableFlag(true);
        start.setToneEarArmType(4);
        start.setEarVolume(5);
        const ToneArmParam back = readFrom<ToneArmParamXml>(c.xml, start);
        EXPECT_EQ(c.armFlag, back.getToneArmEnableFlag()) << c.xml;
        EXPECT_EQ(c.earFlag, back.getToneEarArmEnableFlag()) << c.xml;
        EXPECT_EQ(c.volume, back.getVolume()) << c.xml;
        // These four fields start as 1, 2, 4 and 5, a sum of 12, and no case names them in its
        // XML, so the sum must drop to 0.
        EXPECT_EQ(
            0, back.getChannelId() + back.getToneArmType() + back.getToneEarArmType() + back.getEarVolume())
            << c.xml;
    }
}

TEST(LightParamXml, ListItemsOfAnyNameAreRead)
{
    SafePointer<DomainXmlNode> node = parse(
        "<LightParamList><LightParam Enable=\"true\"/><Lamp/><BrushParam Enable=\"TRUE\"/></LightParamList>");
    std::vector<LightParam> list;
    ASSERT_TRUE(LightParamXml().parseDomainXmlNode(node, list));
    ASSERT_EQ(3u, list.size());
    EXPECT_TRUE(list[0].getEnable());
    // The Lamp element has no attributes but still counts as an item, read with Enable false.
    EXPECT_FALSE(list[1].getEnable());
    EXPECT_TRUE(list[2].getEnable());
}

TEST(TiltAngleDisplayParamXml, AnotherClassIsRefusedAndTheNodeStaysEmpty)
{
    SafePointer<DomainXmlNode> node(new DomainXmlNode("T"));
    VerticalMaxPositionParam other;
    TiltAngleDisplayParamXml xml;
    // The base interface accepts any BaseDomain, so an object of the wrong class gets past the
    // compiler and has to be refused at run time.
    IDomainXml& entry = xml;
    EXPECT_FALSE(entry.createDomainXmlNode(other, node));
    EXPECT_FALSE(entry.parseDomainXmlNode(node, other));
    EXPECT_EQ("<T />\n", print(node));
}

}  // namespace
