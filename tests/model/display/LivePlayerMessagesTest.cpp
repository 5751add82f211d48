// The strict forms of monitors, heterogeneous outputs and live player
// messages: every missing attribute's line, word for word; what a failed read
// keeps; the nested rectangle and parameter list; strict list reads.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/display/HeterogeneousOutput.h"
#include "model/display/LivePlayerMessages.h"
#include "model/display/Monitors.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Reads text into a default object of the mapping's class; what was printed.
template <class X, class T>
std::string readDefault(const std::string& text, bool expected)
{
    // The object starts default-constructed and is dropped on return, so the readers in the table
    // below judge only the answer and the console text. Tests that care about the fields left
    // behind prepare an object of their own and call modeltest::read directly.
    T object;
    return modeltest::read<X>(text, object, expected);
}
// Every instantiation of readDefault has this one signature, so a mapping and its class are bound
// at compile time while the case table can hold plain pointers to them.
typedef std::string (*Reader)(const std::string&, bool);

// text without the attribute name="..." (the first one of that exact name).
std::string without(std::string text, const std::string& name)
{
    // The leading space and the trailing =" make the name match only as a whole attribute: looking
    // for StretchModeFlag cannot hit the tail of GlobalStretchModeFlag, and LiveVideoRate does not
    // match the element of that name, which follows a '<'. Only the first hit counts. In the
    // player text DisplayId also occurs in the nested rectangle, but the outer attribute comes
    // first, so the rectangle stays complete.
    const std::size_t at = text.find(" " + name + "=\"");
    // A name that is not there gives the text back unchanged. A mistyped name in the table
    // therefore shows up as a failing case, since the complete element reads without a message.
    if (at == std::string::npos)
        return text;
    // The offset skips the space, the name, the equals sign and the opening quote, so the search
    // finds the closing quote, even of an empty value. For x="3" the value starts at + 4, the
    // quote is at + 5, and the erase takes 6 characters, the leading space among them.
    const std::size_t end = text.find('"', at + name.size() + 3);
    return text.erase(at, end + 1 - at);
}

// text with the attribute name renamed to other.
std::string renamed(std::string text, const std::string& name, const std::string& other)
{
    const std::size_t at = text.find(" " + name + "=\"");
    // Starting at + 1 keeps the separating space, and only the name's own length is replaced, so
    // the value stays and the new name may be longer or shorter.
    return at == std::string::npos ? text : text.replace(at + 1, name.size(), other);
}

// A macro rather than a constant, because the literal has to join with its neighbours at compile
// time, also in tables whose xml column is a const char*.
#define FULL_RECT "DisplayId=\"1\" WindowId=\"2\" x=\"3\" y=\"4\" width=\"5\" height=\"6\""

