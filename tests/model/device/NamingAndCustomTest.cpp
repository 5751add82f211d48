// Languages, working modes, device naming and customisation: abilities whose
// lists empty when missing, the strict named value and the display switches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/device/Customisation.h"
#include "model/device/LanguagesModes.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/DomainWalk.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

// Checks the mappings for languages, working modes, user-defined parameters, device names, smart
// configuration values and display switches. Most objects are given old values before a read, so
// the checks show whether a missing part was reset or kept. Abilities and display switches accept
// missing parts and fall back to empty or false, while the named value fails at its first missing
// attribute. Written forms are compared as whole texts, which also fixes the order of attributes
// and items.
TEST(DeviceAbilityLists, MissingListEmptiesAndChildrenOfAnyNameAreItems)
{
    LanguageAbility languages;
    walk::fill(LanguageAbility::domainDesc(), languages, 1);
    ASSERT_TRUE(readCaptured<LanguageAbilityXml>("<LanguageAbility/>", languages).answer);
    EXPECT_TRUE(languages.getLanguageTypeList().empty());
    const devicetest::ReadOutcome outcome = readCaptured<LanguageAbilityXml>(
        "<LanguageAbility><LanguageTypeList><LanguageType LanguageID=\"1\" LanguageName=\"en\"/>"
        "<Language LanguageID=\"2\"/></LanguageTypeList></LanguageAbility>",
        languages);
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    // The second child is called Language and still counts as an item; its missing name is read as
    // empty without a message.
    ASSERT_EQ(2u, languages.getLanguageTypeList().size());
    EXPECT_EQ(2, languages.getLanguageTypeList()[1].getLanguageID());
    EXPECT_EQ("", languages.getLanguageTypeList()[1].getLanguageName());

    const std::string none = writtenAs<WorkingModeAbilityXml>("WorkingModeAbility", WorkingModeAbility());
    EXPECT_EQ("<WorkingModeAbility>\n\t<WorkingModeList />\n</WorkingModeAbility>\n", none);
    // The text of an empty ability is read over a filled one, so an empty list element clears the
    // old modes just as a missing element does.
    WorkingModeAbility modes;
    walk::fill(WorkingModeAbility::domainDesc(), modes, 1);
    ASSERT_TRUE(readCaptured<WorkingModeAbilityXml>(none, modes).answer);
    EXPECT_TRUE(modes.getWorkingModeList().empty());

    UserDefineParam param;
    for (const char* text : {"<UserDefineParam ParamType=\"t\"/>",
                             "<UserDefineParam ParamType=\"t\"><ParamItemList/></UserDefineParam>"}) {
        // Filled again for each text, since the first read has already emptied the list.
        walk::fill(UserDefineParam::domainDesc(), param, 1);
        ASSERT_TRUE(readCaptured<UserDefineParamXml>(text, param).answer) << text;
        EXPECT_TRUE(param.getParamItemList().empty()) << text;
        EXPECT_EQ("t", param.getParamType());
    }
    // Each item sets only one of its two texts, which shows that the empty attribute is written as
    // well. The ParamType "t" expected below is left from the last read of the loop.
    std::vector<UserDefineParamItem> items(2);
    items[0].setParamItemType("a");
    items[1].setParamItemValue("b");
    param.setParamItemList(items);
    EXPECT_EQ(
        "<UserDefineParam ParamType=\"t\">\n\t<ParamItemList>\n"
        "\t\t<UserDefineParamItem ParamItemType=\"a\" ParamItemValue=\"\" />\n"
        "\t\t<UserDefineParamItem ParamItemType=\"\" ParamItemValue=\"b\" />\n"
        "\t</ParamItemList>\n</UserDefineParam>\n",
        writtenAs<UserDefineParamXml>("UserDefineParam", param));
}

