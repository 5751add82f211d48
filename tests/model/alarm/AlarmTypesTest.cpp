// Alarm types, alarm data and the alarm centre settings: attribute order,
// lenient numbers and flags, the 16-bit port, and lists of any child names.

#include <gtest/gtest.h>

#include <string>

#include "model/alarm/AlarmTypes.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The tests check how alarm attributes turn into numbers, flags and text and back again. Missing
// attributes are reset to zero or empty text, numbers are read leniently and flags accept only the
// word true. Objects are filled before a read where a reset has to be visible, and default objects
// are written where the attribute order is the point.
TEST(AlarmDataXml, WritesSevenAttributesInOrderAndResetsMissingOnes)
{
    EXPECT_EQ(
        "<AlarmData AlarmSourceId=\"0\" AlarmSourceName=\"\" AlarmTime=\"0\" AlarmType=\"0\" EventType=\"0\" "
        "AlarmCode=\"0\" AlarmFlag=\"0\" />\n",
        modeltest::write<AlarmDataXml>(AlarmData(), "AlarmData"));
    AlarmData data;
    data.setAlarmSourceName("door");
    data.setAlarmCode(3);
    modeltest::read<AlarmDataXml>("<AlarmData />", data);
    EXPECT_EQ("", data.getAlarmSourceName());
    EXPECT_EQ(0, data.getAlarmCode());
    EXPECT_EQ("<AlarmEvent AlarmType=\"0\" AlarmId=\"0\" />\n",
              modeltest::write<AlarmEventXml>(AlarmEvent(), "AlarmEvent"));
}

// The port wraps modulo 65536 instead of being refused: 70000 - 65536 = 4464, and -1 becomes
// 65535. The value "1" does not switch the flag on.
TEST(AlarmServiceParamXml, PortKeepsLowSixteenBitsAndFlagReadsTrueInAnyCase)
{
    struct Case {
        const char* element;
        int port;
        bool enabled;
    } const cases[] = {
        {"<S AlarmCenterServerPort=\"70000\" AlarmCenterEnableFlag=\"TrUe\" />", 4464, true},
        {"<S AlarmCenterServerPort=\"-1\" AlarmCenterEnableFlag=\"1\" />", 65535, false},
    };
    for (const Case& c : cases) {
        AlarmServiceParam param;
        modeltest::read<AlarmServiceParamXml>(c.element, param);
        EXPECT_EQ(c.port, param.getAlarmCenterServerPort()) << c.element;
        EXPECT_EQ(c.enabled, param.getAlarmCenterEnableFlag()) << c.element;
    }
    // The highest port must be written as 65535, so the stored 16 bits are not treated as a signed
    // number on the way out.
    AlarmServiceParam param;
    param.setAlarmCenterServerPort(65535);
    EXPECT_EQ(
        "<S AlarmCenterEnableFlag=\"false\" AlarmCenterServerIP=\"\" AlarmCenterServerPort=\"65535\" "
        "IPProtoVer=\"0\" />\n",
        modeltest::write<AlarmServiceParamXml>(param, "S"));
}

// Reading stops at the first character that is no digit: "12ab" gives 12, and "x12" has no leading
// digits and gives 0.
TEST(AlarmTypeXml, NumbersReadTheirLeadingDigitsAndListsTakeAnyChild)
{
    AlarmType type;
    modeltest::read<AlarmTypeXml>("<T AlarmTypeId=\"x12\" />", type);
    EXPECT_EQ(0, type.getAlarmTypeId());
    modeltest::read<AlarmTypeXml>("<T AlarmTypeId=\"12ab\" />", type);
    EXPECT_EQ(12, type.getAlarmTypeId());

    DomainVectorContainer<AlarmType> list;
    modeltest::read<AlarmTypeXml>("<AlarmTypeList><A /><B /><AlarmType AlarmTypeId=\"3\" /></AlarmTypeList>",
                                  list);
    // All three children become items whatever they are called, and the order is kept, so the id 3
    // is found last.
    ASSERT_EQ(3u, list.elements.size());
    EXPECT_EQ(3, list.elements[2].getAlarmTypeId());
    const std::string text = modeltest::write<AlarmTypeXml>(list, "AlarmTypeList");
    // Writing restores one fixed item name, AlarmType, for items that were read as A or B.
    EXPECT_NE(std::string::npos, text.find("\t<AlarmType AlarmTypeId=\"3\" AlarmTypeName=\"\" />\n")) << text;
}

}  // namespace
