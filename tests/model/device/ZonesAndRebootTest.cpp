// Time zones, timed reboots, reboot kinds and reset orders: lists of objects
// emptied by a missing wrapper, lists of numbers kept, bools in any letter
// case, and the strict reboot kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/device/RebootSchedules.h"
#include "model/device/TimeZones.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/DomainWalk.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

TEST(TimeZoneAbilityXml, ZonesTravelInOrderAndAMissingListEmpties)
{
    TimeZoneAbility ability;
    // The zones have different fields filled, so the expected text shows both the order of the
    // items and that empty names are written.
    std::vector<TimeZoneType> zones(2);
    zones[0].setTimeZoneID(1);
    zones[0].setTimeZoneName("Berlin");
    zones[1].setTimeZoneID(2);
    zones[1].setSTDTimeZoneAbbreviation("EST");
    ability.setTimeZoneTypeList(zones);
    const std::string text = writtenAs<TimeZoneAbilityXml>("TimeZoneAbility", ability);
    EXPECT_EQ(
        "<TimeZoneAbility>\n\t<TimeZoneTypeList>\n"
        "\t\t<TimeZoneType TimeZoneID=\"1\" TimeZoneName=\"Berlin\" STDTimeZoneAbbreviation=\"\" "
        "DSTTimeZoneAbbreviation=\"\" />\n"
        "\t\t<TimeZoneType TimeZoneID=\"2\" TimeZoneName=\"\" STDTimeZoneAbbreviation=\"EST\" "
        "DSTTimeZoneAbbreviation=\"\" />\n"
        "\t</TimeZoneTypeList>\n</TimeZoneAbility>\n",
        text);
    TimeZoneAbility back;
    ASSERT_TRUE(readCaptured<TimeZoneAbilityXml>(text, back).answer);
    ASSERT_EQ(2u, back.getTimeZoneTypeList().size());
    EXPECT_EQ("EST", back.getTimeZoneTypeList()[1].getSTDTimeZoneAbbreviation());

    EXPECT_EQ("<TimeZoneAbility>\n\t<TimeZoneTypeList />\n</TimeZoneAbility>\n",
              writtenAs<TimeZoneAbilityXml>("TimeZoneAbility", TimeZoneAbility()));
    // This reads into the object that still holds both zones. A missing wrapper clears them, and
    // it counts as a normal read: the answer is true and nothing is printed.
    const devicetest::ReadOutcome outcome = readCaptured<TimeZoneAbilityXml>("<TimeZoneAbility/>", ability);
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    EXPECT_TRUE(ability.getTimeZoneTypeList().empty());

    // A single zone follows the same reset rule: the id comes from the text, and the three names
    // left over from the fill become empty.
    TimeZoneType zone;
    walk::fill(TimeZoneType::domainDesc(), zone, 1);
    ASSERT_TRUE(readCaptured<TimeZoneTypeXml>("<TimeZoneType TimeZoneID=\"5\"/>", zone).answer);
    EXPECT_EQ(5, zone.getTimeZoneID());
    EXPECT_EQ("", zone.getTimeZoneName());
    EXPECT_EQ("", zone.getSTDTimeZoneAbbreviation());
    EXPECT_EQ("", zone.getDSTTimeZoneAbbreviation());
}

// The switches of these classes read "true"/"false" in any letter case;
// any other text, a missing attribute included, reads false.
TEST(ZoneAndRebootFlags, TrueInAnyCaseOnly)
{
    // An empty text means the attribute is present without content, while the null pointer means
    // it is left out. Both must read false, but they reach the reader by different inputs.
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"false", false}, {"FALSE", false},
                 {"1", false},   {"yes", false}, {"", false},    {nullptr, false}};
    for (const auto& c : cases) {
        // The pointer is tested first because building a string from a null pointer is undefined.
        const std::string attribute = c.text ? std::string("=\"") + c.text + "\"" : std::string();
        SCOPED_TRACE(attribute);
        TimeZoneParam zone;
        // The flag starts as the opposite of the expected value, so a read that leaves it alone
        // fails in every row. The offset of 60 is in neither text and must drop to 0.
        zone.setDSTOpenFlag(!c.value);
        zone.setDSTOffset(60);
        // For the null case the whole element is bare, so TimeZone is missing too; otherwise the
        // attribute under test is placed before it. The two reboot classes below go through the
        // same steps with their own flag.
        ASSERT_TRUE(
            readCaptured<TimeZoneParamXml>(
                c.text ? "<TimeZoneParam DSTOpenFlag" + attribute + " TimeZone=\"3\"/>" : "<TimeZoneParam/>",
                zone)
                .answer);
        EXPECT_EQ(c.value, zone.getDSTOpenFlag());
        EXPECT_EQ(0, zone.getDSTOffset());
        TimeRebootParam timed;
        timed.setTimeRebootEnableFlag(!c.value);
        ASSERT_TRUE(
            readCaptured<TimeRebootParamXml>(
                c.text ? "<TimeRebootParam TimeRebootEnableFlag" + attribute + "/>" : "<TimeRebootParam/>",
                timed)
                .answer);
        EXPECT_EQ(c.value, timed.getTimeRebootEnableFlag());
        NVRTimeRebootParam weekly;
        weekly.setEnableTimeReboot(!c.value);
        ASSERT_TRUE(
            readCaptured<NVRTimeRebootParamXml>(
                c.text ? "<NVRTimeRebootParam EnableTimeReboot" + attribute + "/>" : "<NVRTimeRebootParam/>",
                weekly)
                .answer);
        EXPECT_EQ(c.value, weekly.getEnableTimeReboot());
    }
    TimeZoneParam on;
    on.setDSTOpenFlag(true);
    // Reading accepts any letter case, but writing uses lower case. The blanks around the searched
    // text make sure that a whole attribute is matched.
    EXPECT_NE(std::string::npos,
              writtenAs<TimeZoneParamXml>("TimeZoneParam", on).find(" DSTOpenFlag=\"true\" "));
}

