// Presets, the operation state recorded for them, the due-north position,
// channel speeds and fisheye presets: defaults a read does not give back, the
// three alarm I/O states, the bounded fisheye preset name and the list names.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/ptz/PtzPresets.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;
using Slots = std::array<unsigned char, 3>;

// Tests presets and the operation state nested in them, where the rules for missing input differ
// from field to field. Plain attributes reset, a missing operation info child keeps the old one,
// and a fisheye name that is too long is refused in favour of the old name. Most tests start from
// an object holding recognisable values and compare it after a read from short XML. The last test
// goes through the registry instead and compares the names that make a class or list with the
// names they report.
const domaintest::ClassRow kPresetRows[] = {PTZ_PRESET_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzPresetClasses, PtzPresetRoundTrip, kPresetRows, 4);

TEST(PTZSpeedXml, NewSpeedWrites32AndAReadWithoutItGivesZero)
{
    // 32 is the speed of a new object only. A read that finds no Speed attribute stores 0, as the
    // cases below show.
    EXPECT_EQ("<PTZSpeed ChannelId=\"0\" Speed=\"32\" />\n", written<PTZSpeedXml>("PTZSpeed", PTZSpeed()));
    struct Case {
        const char* xml;
        int channel;
        int speed;
    } const cases[] = {
        {"<PTZSpeed ChannelId=\"3\"/>", 3, 0},
        {"<PTZSpeed Speed=\"7\"/>", 0, 7},
        {"<PTZSpeed/>", 0, 0},
    };
    for (const Case& c : cases) {
        PTZSpeed back = readFrom<PTZSpeedXml>(c.xml);
        EXPECT_EQ(c.channel, back.getChannelId()) << c.xml;
        EXPECT_EQ(c.speed, back.getSpeed()) << c.xml;
    }
}

TEST(PTZOperationInfoXml, DefaultFormCarriesThreeStatesADoubleAndTheV2Position)
{
    // The three state elements are written even when the values are 0, and the double carries six
    // decimals. The position child is written under its V2 name although the getter in other tests
    // returns the same attributes.
    EXPECT_EQ(
        "<I CommonID=\"0\" PanSpeed=\"0\" TiltSpeed=\"0\" ZoomSpeedValue=\"0\" FocusSpeedValue=\"0\" "
        "DirectionValue=\"0\" StopTime=\"0\" Type=\"0\" PTZVersion=\"\" MCUTemperature=\"0.000000\" "
        "VerticalMaxPosition=\"0\">\n"
        "\t<PTZPointParamV2 PanPosion=\"0\" TiltPosion=\"0\" ZoomValue=\"0\" DZoomValue=\"0\" "
        "DayFocusValue=\"0\" "
        "NightFocusValue=\"0\" />\n"
        "\t<AlarmIOStateList>\n"
        "\t\t<AlarmIOState AlarmIOState=\"0\" />\n"
        "\t\t<AlarmIOState AlarmIOState=\"0\" />\n"
        "\t\t<AlarmIOState AlarmIOState=\"0\" />\n"
        "\t</AlarmIOStateList>\n"
        "</I>\n",
        written<PTZOperationInfoXml>("I", PTZOperationInfo()));
    // 36.75 has an exact binary form, so the comparison does not depend on rounding.
    PTZOperationInfo back =
        readFrom<PTZOperationInfoXml>("<I MCUTemperature=\"36.75\"><PTZPointParamV2 PanPosion=\"9\"/></I>");
    EXPECT_DOUBLE_EQ(36.75, back.getMCUTemperature());
    EXPECT_EQ(9, back.getPTZPointParamV2().getPanPosion());
}