// Each row takes one attribute out of an otherwise complete element, so the printed line can have
// only that cause. A new strict attribute needs a place in the complete text here and a row of its
// own.
TEST(DisplayStrictReads, EveryMissingAttributePrintsItsLineAndFails)
{
    // This text is also nested in the operate and player elements below, so a change to it alters
    // three of the complete forms.
    const std::string rect = "<LayoutVDRectInfo " FULL_RECT " />";
    const std::string operate =
        "<OperateLayoutVDRect ChannelId=\"1\" StreamId=\"2\">" + rect + "</OperateLayoutVDRect>";
    const std::string player =
        "<LiveVideoPlayerParam CommandType=\"1\" DisplayId=\"2\" WindowId=\"3\" StretchModeFlag=\"true\" "
        "GlobalStretchModeFlag=\"true\" refreshFlag=\"true\" AudioFlag=\"true\" Rate=\"4\">" +
        rect + "</LiveVideoPlayerParam>";
    const std::string rate = "<LiveVideoRate DisplayId=\"1\" WindowId=\"2\" LiveVideoRate=\"3\" />";
    const std::string event =
        "<MessageMediaPlayerEvent DisplayId=\"1\" WindowId=\"2\" EventId=\"3\" PlaybackTime=\"4\" />";
    // An empty ParamList is enough for a complete read; leaving the child out altogether would
    // make the read fail without a message, which the rows here do not cover.
    const std::string operation =
        "<MessageControlUIOperate OperateType=\"1\" OperateName=\"n\"><ParamList "
        "/></MessageControlUIOperate>";
    const std::string monitor = "<MonitorTypeAbility MonitorID=\"1\" MonitorName=\"VGA\" />";
    const std::string output =
        "<HeterlogousOutputParam MinorMonitorFlag=\"true\"><MajorResolution /><MajorMonitorList />"
        "<MinorResoletion /><MinorMonitorList /></HeterlogousOutputParam>";
    Reader const rectRead = &readDefault<LayoutVDRectInfoXml, LayoutVDRectInfo>;
    Reader const operateRead = &readDefault<OperateLayoutVDRectXml, OperateLayoutVDRect>;
    Reader const playerRead = &readDefault<LiveVideoPlayerParamXml, LiveVideoPlayerParam>;
    Reader const rateRead = &readDefault<LiveVideoRateXml, LiveVideoRate>;
    Reader const eventRead = &readDefault<MessageMediaPlayerEventXml, MessageMediaPlayerEvent>;
    Reader const operationRead = &readDefault<MessageControlUIOperateXml, MessageControlUIOperate>;
    Reader const monitorRead = &readDefault<MonitorTypeAbilityXml, MonitorTypeAbility>;
    Reader const outputRead = &readDefault<HeterlogousOutputParamXml, HeterlogousOutputParam>;
    // The rows hold the text by value because without and renamed return temporaries; a const
    // char* into them would dangle once the table is built.
    struct Case {
        Reader read;
        std::string xml;
        const char* printed;
    } const cases[] = {
        {monitorRead, without(monitor, "MonitorID"),
         "MonitorTypeAbilityXml::parseDomainXmlNode get MonitorID failed \n"},
        {monitorRead, without(monitor, "MonitorName"),
         "MonitorTypeAbilityXml::parseDomainXmlNode get MonitorName failed \n"},
        {outputRead, without(output, "MinorMonitorFlag"),
         "HeterlogousOutputParamXml::parseDomainXmlNode get MinorMonitorFlag failed \n"},
        {rectRead, without(rect, "DisplayId"),
         "LayoutVDRectInfoXml::parseDomainXmlNode get DisplayId failed \n"},
        {rectRead, without(rect, "WindowId"),
         "LayoutVDRectInfoXml::parseDomainXmlNode get WindowId failed \n"},
        {rectRead, without(rect, "x"), "LayoutVDRectInfoXml::parseDomainXmlNode get x failed \n"},
        {rectRead, without(rect, "y"), "LayoutVDRectInfoXml::parseDomainXmlNode get y failed \n"},
        {rectRead, without(rect, "width"), "LayoutVDRectInfoXml::parseDomainXmlNode get width failed \n"},
        {rectRead, without(rect, "height"), "LayoutVDRectInfoXml::parseDomainXmlNode get height failed \n"},
        {rectRead, "<R displayId=\"1\" WindowId=\"2\" X=\"3\" y=\"4\" width=\"5\" height=\"6\" />",
         "LayoutVDRectInfoXml::parseDomainXmlNode get DisplayId failed \n"},
        {operateRead, without(operate, "ChannelId"),
         "OperateLayoutVDRectXml::parseDomainXmlNode get ChannelId failed \n"},
        {operateRead, without(operate, "StreamId"),
         "OperateLayoutVDRectXml::parseDomainXmlNode get StreamId failed \n"},
        {playerRead, without(player, "CommandType"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get CommandType failed \n"},
        {playerRead, without(player, "DisplayId"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get DisplayId failed \n"},
        {playerRead, without(player, "WindowId"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get WindowId failed \n"},
        {playerRead, without(player, "StretchModeFlag"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get StretchModeFlag failed \n"},
        {playerRead, without(player, "GlobalStretchModeFlag"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get GlobalStretchModeFlag failed \n"},
        {playerRead, without(player, "refreshFlag"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get refreshFlag failed \n"},
        {playerRead, renamed(player, "refreshFlag", "RefreshFlag"),  // letter case is part of the name
         "LiveVideoPlayerParamXml::parseDomainXmlNode get refreshFlag failed \n"},
        {playerRead, without(player, "AudioFlag"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get AudioFlag failed \n"},
        {playerRead, without(player, "Rate"),
         "LiveVideoPlayerParamXml::parseDomainXmlNode get Rate failed \n"},
        {rateRead, without(rate, "DisplayId"),
         "LiveVideoRateXml::parseDomainXmlNode get DisplayId failed \n"},
        {rateRead, without(rate, "WindowId"), "LiveVideoRateXml::parseDomainXmlNode get WindowId failed \n"},
        {rateRead, without(rate, "LiveVideoRate"),
         "LiveVideoRateXml::parseDomainXmlNode get LiveVideoRate failed \n"},
        {eventRead, without(event, "DisplayId"),
         "MessageMediaPlayerEventXml::parseDomainXmlNode get DisplayId failed \n"},
        {eventRead, without(event, "WindowId"),
         "MessageMediaPlayerEventXml::parseDomainXmlNode get WindowId failed \n"},
        {eventRead, without(event, "EventId"),
         "MessageMediaPlayerEventXml::parseDomainXmlNode get EventId failed \n"},
        {eventRead, without(event, "PlaybackTime"),
         "MessageMediaPlayerEventXml::parseDomainXmlNode get PlaybackTime failed \n"},
        {operationRead, without(operation, "OperateType"),
         "MessageControlUIOperateXml::parseDomainXmlNode get OperateType failed \n"},
        {operationRead, without(operation, "OperateName"),
         "MessageControlUIOperateXml::parseDomainXmlNode get OperateName failed \n"},
    };
    for (const Case& c : cases) {
        // The whole console text is compared, so a read that went on after its first failure and
        // printed a second line would not pass. The row with both displayId and X in the wrong
        // letter case shows it: only the DisplayId line is expected.
        EXPECT_EQ(c.printed, c.read(c.xml, false)) << c.xml;
    }
    // The complete elements read silently.
    for (const auto& [read, xml] : std::vector<std::pair<Reader, std::string> >{{rectRead, rect},
                                                                                {operateRead, operate},
                                                                                {playerRead, player},
                                                                                {rateRead, rate},
                                                                                {eventRead, event},
                                                                                {operationRead, operation},
                                                                                {monitorRead, monitor},
                                                                                {outputRead, output}}) {
        // This is the control for the table above. If a complete text already lacked something,
        // the rows derived from it could fail for that reason instead of for the attribute they
        // take out.
        EXPECT_EQ("", read(xml, true)) << xml;
    }
}

// Gives the six fields consecutive values, so rectangle(90) holds 90 to 95. None of them equals a
// value used in the XML texts (1 to 6), which makes a kept field and a read field easy to tell
// apart.
LayoutVDRectInfo rectangle(int base)
{
    LayoutVDRectInfo r;
    r.setDisplayId(base);
    r.setWindowId(base + 1);
    r.setX(base + 2);
    r.setY(base + 3);
    r.setWidth(base + 4);
    r.setHeight(base + 5);
    return r;
}

// The order is that of the attributes in the XML and of the setters in rectangle, so an expected
// vector can be read off position by position: index 2 is x, index 5 is height.
std::vector<int> corners(const LayoutVDRectInfo& r)
{
    return {r.getDisplayId(), r.getWindowId(), r.getX(), r.getY(), r.getWidth(), r.getHeight()};
}

// Fields are stored as they are read and nothing is rolled back. With height missing, the first
// five are new and 95 stays. With x missing, only DisplayId and WindowId are new: y, width and
// height are present in the text but come after the failure, so 93, 94 and 95 stay as well.
TEST(LayoutVDRectInfoXml, AFailedReadKeepsTheFieldsReadBeforeAndLeavesTheRest)
{
    const struct {
        const char* xml;
        std::vector<int> fields;
    } cases[] = {
        {"<R DisplayId=\"1\" WindowId=\"2\" x=\"3\" y=\"4\" width=\"5\" />", {1, 2, 3, 4, 5, 95}},
        {"<R DisplayId=\"1\" WindowId=\"2\" y=\"4\" width=\"5\" height=\"6\" />", {1, 2, 92, 93, 94, 95}},
    };
    for (const auto& c : cases) {
        // A new rectangle for each row, since a failed read leaves the object half changed and
        // would spoil the next row's old values.
        LayoutVDRectInfo r = rectangle(90);
        modeltest::read<LayoutVDRectInfoXml>(c.xml, r, false);
        EXPECT_EQ(c.fields, corners(r)) << c.xml;
    }
}

// Tells two failures apart. Without the child the whole read answers false and prints nothing;
// with a child that itself fails, the child's line is printed but the outer read still answers
// true. The old rectangle then stays whole: DisplayId 1 and WindowId 2 were readable before x was
// missed, yet 90 and 91 are expected, unlike in a direct read of the rectangle, which keeps such
// partial results.
TEST(OperateLayoutVDRectXml, TheRectangleChildIsRequiredButAFailedRectangleKeepsTheOldOne)
{
    const struct {
        const char* xml;
        bool answer;
        const char* printed;
        std::vector<int> rect;
    } cases[] = {
        {"<O ChannelId=\"7\" StreamId=\"8\" />", false, "", {90, 91, 92, 93, 94, 95}},
        {"<O ChannelId=\"7\" StreamId=\"8\"><LayoutVDRectInfo DisplayId=\"1\" WindowId=\"2\" y=\"4\" "
         "width=\"5\" "
         "height=\"6\" /></O>",
         true,
         "LayoutVDRectInfoXml::parseDomainXmlNode get x failed \n",
         {90, 91, 92, 93, 94, 95}},
        {"<O ChannelId=\"7\" StreamId=\"8\"><Other " FULL_RECT " /><LayoutVDRectInfo " FULL_RECT " /></O>",
         true,
         "",
         {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        OperateLayoutVDRect operate;
        // The preset must differ from the defaults, or a rectangle that was kept could not be told
        // from one that was reset.
        operate.setLayoutVDRectInfo(rectangle(90));
        EXPECT_EQ(c.printed, modeltest::read<OperateLayoutVDRectXml>(c.xml, operate, c.answer)) << c.xml;
        // Expected in every row, the failed one included: the attributes are stored before the
        // missing child ends the read.
        EXPECT_EQ(7, operate.getChannelId()) << c.xml;
        EXPECT_EQ(8, operate.getStreamId()) << c.xml;
        EXPECT_EQ(c.rect, corners(operate.getLayoutVDRectInfo())) << c.xml;
    }
    // The player message follows the same rule for its rectangle: without the child the answer is
    // false with no line printed, although all its attributes were present and are already in the
    // object.
    LiveVideoPlayerParam player;
    player.setLayoutVDRectInfo(rectangle(90));
    EXPECT_EQ("", modeltest::read<LiveVideoPlayerParamXml>(
                      "<P CommandType=\"1\" DisplayId=\"2\" WindowId=\"3\" StretchModeFlag=\"TRUE\" "
                      "GlobalStretchModeFlag=\"yes\" refreshFlag=\"true\" AudioFlag=\"false\" Rate=\"4\" />",
                      player, false));
    // "TRUE" counts as true, so letter case does not matter in a flag's value, though it does in
    // an attribute's name. "yes" is no error either: it reads as false, without a message.
    EXPECT_TRUE(player.getStretchModeFlag());
    EXPECT_FALSE(player.getGlobalStretchModeFlag());
    EXPECT_TRUE(player.getRefreshFlag());
    EXPECT_EQ(4, player.getRate());
    // The outer parentheses are needed because the preprocessor would otherwise take the commas
    // inside the braces as separators between macro arguments.
    EXPECT_EQ((std::vector<int>{90, 91, 92, 93, 94, 95}), corners(player.getLayoutVDRectInfo()));
}

// Fixes the nested form of the parameter list first, then reads three variants over a copy of the
// same object, whose old list has the name "seq" and the entries a and b, to show when that list
// is replaced and when it is kept.
TEST(MessageControlUIOperateXml, ParamListIsAnAttributeListReadIntoAFreshOne)
{
    MessageControlUIOperate operation;
    operation.setOperateType(3);
    operation.setOperateName("zoom");
    QKAttributeList params;
    params.setAttributeSequenceName("seq");
    // Given as b before a on purpose: the written form below lists a first, so the entries come
    // out in key order and not in the order they were set.
    params.setAttributes({{"b", "2"}, {"a", "1"}});
    operation.setParamList(params);
    EXPECT_EQ(
        "<M OperateType=\"3\" OperateName=\"zoom\">\n"
        "\t<ParamList AttributeSequenceName=\"seq\">\n"
        "\t\t<AttributeSequence>\n"
        "\t\t\t<Attribute AttributeName=\"a\" AttributeValue=\"1\" />\n"
        "\t\t\t<Attribute AttributeName=\"b\" AttributeValue=\"2\" />\n"
        "\t\t</AttributeSequence>\n"
        "\t</ParamList>\n"
        "</M>\n",
        modeltest::write<MessageControlUIOperateXml>(operation, "M"));

    // A ParamList that is present replaces the old list as a whole. That is why the second row
    // expects an empty name and not "seq" when the name attribute is missing. Within the sequence
    // the first of two equal keys wins, so k keeps "1", and the entry v, which has no value, is
    // left out.
    const struct {
        const char* xml;
        bool answer;
        const char* name;
        std::map<std::string, std::string> entries;
    } cases[] = {
        // Without "AttributeSequence": the sequence name read, no entries.
        {"<M OperateType=\"1\" OperateName=\"n\"><ParamList AttributeSequenceName=\"s\" /></M>",
         true,
         "s",
         {}},
        {"<M OperateType=\"1\" OperateName=\"n\"><ParamList><AttributeSequence>"
         "<Attribute AttributeName=\"k\" AttributeValue=\"1\" /><Attribute AttributeName=\"k\" "
         "AttributeValue=\"2\" />"
         "<Attribute AttributeName=\"v\" /></AttributeSequence></ParamList></M>",
         true,
         "",
         {{"k", "1"}}},
        // Without "ParamList": false, silently, the old list kept.
        {"<M OperateType=\"1\" OperateName=\"n\" />", false, "seq", {{"a", "1"}, {"b", "2"}}},
    };
    for (const auto& c : cases) {
        // Each row works on its own copy, so a list replaced by one row cannot pass for the kept
        // list of the last one.
        MessageControlUIOperate target = operation;
        EXPECT_EQ("", modeltest::read<MessageControlUIOperateXml>(c.xml, target, c.answer)) << c.xml;
        // The operate type changes from 3 to 1 even in the row that answers false, because the
        // attributes are read ahead of the child.
        EXPECT_EQ(1, target.getOperateType()) << c.xml;
        EXPECT_EQ(c.name, target.getParamList().getAttributeSequenceName()) << c.xml;
        EXPECT_EQ(c.entries, target.getParamList().getAttributes()) << c.xml;
    }
}

// A list read is all or nothing as far as the target is concerned: the first item is complete, but
// since the second fails, it does not arrive either.
TEST(MessageMediaPlayerEventXml, AListWhoseSecondItemFailsKeepsTheOldItems)
{
    DomainVectorContainer<MessageMediaPlayerEvent> list;
    // Three old elements against two in the input, and a mark of 9 on the last one, so that both
    // the size and the content show whether the old list survived.
    list.elements.resize(3);
    list.elements[2].setEventId(9);
    EXPECT_EQ(
        "MessageMediaPlayerEventXml::parseDomainXmlNode get EventId failed \n",
        modeltest::read<MessageMediaPlayerEventXml>(
            "<L><MessageMediaPlayerEvent DisplayId=\"1\" WindowId=\"2\" EventId=\"3\" PlaybackTime=\"4\" />"
            "<MessageMediaPlayerEvent DisplayId=\"1\" WindowId=\"2\" PlaybackTime=\"4\" /></L>",
            list, false));
    // An ASSERT, because the next line indexes element 2 and must not run on a shorter list.
    ASSERT_EQ(3u, list.elements.size());
    EXPECT_EQ(9, list.elements[2].getEventId());
    // An element without children is a successful read of zero items and does clear the list, in
    // contrast to the failed read before it.
    EXPECT_EQ("", modeltest::read<MessageMediaPlayerEventXml>("<L />", list));
    EXPECT_TRUE(list.elements.empty());
}

// Writing and reading back does not carry an empty id list over. The writer still puts out an
// empty MinorMonitorList element, but the reader finds no ids in it and leaves the target's {5}
// alone, while the filled major list replaces what was there.
TEST(HeterlogousOutputParamXml, AnEmptyMinorListWrittenDoesNotClearTheTargetsList)
{
    HeterlogousOutputParam output;
    output.setMajorMonitorList({1, 2});
    const std::string text = modeltest::write<HeterlogousOutputParamXml>(output, "H");
    EXPECT_NE(std::string::npos,
              text.find("\t<MajorMonitorList>\n\t\t<MajorMonitor MajorMonitor=\"1\" />\n"
                        "\t\t<MajorMonitor MajorMonitor=\"2\" />\n\t</MajorMonitorList>\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\t<MinorMonitorList />\n")) << text;
    HeterlogousOutputParam target;
    target.setMinorMonitorList({5});
    EXPECT_EQ("", modeltest::read<HeterlogousOutputParamXml>(text, target));
    // Parenthesised because of the comma in the braces; the one-element list on the next line does
    // without.
    EXPECT_EQ((std::vector<int>{1, 2}), target.getMajorMonitorList());
    EXPECT_EQ(std::vector<int>{5}, target.getMinorMonitorList());
}

}  // namespace