TEST(TimeZoneParamXml, AnotherClassIsRefusedByBothEntryPoints)
{
    TimeZoneType zone;
    zone.setTimeZoneName("kept");
    domaintest::Node node = domaintest::make("X");
    // The cast selects the entry point that takes any domain object, where the class is checked at
    // run time. A refused write must leave the node bare.
    EXPECT_FALSE(TimeZoneParamXml().createDomainXmlNode(static_cast<const BaseDomain&>(zone), node));
    EXPECT_EQ("<X />\n", domaintest::print(node));
    node = domaintest::parse("<TimeZoneType TimeZoneName=\"other\"/>");
    // The text would give the zone a new name if it were applied, so the surviving name shows that
    // refusal happens before anything is stored.
    EXPECT_FALSE(TimeZoneParamXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(zone)));
    EXPECT_EQ("kept", zone.getTimeZoneName());
}

TEST(RebootObjectLists, AMissingWrapperEmptiesAndChildrenOfAnyNameAreItems)
{
    TimeRebootParam timed;
    walk::fill(TimeRebootParam::domainDesc(), timed, 2);
    ASSERT_TRUE(readCaptured<TimeRebootParamXml>("<TimeRebootParam/>", timed).answer);
    EXPECT_FALSE(timed.getTimeRebootEnableFlag());
    EXPECT_TRUE(timed.getRebootTimeList().empty());

    // The read above emptied the list, so the object is filled again to show that the new items
    // replace old ones and are not added to them.
    walk::fill(TimeRebootParam::domainDesc(), timed, 2);
    ASSERT_TRUE(
        readCaptured<TimeRebootParamXml>("<TimeRebootParam><RebootTimeList><A Month=\"3\" Second=\"59\"/>"
                                         "<B/></RebootTimeList></TimeRebootParam>",
                                         timed)
            .answer);
    ASSERT_EQ(2u, timed.getRebootTimeList().size());
    EXPECT_EQ(3, timed.getRebootTimeList()[0].getMonth());
    EXPECT_EQ(59, timed.getRebootTimeList()[0].getSecond());
    // B has no attributes but still counts as an item, and it must equal a freshly built reboot
    // time. The text in where is printed if the comparison fails.
    std::string where;
    EXPECT_TRUE(walk::equal(RebootTime::domainDesc(), RebootTime(), timed.getRebootTimeList()[1], &where))
        << where;

    // The week list follows the same rule: a missing wrapper clears it, although the enable flag
    // in the same text is read normally.
    NVRTimeRebootParam weekly;
    walk::fill(NVRTimeRebootParam::domainDesc(), weekly, 2);
    ASSERT_TRUE(readCaptured<NVRTimeRebootParamXml>("<NVRTimeRebootParam EnableTimeReboot=\"true\"/>", weekly)
                    .answer);
    EXPECT_TRUE(weekly.getEnableTimeReboot());
    EXPECT_TRUE(weekly.getWeekList().empty());
}

// A weekly time list's text as a reset order's hold-type list.
std::string asHoldTypes(std::string text)
{
    // Works on the function's own copy of the text. The search goes on behind the inserted piece,
    // so a replacement that contains the searched word can't be matched again.
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    // The wrapper name is parked as a single control byte while the item and attribute names
    // change, then it gets its final form. A TimeList holding a Time item with Time 5 becomes a
    // HoldTypeList holding a HoldType item with HoldType 5. An item called Other keeps its name,
    // so the foreign-item case still works.
    replaceAll("TimeList", "\x01");
    replaceAll("Time", "HoldType");
    replaceAll("\x01", "HoldTypeList");
    return text;
}

