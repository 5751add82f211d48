// The recorder's intelligence alarm: a source without kind preset, the event
// that reports each missing list with two lines, and the "SessionParam" items
// of their lists.

#include <gtest/gtest.h>

#include <string>

#include "model/alarm/AlarmSources.h"
#include "model/analytics/RecorderIntelligenceAlarms.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". An empty word would match at each position and at the end, giving 3 for "ab",
// and the loop would still stop.
std::size_t occurrencesOf(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(NVRIntelligenceAlarm, HasNoKindOfItsOwnAndItsOwnTypeId)
{
    NVRIntelligenceAlarm source;
    // 0 means that the constructor presets no kind. The 8 set below must survive the copy, while
    // the type id belongs to the class and stays 5014.
    EXPECT_EQ(0, source.getSourceType());
    EXPECT_EQ(5014, source.getTypeId());
    source.setSourceType(8);
    NVRIntelligenceAlarm copy(source);
    EXPECT_EQ(8, copy.getSourceType());
    EXPECT_EQ(5014, copy.getTypeId());
    EXPECT_EQ(5098, NVRIntelligenceAlarmEvent().getTypeId());
}

TEST(NVRIntelligenceAlarmEventXml, ADefaultEventWritesItsSixChildrenInOrderAndPrintsNothing)
{
    // GoogleTest allows one stdout capture at a time, so it is closed right after the write,
    // before any other capture can start.
    testing::internal::CaptureStdout();
    const std::string text = modeltest::write<NVRIntelligenceAlarmEventXml>(NVRIntelligenceAlarmEvent(), "E");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // The first entry ends in a blank because the source carries attributes, whereas the five
    // empty lists are written as bare self-closing elements.
    const char* children[] = {"<NVRIntelligenceAlarm ",    "<AlarmLinkageParamList />",
                              "<PTZActionParamList />",    "<AlarmOutActionList />",
                              "<RecordActionParamList />", "<SMTPActionParamList />"};
    // Starting at 0 works with the strict comparison because the root element comes first, so no
    // child can be at position 0.
    std::size_t last = 0;
    for (const char* child : children) {
        const std::size_t at = text.find(child);
        // This has to stop the test: npos is the largest size_t and would pass the order check
        // below.
        ASSERT_NE(std::string::npos, at) << child;
        EXPECT_LT(last, at) << child;
        last = at;
    }
}

TEST(NVRIntelligenceAlarmEventXml, EveryMissingListPrintsTwoLinesAndIsEmptied)
{
    NVRIntelligenceAlarmEvent event;
    // Two lists are filled beforehand, with one and two entries, to show that a missing list
    // element empties the held list and does not keep it.
    event.setAlarmLinkageParamList({AlarmLinkageParam()});
    event.setSMTPActionParamList({SMTPActionParam(), SMTPActionParam()});
    // The helper returns what the read printed. Five missing lists give ten lines, in the order in
    // which the lists are written.
    EXPECT_EQ(
        "getConfigNode NODE_ALARM_LINKAGE_PARAM_LIST failed\n"
        "parseDomainXmlNode objAlarmLinkageParamList failed\n"
        "getConfigNode NODE_PTZ_ACTION_PARAM_LIST failed\n"
        "parseDomainXmlNode objPTZActionParamList failed\n"
        "getConfigNode NODE_ALARM_OUT_ACTION_LIST failed\n"
        "parseDomainXmlNode objAlarmOutActionList failed\n"
        "getConfigNode NODE_RECORD_ACTION_PARAM_LIST failed\n"
        "parseDomainXmlNode objRecordActionParamList failed\n"
        "getConfigNode NODE_SMTP_ACTION_PARAM_LIST failed\n"
        "parseDomainXmlNode objSMTPActionParamList failed\n",
        modeltest::read<NVRIntelligenceAlarmEventXml>(
            "<E><NVRIntelligenceAlarm SourceID=\"4\" AlarmInterval=\"9\" /></E>", event));
    EXPECT_TRUE(event.getAlarmLinkageParamList().empty());
    EXPECT_TRUE(event.getSMTPActionParamList().empty());
    EXPECT_EQ(4, event.getNVRIntelligenceAlarm().getSourceID());
    EXPECT_EQ(9, event.getNVRIntelligenceAlarm().getAlarmInterval());
}

// The source behaves the opposite way to the lists: when its element is missing, the held one
// stays, id and name included.
TEST(NVRIntelligenceAlarmEventXml, AMissingSourceChildKeepsTheSource)
{
    NVRIntelligenceAlarmEvent event;
    NVRIntelligenceAlarm source;
    source.setSourceID(12);
    source.setSourceName("gate");
    event.setNVRIntelligenceAlarm(source);
    modeltest::read<NVRIntelligenceAlarmEventXml>(
        "<E><AlarmLinkageParamList /><PTZActionParamList /><AlarmOutActionList /><RecordActionParamList />"
        "<SMTPActionParamList /></E>",
        event);
    EXPECT_EQ(12, event.getNVRIntelligenceAlarm().getSourceID());
    EXPECT_EQ("gate", event.getNVRIntelligenceAlarm().getSourceName());
}

TEST(NVRIntelligenceAlarmXml, ListsOfSourcesAndOfEventsWriteSessionParamItems)
{
    DomainVectorContainer<NVRIntelligenceAlarm> sources;
    sources.elements.resize(2);
    // The id goes into the second item, so finding it at index 1 also shows that the order is
    // kept.
    sources.elements[1].setSourceID(7);
    const std::string sourcesText = modeltest::write<NVRIntelligenceAlarmXml>(sources, "L");
    // The blank after the name matches items with attributes. Event items have none, so their
    // search below uses the closing bracket instead; closing tags match neither, as they begin
    // with "</".
    EXPECT_EQ(2u, occurrencesOf(sourcesText, "<SessionParam "));
    DomainVectorContainer<NVRIntelligenceAlarm> sourcesBack;
    modeltest::read<NVRIntelligenceAlarmXml>(sourcesText, sourcesBack);
    ASSERT_EQ(2u, sourcesBack.elements.size());
    EXPECT_EQ(7, sourcesBack.elements[1].getSourceID());

    DomainVectorContainer<NVRIntelligenceAlarmEvent> events;
    events.elements.resize(2);
    const std::string eventsText = modeltest::write<NVRIntelligenceAlarmEventXml>(events, "L");
    EXPECT_EQ(2u, occurrencesOf(eventsText, "<SessionParam>"));
    DomainVectorContainer<NVRIntelligenceAlarmEvent> eventsBack;
    // An event written with empty lists has all its list elements, so reading it back prints
    // nothing.
    EXPECT_EQ("", modeltest::read<NVRIntelligenceAlarmEventXml>(eventsText, eventsBack));
    EXPECT_EQ(2u, eventsBack.elements.size());
}

TEST(NVRIntelligenceAlarmXml, PlainSourcesAndIntelligenceSourcesRefuseEachOther)
{
    AlarmSourceParam plain;
    NVRIntelligenceAlarm intelligence;
    NVRIntelligenceAlarmXml intelligenceXml;
    AlarmSourceParamXml plainXml;
    // Through the common interface the wrong class is turned down at run time, by a false answer.
    IDomainXml& forIntelligence = intelligenceXml;
    IDomainXml& forPlain = plainXml;
    modeltest::Node node = modeltest::make("S");
    EXPECT_FALSE(forIntelligence.createDomainXmlNode(plain, node));
    EXPECT_FALSE(forIntelligence.parseDomainXmlNode(node, plain));
    EXPECT_FALSE(forPlain.createDomainXmlNode(intelligence, node));
    EXPECT_FALSE(forPlain.parseDomainXmlNode(node, intelligence));
    // The refused writes left no attribute or child behind on the node.
    EXPECT_EQ("<S />\n", modeltest::print(node));
}

}  // namespace
