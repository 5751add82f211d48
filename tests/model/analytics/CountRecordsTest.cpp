// People counting queries and records: the 64-bit times carried as the signed
// low 32 bits, the bounded device texts, and reads that stop at the first
// missing attribute with its line.

#include <gtest/gtest.h>

#include <string>

#include "model/analytics/PeopleCounting.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Covers the counting item, the query condition and the query result, by writing records to XML
// and reading them back or by reading hand-written elements. Reads take attributes in a fixed
// order and stop at the first missing one, leaving earlier values stored in the item or query. A
// query result behaves differently: its old records stay unless the whole list parses. The writer
// below shares this one XML object with the round-trip test.
HCNTItemXml itemXml;

// Uses EXPECT and not ASSERT because gtest's fatal assertions work only in functions returning
// void. After a failed write the text is still returned, so the caller's own checks show what was
// produced.
std::string writtenItem(const HCNTItem& item)
{
    modeltest::Node node = modeltest::make("HCNTItem");
    EXPECT_TRUE(itemXml.createDomainXmlNode(item, node));
    return modeltest::print(node);
}

TEST(HCNTItemXml, TimesTravelAsTheSignedLowThirtyTwoBits)
{
    // Worked values: 4294967301 is 2^32 + 5, so its low 32 bits are 5. 2147483648 has only the top
    // bit set, which as a signed number is -2147483648. -2147483649 drops below the range and
    // comes round to 2147483647.
    struct Case {
        long long time;
        const char* text;
        long long readBack;
    } const cases[] = {
        {3600, "3600", 3600},
        {2147483647LL, "2147483647", 2147483647LL},
        {2147483648LL, "-2147483648", -2147483648LL},
        {4294967296LL + 5, "5", 5},
        {-1, "-1", -1},
        {-2147483649LL, "2147483647", 2147483647LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        HCNTItem item;
        item.setTime(c.time);
        const std::string text = writtenItem(item);
        // The closing quote is part of the search, so "5" cannot match a longer number that merely
        // begins with 5.
        EXPECT_NE(std::string::npos, text.find(std::string("Time=\"") + c.text + "\"")) << text;
        HCNTItem back;
        modeltest::Node node = modeltest::parse(text);
        EXPECT_TRUE(itemXml.parseDomainXmlNode(node, back));
        // Reading cannot restore the lost high bits, so times outside the signed 32-bit range come
        // back as a different number.
        EXPECT_EQ(c.readBack, back.getTime());
    }
}

TEST(HCNTItemXml, AFullRecordWritesItsSixAttributesInOrder)
{
    HCNTItem item;
    item.setTime(3600);
    item.setNumIn(12);
    item.setNumOut(9);
    EXPECT_TRUE(item.setDeviceId("ABC123"));
    EXPECT_TRUE(item.setDeviceIp("10.1.2.3"));
    item.setCameraId(2);
    // The whole output is compared, so a change in attribute order or spacing fails the test as
    // well as a wrong value.
    EXPECT_EQ(
        "<HCNTItem Time=\"3600\" NumIn=\"12\" NumOut=\"9\" DeviceId=\"ABC123\" DeviceIp=\"10.1.2.3\" "
        "CameraId=\"2\" />\n",
        writtenItem(item));
}

TEST(HCNTItemXml, EachMissingAttributeStopsTheReadWithItsLine)
{
    const std::string full =
        "Time=\"5\" NumIn=\"6\" NumOut=\"7\" DeviceId=\"d\" DeviceIp=\"i\" CameraId=\"8\"";
    // The cases follow the read order, so storedBefore is also the position of the removed
    // attribute. Moving an attribute in the reader means reordering this table.
    struct Case {
        const char* attribute;
        const char* line;
        int storedBefore;  // attributes stored before the read stopped
    } const cases[] = {
        {"Time", "HCNTItemXml::parseDomainXmlNode get nTime failed \n", 0},
        {"NumIn", "HCNTItemXml::parseDomainXmlNode get NumIn failed \n", 1},
        {"NumOut", "HCNTItemXml::parseDomainXmlNode get NumOut failed \n", 2},
        {"DeviceId", "HCNTItemXml::parseDomainXmlNode get DeviceId failed \n", 3},
        {"DeviceIp", "HCNTItemXml::parseDomainXmlNode get DeviceIp failed \n", 4},
        {"CameraId", "HCNTItemXml::parseDomainXmlNode get CameraId failed \n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        std::string attributes = full;
        const std::size_t at = attributes.find(std::string(c.attribute) + "=");
        // Cuts from the name through its closing quote: the inner search finds the opening quote,
        // the outer one the quote after it. For NumIn the name starts at 9 and the closing quote
        // is at 17, so 17 + 1 - 9 = 9 characters go.
        attributes.erase(at, attributes.find('"', attributes.find('"', at) + 1) + 1 - at);
        HCNTItem item;
        item.setDeviceId("old");
        EXPECT_EQ(c.line, modeltest::read<HCNTItemXml>("<R " + attributes + " />", item, false));
        EXPECT_EQ(c.storedBefore > 0 ? 5 : 0, item.getTime());
        EXPECT_EQ(c.storedBefore > 1 ? 6 : 0, item.getNumIn());
        // The identifier is fourth in the order, so "old" survives until more than three
        // attributes were stored. With DeviceIp missing the count is 4 and the new "d" is already
        // in place.
        EXPECT_EQ(std::string(c.storedBefore > 3 ? "d" : "old"), item.getDeviceId());
        // CameraId is read last, so it is unset whichever attribute is missing.
        EXPECT_EQ(0, item.getCameraId());
    }
}

TEST(HCNTItemXml, DeviceTextsLongerThanTheirArraysAreRefusedAndTheOldTextKept)
{
    const std::string id32(32, 'a');
    const std::string ip48(48, 'b');
    // Limits are inclusive: 32 characters for the identifier and 48 for the address, with one more
    // refused. An empty text is a valid value and does replace the old one.
    struct Case {
        std::string id;
        std::string ip;
        std::string idAfter;
        std::string ipAfter;
    } const cases[] = {
        {id32, ip48, id32, ip48},
        {id32 + "x", ip48 + "y", "old", "oldip"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.size());
        HCNTItem item;
        ASSERT_TRUE(item.setDeviceId("old"));
        ASSERT_TRUE(item.setDeviceIp("oldip"));
        // An overlong text does not fail the read and prints nothing. The reader goes on to
        // CameraId, so the caller learns of the refusal only by looking at the stored text.
        EXPECT_EQ("",
                  modeltest::read<HCNTItemXml>("<R Time=\"1\" NumIn=\"2\" NumOut=\"3\" DeviceId=\"" + c.id +
                                                   "\" DeviceIp=\"" + c.ip + "\" CameraId=\"4\" />",
                                               item));
        EXPECT_EQ(c.idAfter, item.getDeviceId());
        EXPECT_EQ(c.ipAfter, item.getDeviceIp());
        EXPECT_EQ(4, item.getCameraId());
        // The setters report through their result what the read above passes over in silence.
        EXPECT_EQ(c.id.size() <= 32, HCNTItem().setDeviceId(c.id.c_str()));
        EXPECT_EQ(c.ip.size() <= 48, HCNTItem().setDeviceIp(c.ip.c_str()));
    }
    EXPECT_FALSE(HCNTItem().setDeviceId(nullptr));
}

TEST(HCNTQueryConditionXml, TimesAreWrittenAsThirtyTwoBitsAndAMissingCameraStopsTheRead)
{
    HCNTQueryCondition query;
    query.setBeginTime(100);
    query.setEndTime(200);
    const std::string text = modeltest::write<HCNTQueryConditionXml>(query, "HCNTQueryCondition");
    EXPECT_NE(std::string::npos, text.find("BeginTime=\"100\" EndTime=\"200\"")) << text;
    HCNTQueryCondition back;
    EXPECT_EQ("", modeltest::read<HCNTQueryConditionXml>(text, back));
    EXPECT_EQ(100, back.getBeginTime());
    EXPECT_EQ(200, back.getEndTime());
    // Reading clamps where writing wraps: 4294967295 has low 32 bits that would give -1, but the
    // read yields 2147483647.
    EXPECT_EQ("", modeltest::read<HCNTQueryConditionXml>(
                      "<Q Type=\"1\" Interval=\"2\" DeviceId=\"a\" DeviceIp=\"b\" CameraId=\"3\" "
                      "BeginTime=\"-5\" EndTime=\"4294967295\" />",
                      back));
    EXPECT_EQ(-5, back.getBeginTime());
    EXPECT_EQ(2147483647, back.getEndTime());  // beyond the int range: saturated

    HCNTQueryCondition partial;
    EXPECT_EQ(
        "HCNTQueryConditionXml::parseDomainXmlNode get CameraId failed \n",
        modeltest::read<HCNTQueryConditionXml>(
            "<Q Type=\"1\" Interval=\"2\" DeviceId=\"a\" DeviceIp=\"b\" BeginTime=\"3\" EndTime=\"4\" />",
            partial, false));
    EXPECT_EQ(1, partial.getType());
    EXPECT_EQ(2, partial.getInterval());
    EXPECT_EQ(std::string("a"), partial.getDeviceId());
    EXPECT_EQ(std::string("b"), partial.getDeviceIp());
    // BeginTime is present in the element but stays 0, because the camera is read before the times
    // and its absence ends the read.
    EXPECT_EQ(0, partial.getBeginTime());
    EXPECT_EQ(
        "HCNTQueryConditionXml::parseDomainXmlNode get EndTime failed \n",
        modeltest::read<HCNTQueryConditionXml>(
            "<Q Type=\"1\" Interval=\"2\" DeviceId=\"a\" DeviceIp=\"b\" CameraId=\"3\" BeginTime=\"3\" />",
            partial, false));
}

TEST(HCNTQueryResultXml, TheRecordsAreReplacedOnlyByACompleteList)
{
    // An empty list element counts as complete and clears the records, while a missing one fails
    // without a line. In the third case the first item is good, yet the second lacks NumIn and so
    // neither is stored. The last case shows that a child's element name does not matter: X is
    // read as an item.
    struct Case {
        const char* element;
        bool answer;
        std::size_t records;
        const char* lines;
    } const cases[] = {
        {"<R><HCNTItemList /></R>", true, 0u, ""},
        {"<R />", false, 1u, ""},
        {"<R><HCNTItemList><HCNTItem Time=\"1\" NumIn=\"2\" NumOut=\"3\" DeviceId=\"\" DeviceIp=\"\" "
         "CameraId=\"4\" /><X Time=\"1\" /></HCNTItemList></R>",
         false, 1u, "HCNTItemXml::parseDomainXmlNode get NumIn failed \n"},
        {"<R><HCNTItemList><HCNTItem Time=\"1\" NumIn=\"2\" NumOut=\"3\" DeviceId=\"\" DeviceIp=\"\" "
         "CameraId=\"4\" /><X Time=\"1\" NumIn=\"2\" NumOut=\"3\" DeviceId=\"\" DeviceIp=\"\" CameraId=\"4\" "
         "/>"
         "</HCNTItemList></R>",
         true, 2u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        HCNTQueryResult result;
        HCNTItem old;
        // A marker no case contains, so finding 77 afterwards proves that the original record was
        // kept.
        old.setNumIn(77);
        result.setHCNTItemList({old});
        EXPECT_EQ(c.lines, modeltest::read<HCNTQueryResultXml>(c.element, result, c.answer));
        // Must be fatal, since the check below indexes the first record.
        ASSERT_EQ(c.records, result.getHCNTItemList().size());
        if (!c.answer) {
            EXPECT_EQ(77, result.getHCNTItemList()[0].getNumIn());
        }
    }
}

}  // namespace