TEST(RebootNumberLists, KeptUnlessTheWrapperHoldsAnItemOfTheName)
{
    const std::vector<int> kept = {11, 12};
    const struct {
        const char* list;  // the wrapper and its items, or nothing
        std::vector<int> values;
    } cases[] = {
        {"<TimeList><Time Time=\"3600\"/><Time/><Time Time=\"7200\"/></TimeList>", {3600, 7200}},
        {"<TimeList><Time/></TimeList>", {}},
        {"<TimeList><Other Time=\"5\"/></TimeList>", kept},
        {"<TimeList/>", kept},
        {"", kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        RebootWeekTime day;
        day.setWeek(4);
        day.setTimeList(kept);
        ASSERT_TRUE(readCaptured<RebootWeekTimeXml>(
                        std::string("<RebootWeekTime>") + c.list + "</RebootWeekTime>", day)
                        .answer);
        EXPECT_EQ(c.values, day.getTimeList());
        // The week was 4 and is missing from the text, so it is reset even in the rows where the
        // list is kept.
        EXPECT_EQ(0, day.getWeek());

        // The same rule for the hold types of a reset order.
        const std::string holds = asHoldTypes(c.list);
        DeviceResetCommandInfo reset;
        reset.setHoldTypeList(kept);
        ASSERT_TRUE(readCaptured<DeviceResetCommandInfoXml>(
                        "<DeviceResetCommandInfo>" + holds + "</DeviceResetCommandInfo>", reset)
                        .answer);
        EXPECT_EQ(c.values, reset.getHoldTypeList()) << holds;
    }
    // An empty list is written as an empty wrapper, and reading that keeps whatever the target
    // holds. Copying an empty list through XML into a used object therefore does not clear it; the
    // 11 and 12 below remain.
    const std::string empty =
        writtenAs<DeviceResetCommandInfoXml>("DeviceResetCommandInfo", DeviceResetCommandInfo());
    EXPECT_EQ("<DeviceResetCommandInfo>\n\t<HoldTypeList />\n</DeviceResetCommandInfo>\n", empty);
    DeviceResetCommandInfo reset;
    reset.setHoldTypeList(kept);
    ASSERT_TRUE(readCaptured<DeviceResetCommandInfoXml>(empty, reset).answer);
    EXPECT_EQ(kept, reset.getHoldTypeList());
}

TEST(SystemRebootTypeXml, StrictReadStopsAtTheFirstMissingAttribute)
{
    // Attributes are stored one at a time, message type first. In the second row 3 is already
    // stored when the reboot type is found missing, so the object ends half updated at 3 and 2. In
    // the third row the read stops at once: the given 4 is not used, and 1 and 2 stay. A single
    // message names the attribute that stopped the read.
    const struct {
        const char* text;
        bool answer;
        int messageType;
        int rebootType;
        const char* console;
    } cases[] = {
        {"<SystemRebootType MessageType=\"3\" RebootType=\"4\"/>", true, 3, 4, ""},
        {"<SystemRebootType MessageType=\"3\"/>", false, 3, 2,
         "SystemRebootTypeXml::parseDomainXmlNode get RebootType failed \n"},
        {"<SystemRebootType RebootType=\"4\"/>", false, 1, 2,
         "SystemRebootTypeXml::parseDomainXmlNode get MessageType failed \n"},
    };
    for (const auto& c : cases) {
        SystemRebootType type;
        type.setMessageType(1);
        type.setRebootType(2);
        const devicetest::ReadOutcome outcome = readCaptured<SystemRebootTypeXml>(c.text, type);
        EXPECT_EQ(c.answer, outcome.answer) << c.text;
        EXPECT_EQ(c.console, outcome.console) << c.text;
        EXPECT_EQ(c.messageType, type.getMessageType()) << c.text;
        EXPECT_EQ(c.rebootType, type.getRebootType()) << c.text;
    }
    // One failing item fails the list read; the list object keeps its entries.
    DomainVectorContainer<SystemRebootType> list;
    list.elements.resize(1);
    // The first item of the text is complete and has reboot type 2. Finding one entry with the old
    // 8 afterwards shows that the good item was not stored either.
    list.elements[0].setRebootType(8);
    const devicetest::ReadOutcome outcome = readCaptured<SystemRebootTypeXml>(
        "<SystemRebootTypeList><SystemRebootType MessageType=\"1\" RebootType=\"2\"/>"
        "<SystemRebootType MessageType=\"1\"/></SystemRebootTypeList>",
        static_cast<BaseDomain&>(list));
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ("SystemRebootTypeXml::parseDomainXmlNode get RebootType failed \n", outcome.console);
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ(8, list.elements[0].getRebootType());
}

}  // namespace
