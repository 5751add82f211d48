// Alarm sources and the events that tie them to actions: the kind presets,
// the base part's order, the "SessionParam" lists, the lists a read always
// replaces and the lines the louder events print.

#include <gtest/gtest.h>

#include <string>

#include "base/DomainImpl.h"
#include "model/alarm/AlarmEvents.h"
#include "model/alarm/AlarmSources.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Alarm sources and alarm events share one table for the round trip tests, and the tests below
// cover what varies from class to class. Sources preset a kind in their constructors, but a read
// overwrites it like any other attribute. Events hold a source and lists of actions: the lists end
// up empty when their element is missing, while the source is kept by one event and replaced by a
// default one in another. The printed lines are compared whole, so their wording and order are
// part of what is tested.
const domaintest::ClassRow kAlarmSourcesEventsRows[] = {ALARM_SOURCE_CLASSES(DOMAIN_TEST_ROW)
                                                            ALARM_EVENT_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmSourceEventClasses, AlarmSourceEventRoundTrip,
                                   kAlarmSourcesEventsRows, 17);

// The search resumes one character after each hit, so overlapping occurrences would be counted
// too. The words passed here start with "<" and cannot overlap themselves.
std::size_t countOf(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The schedule has exactly one slot, which tells a kept schedule apart from the 0 and 2 slots that
// the elements below produce.
ScheduleTimeParam sourceEventSlot()
{
    ScheduleTime slot;
    slot.setWeekDay(2);
    ScheduleTimeParam schedule;
    schedule.setScheduleTimeList({slot});
    return schedule;
}

TEST(AlarmSourceParam, ConstructorsPresetTheKindAndReadsStoreWhatTheElementCarries)
{
    struct Case {
        int preset;
        int afterRead;
    } const cases[] = {
        {AlarmSourceParam().getSourceType(), 0},        {IOAlarmInSourceParam().getSourceType(), 1},
        {MotionDetectSourceParam().getSourceType(), 2}, {DiskAlarmSourceParam().getSourceType(), 3},
        {NetworkAlarmSourceParam().getSourceType(), 5}, {PIRAlarmSourceParam().getSourceType(), 22},
        {RecordAlarmSourceParam().getSourceType(), 0},  {VideoLostAlarmParam().getSourceType(), 0},
    };
    // These values match the rows of cases by position, and the loop bound is taken from this
    // array. A new kind needs an entry in both, because an extra entry here alone would index past
    // the end of cases.
    const int expected[] = {0, 1, 2, 3, 5, 22, 0, 0};
    for (std::size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(expected[i], cases[i].preset);
    // The constructor preset 1, yet the element has no SourceType and the kind becomes 0: a read
    // does not fall back to the preset.
    IOAlarmInSourceParam io;
    modeltest::read<IOAlarmInSourceParamXml>("<S ValidLevel=\"4\" />", io);
    EXPECT_EQ(0, io.getSourceType());
    PIRAlarmSourceParam pir;
    modeltest::read<PIRAlarmSourceParamXml>("<S SourceType=\"7\" />", pir);
    // The copy must carry the 7 that was read, so copying must not apply the preset 22 again.
    EXPECT_EQ(7, PIRAlarmSourceParam(pir).getSourceType());
}

// SourceType is 3 from the constructor. The attributes common to the sources come before those of
// the disk source, and the schedule follows as a child even when it has no slots. The attribute
// names are compared letter by letter, so their spelling belongs to the format.
TEST(AlarmSourceParamXml, ADefaultDiskSourceWritesTheBasePartFirst)
{
    EXPECT_EQ(
        "<S SourceType=\"3\" SourceID=\"0\" SourceName=\"\" EnableFlag=\"false\" AlarmInterval=\"0\" "
        "DiskFullAlarmEnableFlag=\"false\" AlarmThreshold=\"0\" DiskErrorlAlarmEnableFlag=\"false\" "
        "NoDiskAlarmEnableFlag=\"false\">\n\t<AlarmTime>\n\t\t<ScheduleTimeList />\n\t</AlarmTime>\n</S>\n",
        modeltest::write<DiskAlarmSourceParamXml>(DiskAlarmSourceParam(), "S"));
}

// Only the absence of AlarmTime keeps the schedule. An AlarmTime element without a list inside
// replaces it with an empty one, and one with two slots gives two, even though the second slot has
// no attributes.
TEST(AlarmSourceParamXml, TheScheduleIsKeptWithoutAnAlarmTimeChild)
{
    struct Case {
        const char* element;
        std::size_t slots;
    } const cases[] = {
        {"<S />", 1u},
        {"<S><AlarmTime /></S>", 0u},
        {"<S><AlarmTime><ScheduleTimeList><ScheduleTime WeekDay=\"1\" /><ScheduleTime /></ScheduleTimeList>"
         "</AlarmTime></S>",
         2u},
    };
    for (const Case& c : cases) {
        RecordAlarmSourceParam source;
        source.setAlarmTime(sourceEventSlot());
        modeltest::read<RecordAlarmSourceParamXml>(c.element, source);
        EXPECT_EQ(c.slots, source.getAlarmTime().getScheduleTimeList().size()) << c.element;
    }
    // The motion settings follow the same rule: without their child the sensitivity stays 9, while
    // SourceID from the same element is stored.
    MotionDetectSourceParam motion;
    MotionDetectionParamV2 settings;
    settings.setSensitivity(9);
    motion.setMotionDetectionParam(settings);
    modeltest::read<MotionDetectSourceParamXml>("<S SourceID=\"4\" />", motion);
    EXPECT_EQ(9, motion.getMotionDetectionParam().getSensitivity());
    EXPECT_EQ(4, motion.getSourceID());
}

// The last argument is the answer expected from the read. A sibling class, the base class given to
// a derived mapping and a derived class given to the base mapping are all refused.
TEST(AlarmSourceParamXml, EachMappingTakesOnlyItsOwnClass)
{
    DiskAlarmSourceParam disk;
    AlarmSourceParam base;
    IOAlarmInSourceParam io;
    modeltest::read<IOAlarmInSourceParamXml>("<S SourceID=\"4\" />", disk, false);
    modeltest::read<IOAlarmInSourceParamXml>("<S SourceID=\"4\" />", base, false);
    modeltest::read<AlarmSourceParamXml>("<S SourceID=\"4\" />", io, false);
    // The ids start at 0 and a wrongly accepted read would store 4, so one sum of 0 shows that
    // none of the three objects changed.
    EXPECT_EQ(0, disk.getSourceID() + base.getSourceID() + io.getSourceID());
}

TEST(VideoLostXml, ListsWriteSessionParamItemsAndReadAnyName)
{
    DomainVectorContainer<VideoLostAlarmParam> params;
    params.elements.resize(2);
    const std::string written = modeltest::write<VideoLostAlarmParamXml>(params, "L");
    // The trailing space limits the count to opening tags with attributes. The event items below
    // have no attributes, so their search word ends in ">" instead.
    EXPECT_EQ(2u, countOf(written, "<SessionParam "));
    DomainVectorContainer<VideoLostAlarmParam> back;
    modeltest::read<VideoLostAlarmParamXml>(written, back);
    EXPECT_EQ(2u, back.elements.size());
    // The container already holds two items, and three afterwards means that they were replaced,
    // not appended to. The name X is accepted like the others.
    modeltest::read<VideoLostAlarmParamXml>("<L><VideoLostAlarmParam /><VideoLostAlarmParam /><X /></L>",
                                            back);
    EXPECT_EQ(3u, back.elements.size());

    DomainVectorContainer<VideoLostAlarmEvent> events;
    events.elements.resize(2);
    const std::string eventsWritten = modeltest::write<VideoLostAlarmEventXml>(events, "L");
    EXPECT_EQ(2u, countOf(eventsWritten, "<SessionParam>"));
    DomainVectorContainer<VideoLostAlarmEvent> eventsBack;
    modeltest::read<VideoLostAlarmEventXml>(eventsWritten, eventsBack);
    EXPECT_EQ(2u, eventsBack.elements.size());
}

// The element holds only the source, so each of the five lists reports once for the missing node
// and once for the failed parse. The lines come in the fixed order linkage, PTZ, alarm out,
// record, SMTP.
TEST(VideoLostAlarmEventXml, EachMissingListPrintsTwoLines)
{
    VideoLostAlarmEvent event;
    event.setPTZActionParamList({PTZActionParam()});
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
        modeltest::read<VideoLostAlarmEventXml>("<E><VideoLostAlarmParam SourceID=\"3\" /></E>", event));
    // The reported failure still empties the list that held one action, and the source beside it
    // is read.
    EXPECT_TRUE(event.getPTZActionParamList().empty());
    EXPECT_EQ(3, event.getVideoLostAlarmParam().getSourceID());
}

// Type 9 and id 4 do not survive: the source is replaced by a newly built one, which brings back
// the preset 22 and id 0. The IO alarm event in the next test keeps its source in the same
// situation.
TEST(PIRAlarmEventXml, AMissingSourceBecomesADefaultOneAndNothingIsPrinted)
{
    PIRAlarmEvent event;
    PIRAlarmSourceParam source;
    source.setSourceType(9);
    source.setSourceID(4);
    event.setPIRAlarmSourceParam(source);
    event.setAlarmOutActionList({AlarmOutAction()});
    EXPECT_EQ("", modeltest::read<PIRAlarmEventXml>("<E />", event));
    EXPECT_EQ(22, event.getPIRAlarmSourceParam().getSourceType());
    EXPECT_EQ(0, event.getPIRAlarmSourceParam().getSourceID());
    EXPECT_TRUE(event.getAlarmOutActionList().empty());
}

// "PTZActionParamList2" is not taken for the list despite the common beginning, so the PTZ actions
// are emptied. With two AlarmOutActionList elements the first is read, giving one action with id 2
// and not the two of the second.
TEST(IOAlarmEventXml, AMissingListEmptiesItAndAMissingSourceIsKept)
{
    IOAlarmEvent event;
    IOAlarmInSourceParam source;
    source.setSourceID(6);
    event.setIOAlarmInSourceParam(source);
    event.setPTZActionParamList({PTZActionParam()});
    EXPECT_EQ("", modeltest::read<IOAlarmEventXml>(
                      "<E><PTZActionParamList2 /><AlarmOutActionList><AlarmOutAction AlarmOutId=\"2\" />"
                      "</AlarmOutActionList><AlarmOutActionList><A /><A /></AlarmOutActionList></E>",
                      event));
    EXPECT_TRUE(event.getPTZActionParamList().empty());
    EXPECT_EQ(6, event.getIOAlarmInSourceParam().getSourceID());
    ASSERT_EQ(1u, event.getAlarmOutActionList().size());
    EXPECT_EQ(2, event.getAlarmOutActionList()[0].getAlarmOutId());
}

// The default channel number is -1, as the written element shows. Without the attribute the read
// fails, prints nothing and leaves both the number and the event list as they were.
TEST(ChannelIOAlarmEventXml, AChannelNumberIsRequiredSilently)
{
    EXPECT_EQ("<C ChannelID=\"-1\">\n\t<IOAlarmEventList />\n</C>\n",
              modeltest::write<ChannelIOAlarmEventXml>(ChannelIOAlarmEvent(), "C"));
    ChannelIOAlarmEvent channel;
    channel.setIOAlarmEventList({IOAlarmEvent()});
    EXPECT_EQ("", modeltest::read<ChannelIOAlarmEventXml>("<C />", channel, false));
    EXPECT_EQ(-1, channel.getChannelID());
    EXPECT_EQ(1u, channel.getIOAlarmEventList().size());
    // One item without a number fails the whole list. The container keeps its single default item,
    // so the valid channel 1 read before the failure is not stored.
    DomainVectorContainer<ChannelIOAlarmEvent> list;
    list.elements.resize(1);
    modeltest::read<ChannelIOAlarmEventXml>("<L><C ChannelID=\"1\" /><C /></L>", list, false);
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ(-1, list.elements[0].getChannelID());
}

}  // namespace
