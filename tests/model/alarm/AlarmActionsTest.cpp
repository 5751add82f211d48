// Alarm actions: the base part written first in every action, the kinds the
// constructors preset, the float, port and recipient rules, and the type
// checks of the entry points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/alarm/AlarmActions.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The table feeds the registered round trip tests for the whole group, and the tests after it pin
// down what a round trip alone would not show. They write objects through the matching Xml class
// and compare the text, or read handmade elements into objects that already hold values, so that a
// value left alone can be told from one that was reset. The last test hands objects to the Xml
// class of a different type and checks that neither the object nor the node changes.
const domaintest::ClassRow kRows[] = {ALARM_ACTION_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmActionClasses, AlarmActionRoundTrip, kRows, 9);

// T() is a freshly built object, so the text shows what the default constructor of T sets; name
// becomes the element name.
template <class X, class T>
std::string writeDefault(const char* name)
{
    return modeltest::write<X>(T(), name);
}

TEST(AlarmActionXml, DefaultObjectsWriteTheBasePartFirstAndTheirPresetKind)
{
    // PTZActionParam keeps kind 0 but presets PTZActionID to 3, so a zero kind does not mean that
    // a class has no presets. Whole texts are compared, which makes the attribute order and the
    // empty recipient list element part of the expected form.
    struct Case {
        std::string written;
        const char* expected;
    } const cases[] = {
        {writeDefault<AlarmActionParamXml, AlarmActionParam>("A"),
         "<A ActionType=\"0\" ActionID=\"0\" ActionName=\"\" />\n"},
        {writeDefault<IOAlarmOutActionParamXml, IOAlarmOutActionParam>("A"),
         "<A ActionType=\"1\" ActionID=\"0\" ActionName=\"\" AlarmOutSignal=\"1\" AlarmOutMode=\"0\" "
         "AlarmOutFrequency=\"0.000000\" AlarmTime=\"0\" />\n"},
        {writeDefault<RecordActionParamXml, RecordActionParam>("A"),
         "<A ActionType=\"4\" ActionID=\"0\" ActionName=\"\" PreRecordFlag=\"false\" DelayRecordTime=\"0\" "
         "/>\n"},
        {writeDefault<PTZActionParamXml, PTZActionParam>("A"),
         "<A ActionType=\"0\" ActionID=\"0\" ActionName=\"\" PTZActionType=\"0\" PTZActionID=\"3\" "
         "PTZChannelID=\"0\" />\n"},
        {writeDefault<SMTPActionParamXml, SMTPActionParam>("A"),
         "<A ActionType=\"2\" ActionID=\"0\" ActionName=\"\" SMTPServerAddr=\"\" SMTPServerPort=\"0\" "
         "SMTPUserName=\"\" SMTPPassword=\"\" SenderEmailAddress=\"\" AttachmentImageQuality=\"0\" "
         "TransportMode=\"0\">\n\t<RecipientEmailAddressList />\n</A>\n"},
        {writeDefault<AlarmOutActionXml, AlarmOutAction>("A"),
         "<A ActionType=\"0\" ActionID=\"0\" ActionName=\"\" DeviceId=\"\" AlarmOutId=\"0\" "
         "AlarmOutFlag=\"0\" "
         "EventTypeId=\"0\" AlarmTime=\"0\" />\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.written);
}

TEST(AlarmActionXml, MissingAttributesReadAsZeroAlsoThePresetKind)
{
    // The constructor presets kind 4, and the ID and delay are set to nonzero values first. The
    // zeros below therefore prove that a read overwrites members whose attribute is missing
    // instead of keeping them.
    RecordActionParam record;
    record.setActionID(5);
    record.setDelayRecordTime(9);
    EXPECT_EQ("", modeltest::read<RecordActionParamXml>("<R PreRecordFlag=\"TRUE\" />", record));
    EXPECT_EQ(0, record.getActionType());
    EXPECT_EQ(0, record.getActionID());
    EXPECT_TRUE(record.getPreRecordFlag());
    EXPECT_EQ(0, record.getDelayRecordTime());

    // Leading digits count and the rest is dropped, so "6x" reads as 6. The preset PTZActionID 3
    // becomes 0 because the element does not carry it.
    PTZActionParam ptz;
    modeltest::read<PTZActionParamXml>("<P ActionType=\"6x\" />", ptz);
    EXPECT_EQ(6, ptz.getActionType());
    EXPECT_EQ(0, ptz.getPTZActionID());
}

TEST(AlarmActionXml, CopiesTakeTheSourceKindAndKeepTheirOwnTypeId)
{
    // Kind 9 differs from the preset 4, which shows that the copy takes the value of its source
    // and does not fall back to the constructor's.
    RecordActionParam record;
    record.setActionType(9);
    record.setActionName("rec");
    EXPECT_EQ(9, RecordActionParam(record).getActionType());
    // Assigning a subclass object to a base object copies only the base part. The kind and the
    // name arrive, but the type id stays that of AlarmActionParam, 5058.
    AlarmActionParam base;
    base = record;
    EXPECT_EQ(5058, base.getTypeId());
    EXPECT_EQ(9, base.getActionType());
    EXPECT_EQ("rec", base.getActionName());
}

TEST(IOAlarmOutActionParamXml, FrequencyTravelsWithSixDecimals)
{
    IOAlarmOutActionParam io;
    // The value has more digits than the text keeps: 2.7182818 is written as 2.718282. Reading
    // gives the float nearest to the rounded text, so the check compares with 2.718282f and not
    // with the value first set.
    io.setAlarmOutFrequency(2.7182818f);
    const std::string text = modeltest::write<IOAlarmOutActionParamXml>(io, "IO");
    EXPECT_NE(std::string::npos, text.find(" AlarmOutFrequency=\"2.718282\" ")) << text;
    IOAlarmOutActionParam back;
    modeltest::read<IOAlarmOutActionParamXml>(text, back);
    EXPECT_EQ(2.718282f, back.getAlarmOutFrequency());
}

TEST(SMTPActionParamXml, PortKeepsItsLowSixteenBits)
{
    // Values outside 0 to 65535 wrap instead of being refused: 70000 - 65536 = 4464, and -1
    // becomes 65535.
    struct Case {
        const char* element;
        int port;
    } const cases[] = {
        {"<S SMTPServerPort=\"70000\" />", 4464},
        {"<S SMTPServerPort=\"-1\" />", 65535},
        {"<S SMTPServerPort=\"25\" />", 25},
    };
    for (const Case& c : cases) {
        SMTPActionParam mail;
        modeltest::read<SMTPActionParamXml>(c.element, mail);
        EXPECT_EQ(c.port, mail.getSMTPServerPort()) << c.element;
    }
}

TEST(SMTPActionParamXml, RecipientsAreReplacedOnlyByAListWithItems)
{
    // The old recipient survives a missing list, an empty list and a list that holds only elements
    // of another name. Once there are RecipientEmailAddress items they replace it; the middle item
    // of the last case has no attribute and adds nothing, so three items give two recipients.
    const std::vector<std::string> before{"old@x"};
    struct Case {
        const char* element;
        std::vector<std::string> recipients;
    } const cases[] = {
        {"<S />", before},
        {"<S><RecipientEmailAddressList /></S>", before},
        {"<S><RecipientEmailAddressList><Other RecipientEmailAddress=\"o@x\" "
         "/></RecipientEmailAddressList></S>",
         before},
        {"<S><RecipientEmailAddressList><RecipientEmailAddress RecipientEmailAddress=\"a@x\" />"
         "<RecipientEmailAddress /><RecipientEmailAddress RecipientEmailAddress=\"b@x\" />"
         "</RecipientEmailAddressList></S>",
         {"a@x", "b@x"}},
    };
    for (const Case& c : cases) {
        SMTPActionParam mail;
        mail.setRecipientEmailAddressList(before);
        modeltest::read<SMTPActionParamXml>(c.element, mail);
        EXPECT_EQ(c.recipients, mail.getRecipientEmailAddressList()) << c.element;
    }
    // Each address is written as a child of its own, with the same name for the element and its
    // attribute, and in list order.
    SMTPActionParam mail;
    mail.setRecipientEmailAddressList({"a@x", "b@x"});
    const std::string text = modeltest::write<SMTPActionParamXml>(mail, "S");
    EXPECT_NE(
        std::string::npos,
        text.find(
            "<RecipientEmailAddressList>\n\t\t<RecipientEmailAddress RecipientEmailAddress=\"a@x\" />\n"
            "\t\t<RecipientEmailAddress RecipientEmailAddress=\"b@x\" />\n\t</RecipientEmailAddressList>"))
        << text;
}

TEST(AlarmActionParamXml, ListOfBasePartsIgnoresTheSubclassAttributes)
{
    // The item is read as the base class although its element is called RecordActionParam. Writing
    // the list again names the item AlarmActionParam and has no PreRecordFlag or DelayRecordTime,
    // so a subclass object does not survive this path.
    DomainVectorContainer<AlarmActionParam> list;
    modeltest::read<AlarmActionParamXml>(
        "<AlarmActionParamList><RecordActionParam ActionType=\"4\" ActionID=\"2\" ActionName=\"r\" "
        "PreRecordFlag=\"true\" DelayRecordTime=\"5\" /></AlarmActionParamList>",
        list);
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ(5058, list.elements[0].getTypeId());
    EXPECT_EQ(4, list.elements[0].getActionType());
    EXPECT_EQ(2, list.elements[0].getActionID());
    EXPECT_EQ(
        "<AlarmActionParamList>\n\t<AlarmActionParam ActionType=\"4\" ActionID=\"2\" ActionName=\"r\" />\n"
        "</AlarmActionParamList>\n",
        modeltest::write<AlarmActionParamXml>(list, "AlarmActionParamList"));
}

TEST(AlarmActionParamXml, EntryPointsRefuseSubclassObjectsAndLists)
{
    // The 3s differ from the presets of all the objects used here, so a value that is still 4 or 0
    // shows that nothing was read.
    const char* element = "<A ActionType=\"3\" ActionID=\"3\" />";
    RecordActionParam record;
    modeltest::read<AlarmActionParamXml>(element, record, false);
    EXPECT_EQ(4, record.getActionType());
    DomainVectorContainer<RecordActionParam> records;
    modeltest::read<AlarmActionParamXml>("<L><RecordActionParam /></L>", records, false);
    EXPECT_TRUE(records.elements.empty());
    // The check works in the other direction and between siblings too: a base object is refused by
    // a subclass Xml class, and an AlarmOutAction by the one for PTZActionParam.
    AlarmActionParam base;
    modeltest::read<RecordActionParamXml>(element, base, false);
    EXPECT_EQ(0, base.getActionType());
    AlarmOutAction out;
    modeltest::read<PTZActionParamXml>(element, out, false);
    EXPECT_EQ(0, out.getActionID());
    // A refused write must leave the node as it was, so it still prints without attributes.
    SafePointer<DomainXmlNode> node = domaintest::make("A");
    AlarmActionParamXml xml;
    IDomainXml& entry = xml;
    EXPECT_FALSE(entry.createDomainXmlNode(record, node));
    EXPECT_EQ("<A />\n", domaintest::print(node));
}

}  // namespace