TEST(PTZOperationInfoXml, AlarmIOStatesTakeTheFirstThreeItemsByNameLowEightBits)
{
    const auto item = [](const char* v) { return std::string("<AlarmIOState AlarmIOState=\"") + v + "\"/>"; };
    struct Case {
        std::string children;
        Slots slots;
    } const cases[] = {
        {"<AlarmIOStateList>" + item("1") + item("2") + item("3") + item("4") + item("5") +
             "</AlarmIOStateList>",
         {1, 2, 3}},
        {"<AlarmIOStateList>" + item("7") + "</AlarmIOStateList>", {7, 0, 0}},
        {"", {0, 0, 0}},
        {"<AlarmIOStateList>" + item("300") + item("-1") + item("256") + "</AlarmIOStateList>", {44, 255, 0}},
        {"<AlarmIOStateList><Other AlarmIOState=\"9\"/>" + item("6") + "<AlarmIOState/>" + item("8") +
             "</AlarmIOStateList>",
         {6, 0, 8}},
        {"<AlarmIOStateList>" + item("1") + "</AlarmIOStateList><AlarmIOStateList>" + item("2") + item("3") +
             "</AlarmIOStateList>",
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        PTZOperationInfo start;
        // Values 11 to 13 occur in no case, so a slot that is not reset is easy to spot.
        const unsigned char full[3] = {11, 12, 13};
        ASSERT_TRUE(start.setAlarmIOState(full, 3));
        PTZOperationInfo back = readFrom<PTZOperationInfoXml>("<I>" + c.children + "</I>", start);
        EXPECT_EQ(c.slots, back.getAlarmIOState()) << c.children;
    }
}

TEST(PTZOperationInfo, AlarmIOStateAccessorsRefuseNullPointersAndWrongSizes)
{
    const unsigned char values[4] = {5, 6, 7, 8};
    struct Case {
        const unsigned char* values;
        int count;
        bool answer;
        Slots slots;
    } const cases[] = {
        {values, 3, true, {5, 6, 7}},  {values, 1, true, {5, 2, 3}},   {values, 0, true, {1, 2, 3}},
        {values, 4, false, {1, 2, 3}}, {nullptr, 2, false, {1, 2, 3}}, {values, -1, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        PTZOperationInfo info;
        info.setAlarmIOState(Slots{1, 2, 3});
        EXPECT_EQ(c.answer, info.setAlarmIOState(c.values, c.count)) << c.count;
        EXPECT_EQ(c.slots, info.getAlarmIOState()) << c.count;
    }
    PTZOperationInfo info;
    info.setAlarmIOState(Slots{4, 5, 6});
    unsigned char buffer[3] = {0, 0, 0};
    // The copying getter refuses a size of 2 and a null pointer. The next check on buffer[0] shows
    // that a refused call did not write its first value.
    EXPECT_FALSE(info.getAlarmIOState(buffer, 2));
    EXPECT_FALSE(info.getAlarmIOState(nullptr, 3));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_TRUE(info.getAlarmIOState(buffer, 3));
    // The extra parentheses keep the preprocessor from splitting the braced lists at their commas.
    EXPECT_EQ((Slots{4, 5, 6}), (Slots{buffer[0], buffer[1], buffer[2]}));
}

TEST(PTZPresetXml, MissingOperationInfoKeepsTheOldOneAndListItemsStartFromDefaults)
{
    PTZPreset start;
    PTZOperationInfo info;
    info.setCommonID(4);
    start.setPTZOperationInfo(info);
    // The XML has no operation info child, so the preset keeps the one with CommonID 4, unlike its
    // plain attributes.
    PTZPreset back = readFrom<PTZPresetXml>("<PTZPreset PresetId=\"2\" PresetName=\"gate\"/>", start);
    EXPECT_EQ(4, back.getPTZOperationInfo().getCommonID());
    EXPECT_EQ("gate", back.getPresetName());
    // This read begins again from start, whose CommonID is 4. Because the child is present, it is
    // read as a whole, and the missing CommonID becomes 0.
    back = readFrom<PTZPresetXml>("<PTZPreset><PTZOperationInfo PanSpeed=\"3\"/></PTZPreset>", start);
    EXPECT_EQ(0, back.getPTZOperationInfo().getCommonID());
    EXPECT_EQ(3, back.getPTZOperationInfo().getPanSpeed());

    domaintest::Node list = domaintest::parse(
        "<PTZPresetList><A PresetId=\"1\"/><B><PTZOperationInfo CommonID=\"8\"/></B></PTZPresetList>");
    std::vector<PTZPreset> presets;
    ASSERT_TRUE(PTZPresetXml().parseDomainXmlNode(list, presets));
    ASSERT_EQ(2u, presets.size());
    // Item A has no operation info and must show the default 0. Nothing may carry over between
    // items, neither from an earlier one nor from the object the mapping read before.
    EXPECT_EQ(0, presets[0].getPTZOperationInfo().getCommonID());
    EXPECT_EQ(8, presets[1].getPTZOperationInfo().getCommonID());
}

TEST(FisheyePTZPreset, NameOfAtMost33CharactersAndAReadOfALongerOneKeepsTheOld)
{
    const std::string n33(33, 'a');
    const std::string n34(34, 'b');
    struct Case {
        std::string attribute;  // empty: no attribute
        bool present;
        std::string name;
    } const cases[] = {
        {n33, true, n33}, {n34, true, "old"}, {"", true, ""}, {"", false, ""}, {"new", true, "new"},
    };
    for (const Case& c : cases) {
        FisheyePTZPreset start;
        // The old name must really be stored, or the case of the overlong name would prove
        // nothing.
        ASSERT_TRUE(start.setPresetName("old"));
        const std::string xml = c.present ? "<F PresetId=\"1\" PresetName=\"" + c.attribute + "\"/>"
                                          : std::string("<F PresetId=\"1\"/>");
        FisheyePTZPreset back = readFrom<FisheyePTZPresetXml>(xml, start);
        EXPECT_EQ(c.name, back.getPresetName()) << xml;
        EXPECT_EQ(1, back.getPresetId());
    }
    FisheyePTZPreset preset;
    EXPECT_TRUE(preset.setPresetName(n33.c_str()));
    EXPECT_FALSE(preset.setPresetName(n34.c_str()));
    EXPECT_FALSE(preset.setPresetName(nullptr));
    // Neither the overlong name nor the null pointer may disturb the name accepted before them.
    EXPECT_EQ(n33, preset.getPresetName());
    EXPECT_EQ("<F CameraId=\"0\" DewarpMode=\"0\" PtzId=\"0\" PresetId=\"0\" PresetName=\"" + n33 + "\" />\n",
              written<FisheyePTZPresetXml>("F", preset));
}

TEST(PtzPresetRegistry, NorthListMadeFromItsV2NameAndFisheyeListFromTheBareName)
{
    ASSERT_TRUE(registerModelDomains());
    struct Case {
        const char* name;
        bool list;   // through createDomainList, else createDomainByName
        int typeId;  // 0: nothing made
        int elementTypeId;
        const char* writtenAs;
    } const cases[] = {
        {"PTZNorthV2List", false, 99999, 242, "PTZNorthList"},
        {"PTZNorthList", false, 0, 0, nullptr},
        {"FisheyePTZPreset", true, 99999, 4505, "FisheyePTZPresetList"},
        {"FisheyePTZPreset", false, 4505, 0, "FisheyePTZPreset"},
        {"FisheyePTZPresetList", false, 0, 0, nullptr},
        {"PTZSpeedList", false, 99999, 253, "PTZSpeedList"},
        {"PTZOperationInfo", false, 243, 0, "PTZOperationInfo"},
        {"PTZPresetList", false, 99999, 248, "PTZPresetList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Anything the factory prints during the lookup is captured and dropped.
        testing::internal::CaptureStdout();
        std::unique_ptr<BaseDomain> made(c.list ? DomainFactory::createDomainList(c.name)
                                                : DomainFactory::createDomainByName(c.name));
        // The capture has to end before the early continue below, because gtest allows one stdout
        // capture at a time and the next case starts another.
        testing::internal::GetCapturedStdout();
        if (c.typeId == 0) {
            EXPECT_EQ(nullptr, made);
            continue;
        }
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.typeId, made->getTypeId());
        // An element id of 0 marks a single object, for which the cast to a container would be
        // invalid.
        if (c.elementTypeId != 0) {
            EXPECT_EQ(c.elementTypeId, static_cast<DomainContainer&>(*made).getElementTypeId());
        }
        std::string name;
        EXPECT_TRUE(DomainFactory::domainNameOf(*made, name));
        EXPECT_EQ(c.writtenAs, name);
    }
}

}  // namespace
