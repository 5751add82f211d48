/*
 * Checks how time and schedule records are turned into XML and read back. A typical case fills an
 * object, has its mapping class write it, compares the exact text, and then reads text into an
 * object that still holds values, so that resets become visible. Other cases work on a node
 * directly, to check what happens to content already there and how a wrong class or an empty node
 * is refused. Every test builds its own objects, so the tests can run in any order.
 */
#include "model/device/Schedule.h"
#include "model/device/TimeClasses.h"

#include "tests/support/ModelTestUtil.h"

using namespace modeltest;

namespace {

TEST(TimeDomains, TimeStructRoundTripAndWidths)
{
    TimeStruct t;
    // The time zone is signed and must keep -8, while the daylight value is unsigned and must keep
    // 65535.
    t.setTimeZone(-8);
    t.setDaylightSavingTime(65535);
    t.setYear(2024);
    t.setMilliseconds(999);
    std::string text = write<TimeStructXml>(t, "TimeStruct");
    EXPECT_EQ(
        "<TimeStruct TimeZone=\"-8\" DaylightSavingTime=\"65535\" Year=\"2024\" Month=\"0\" Day=\"0\" "
        "DayOfWeek=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"999\" />\n",
        text);
    TimeStruct back;
    read<TimeStructXml>(text, back);
    EXPECT_EQ(65535, back.getDaylightSavingTime());
    EXPECT_EQ(-8, back.getTimeZone());
    // The target still holds -8 and 999 from the round trip, so the zeros below are resets. The
    // year and hour wrap to 16 bits: -1 gives 65535, and 70000 - 65536 = 4464.
    read<TimeStructXml>("<T Year=\"-1\" Month=\"3\" Day=\"4\" Hour=\"70000\"/>", back);
    EXPECT_EQ(65535, back.getYear());
    EXPECT_EQ(4464, back.getHour());
    EXPECT_EQ(0, back.getTimeZone());
    EXPECT_EQ(0, back.getMilliseconds());
}

TEST(TimeDomains, PerObjectWriteAddsOnlyItsAttributes)
{
    // Writing into a node that already has attributes leaves the unknown Other alone, changes Year
    // from 1 to 7 in place, and adds the missing ones behind. This is why TimeZone follows Year
    // here, although it comes first in a fresh node.
    Node n = parse("<StartTime Other=\"x\" Year=\"1\"/>");
    TimeStruct t;
    t.setYear(7);
    TimeStructXml xml;
    EXPECT_TRUE(xml.createDomainXmlNode(t, n));
    EXPECT_EQ(0u, print(n).find("<StartTime Other=\"x\" Year=\"7\" TimeZone=\"0\""));
    // A default-constructed node must be refused with false in both directions.
    Node empty;
    EXPECT_FALSE(xml.createDomainXmlNode(t, empty));
    EXPECT_FALSE(xml.parseDomainXmlNode(empty, t));
}

TEST(TimeDomains, DateTimeAndSyncReads)
{
    DeviceDateTime d;
    d.setBeginTime("b");
    // DTSOpenFlag is read as a number cut to its low byte, so 256 becomes 0.
    read<DeviceDateTimeXml>("<DeviceDateTime DTSOpenFlag=\"256\"/>", d);
    EXPECT_EQ("", d.getBeginTime());
    EXPECT_EQ(0, d.getDTSOpenFlag());
    read<DeviceDateTimeXml>("<DeviceDateTime DTSOpenFlag=\"1\"/>", d);
    EXPECT_EQ(1, d.getDTSOpenFlag());
    DeviceTimeSyncParam s;
    // This flag is read as a word: TRUE counts in capitals, but the digit 1 reads as false, unlike
    // the numeric flag above.
    read<DeviceTimeSyncParamXml>("<S EnableFlag=\"TRUE\"/>", s);
    EXPECT_TRUE(s.getEnableFlag());
    read<DeviceTimeSyncParamXml>("<S EnableFlag=\"1\"/>", s);
    EXPECT_FALSE(s.getEnableFlag());
}

TEST(TimeDomains, DeviceTimeEntryChecksItsType)
{
    TimeStruct t;
    Node n = make("DeviceTime");
    DeviceTimeXml xml;
    // A TimeStruct also has a year, month and day, but the class is what decides. The refused
    // write must leave the node without attributes.
    EXPECT_FALSE(xml.createDomainXmlNode(static_cast<const BaseDomain&>(t), n));
    EXPECT_EQ("<DeviceTime />\n", print(n));
    DomainVectorContainer<DeviceTime> list;
    list.elements.resize(2);
    list.elements[1].setYear(5);
    EXPECT_EQ(
        "<DeviceTimeList>\n"
        "\t<DeviceTime Year=\"0\" Month=\"0\" Day=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" />\n"
        "\t<DeviceTime Year=\"5\" Month=\"0\" Day=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" />\n"
        "</DeviceTimeList>\n",
        (write<DeviceTimeXml>(list, "DeviceTimeList")));
}

// Builds one schedule entry, so the tests below can spell out whole lists in a single line.
ScheduleTime span(int day, int start, int end)
{
    ScheduleTime s;
    s.setWeekDay(day);
    s.setStartTime(start);
    s.setEndTime(end);
    return s;
}

TEST(Schedule, ParamWritesAndReadsItsList)
{
    ScheduleTimeParam p;
    // Nine different numbers make a swapped field or a swapped entry visible in the text.
    p.setScheduleTimeList({span(1, 2, 3), span(4, 5, 6), span(7, 8, 9)});
    std::string text = write<ScheduleTimeParamXml>(p, "ScheduleTimeParam");
    EXPECT_EQ(
        "<ScheduleTimeParam>\n\t<ScheduleTimeList>\n"
        "\t\t<ScheduleTime WeekDay=\"1\" StartTime=\"2\" EndTime=\"3\" />\n"
        "\t\t<ScheduleTime WeekDay=\"4\" StartTime=\"5\" EndTime=\"6\" />\n"
        "\t\t<ScheduleTime WeekDay=\"7\" StartTime=\"8\" EndTime=\"9\" />\n"
        "\t</ScheduleTimeList>\n</ScheduleTimeParam>\n",
        text);
    ScheduleTimeParam back;
    read<ScheduleTimeParamXml>(text, back);
    ASSERT_EQ(3u, back.getScheduleTimeList().size());
    EXPECT_EQ(8, back.getScheduleTimeList()[2].getStartTime());
    EXPECT_EQ("<ScheduleTimeParam>\n\t<ScheduleTimeList />\n</ScheduleTimeParam>\n",
              (write<ScheduleTimeParamXml>(ScheduleTimeParam(), "ScheduleTimeParam")));
    // The object still holds three entries, and a missing wrapper empties them.
    read<ScheduleTimeParamXml>("<ScheduleTimeParam/>", back);
    EXPECT_TRUE(back.getScheduleTimeList().empty());
    // Children count whatever their name. B has no attributes and still becomes an entry of zeros,
    // so the size is 3 and not 2.
    read<ScheduleTimeParamXml>(
        "<P><ScheduleTimeList><A WeekDay=\"1\"/><B/><C EndTime=\"2\"/></ScheduleTimeList></P>", back);
    ASSERT_EQ(3u, back.getScheduleTimeList().size());
    EXPECT_EQ(0, back.getScheduleTimeList()[1].getWeekDay());
}

TEST(Schedule, WeekReads)
{
    ScheduleWeek w;
    w.setScheduleTimeList({span(1, 1, 1)});
    read<ScheduleWeekXml>("<ScheduleWeek WeekDay=\"3\"/>", w);
    EXPECT_EQ(3, w.getWeekDay());
    EXPECT_TRUE(w.getScheduleTimeList().empty());
    // This text has no WeekDay, so the 3 from the previous read falls back to 0.
    read<ScheduleWeekXml>(
        "<ScheduleWeek><ScheduleTimeList><S WeekDay=\"2\"/></ScheduleTimeList></ScheduleWeek>", w);
    EXPECT_EQ(0, w.getWeekDay());
    EXPECT_EQ(1u, w.getScheduleTimeList().size());
}

TEST(Schedule, SegmentListUnderAnyWrapper)
{
    std::vector<ScheduleTimeSegment> segments(2);
    segments[1].setEndTime(9);
    // The caller picks the wrapper's name, while the mapping names the items. The same segment
    // list can therefore stand under differently named parents and be read back from there.
    Node wrapper = make("BackupTimeSegmentList");
    ScheduleTimeSegmentXml xml;
    ASSERT_TRUE(xml.createDomainXmlNodeList(segments, wrapper));
    EXPECT_EQ(
        "<BackupTimeSegmentList>\n\t<ScheduleTimeSegment BeginTime=\"0\" EndTime=\"0\" />\n"
        "\t<ScheduleTimeSegment BeginTime=\"0\" EndTime=\"9\" />\n</BackupTimeSegmentList>\n",
        print(wrapper));
    std::vector<ScheduleTimeSegment> back;
    EXPECT_TRUE(xml.parseDomainXmlNodeList(wrapper, back));
    EXPECT_EQ(2u, back.size());
    ScheduleTimeParam other;
    Node n = make("ScheduleTime");
    EXPECT_FALSE(ScheduleTimeXml().createDomainXmlNode(static_cast<const BaseDomain&>(other), n));
}

}  // namespace