TEST(DeviceNamingXml, AttributeOrderAndListItems)
{
    DeviceType type;
    type.setDeviceTypeId(3);
    type.setDeviceTypeName("NVR");
    EXPECT_EQ("<DeviceType DeviceTypeId=\"3\" DeviceTypeName=\"NVR\" />\n",
              writtenAs<DeviceTypeXml>("DeviceType", type));
    DomainVectorContainer<DeviceName> names;
    // Two of the three names stay empty, and their items must still be written, so the third keeps
    // its position.
    names.elements.resize(3);
    names.elements[2].setName("c");
    EXPECT_EQ(
        "<DeviceNameList>\n\t<DeviceName Name=\"\" />\n\t<DeviceName Name=\"\" />\n\t<DeviceName Name=\"c\" "
        "/>\n"
        "</DeviceNameList>\n",
        writtenAs<DeviceNameXml>("DeviceNameList", static_cast<const BaseDomain&>(names)));
    LanguageType language;
    // The old name has to disappear: a missing attribute resets the field here and does not fail
    // the read, unlike in the strict named value below.
    language.setLanguageName("old");
    ASSERT_TRUE(readCaptured<LanguageTypeXml>("<LanguageType LanguageID=\"9\"/>", language).answer);
    EXPECT_EQ(9, language.getLanguageID());
    EXPECT_EQ("", language.getLanguageName());
}

TEST(SmartConfigureParamXml, StrictReadOfNameThenValue)
{
    // Name is read and stored before Value. Without Value the new name "n" is therefore already in
    // place beside the old value, whereas without Name the read stops at once and the "v" that is
    // present is ignored. An empty Value counts as present.
    const struct {
        const char* text;
        bool answer;
        const char* name;
        const char* value;
        const char* console;
    } cases[] = {
        {"<SmartConfigureParam Name=\"n\" Value=\"v\"/>", true, "n", "v", ""},
        {"<SmartConfigureParam Name=\"n\" Value=\"\"/>", true, "n", "", ""},
        {"<SmartConfigureParam Name=\"n\"/>", false, "n", "old value",
         "SmartConfigureParamXml::parseDomainXmlNode get Value failed \n"},
        {"<SmartConfigureParam Value=\"v\"/>", false, "old name", "old value",
         "SmartConfigureParamXml::parseDomainXmlNode get Name failed \n"},
    };
    for (const auto& c : cases) {
        // Both fields start with recognisable old texts, so each case shows which of them the read
        // reached.
        SmartConfigureParam param;
        param.setName("old name");
        param.setValue("old value");
        const devicetest::ReadOutcome outcome = readCaptured<SmartConfigureParamXml>(c.text, param);
        EXPECT_EQ(c.answer, outcome.answer) << c.text;
        EXPECT_EQ(c.console, outcome.console) << c.text;
        EXPECT_EQ(c.name, param.getName()) << c.text;
        EXPECT_EQ(c.value, param.getValue()) << c.text;
    }
    DomainVectorContainer<SmartConfigureParam> list;
    list.elements.resize(1);
    list.elements[0].setName("kept");
    // The first item is complete and the second lacks its name. The list is taken over only as a
    // whole, so the one old element remains and "a" is not stored.
    const devicetest::ReadOutcome outcome = readCaptured<SmartConfigureParamXml>(
        "<SmartConfigureParamList><SmartConfigureParam Name=\"a\" Value=\"1\"/><SmartConfigureParam "
        "Value=\"2\"/>"
        "</SmartConfigureParamList>",
        static_cast<BaseDomain&>(list));
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ("SmartConfigureParamXml::parseDomainXmlNode get Name failed \n", outcome.console);
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ("kept", list.elements[0].getName());
}

TEST(SpecialCustomXml, MissingSwitchesReadFalseAndAllSixAreWritten)
{
    SpecialCustom custom;
    // Old values in all the switches make sure that the false results below come from the read
    // itself.
    walk::fill(SpecialCustom::domainDesc(), custom, 1);
    // "True" is accepted in spite of its capital letter, while "1" is read as false. The four
    // switches not named here become false without a message.
    const devicetest::ReadOutcome outcome = readCaptured<SpecialCustomXml>(
        "<SpecialCustom BitRateShowFlag=\"True\" FrameRateShowFlag=\"1\"/>", custom);
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    // Writing the object back checks all six switches at once and shows that the order is fixed by
    // the mapping: FrameRateShowFlag comes before BitRateShowFlag, although the text read had them
    // the other way round.
    EXPECT_EQ(
        "<SpecialCustom DispalyInfoShowFlag=\"false\" StreamNameShowFlag=\"false\" "
        "EncodeTypeShowFlag=\"false\" "
        "ResolutionNameShowFlag=\"false\" FrameRateShowFlag=\"false\" BitRateShowFlag=\"true\" />\n",
        writtenAs<SpecialCustomXml>("SpecialCustom", custom));
}

}  // namespace
