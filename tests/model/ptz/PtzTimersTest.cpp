// PTZ keepers and timers: the timer's date child "TimerDate" kept when
// missing, its segments in "TimeSegmentList" replaced (only the first
// container, items of any name), and the flag read only from the word true.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzTimers.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// The class list is a macro that takes the row macro as its argument, so this table follows
// whatever classes the list names.
const domaintest::ClassRow kTimerRows[] = {PTZ_TIMER_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzTimerClasses, PtzTimerRoundTrip, kTimerRows, 6);

TEST(PTZTimerXml, DefaultTimerWritesItsDateAndAnEmptySegmentList)
{
    EXPECT_EQ(
        "<PTZTimer EnableFlag=\"false\" ChannelId=\"0\" TimerMode=\"0\">\n"
        "\t<TimerDate TimeZone=\"0\" DaylightSavingTime=\"0\" Year=\"0\" Month=\"0\" Day=\"0\" "
        "DayOfWeek=\"0\" "
        "Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"0\" />\n"
        "\t<TimeSegmentList />\n"
        "</PTZTimer>\n",
        written<PTZTimerXml>("PTZTimer", PTZTimer()));
}

TEST(PTZTimerXml, DateKeptWhenMissingSegmentsReplacedFlagOnlyFromTrue)
{
    // Letter case does not matter for the flag, as "tRuE" sets it, while "1" and "on" both give
    // false.
    struct Case {
        const char* xml;
        bool enable;
        int year;
        std::vector<std::string> operations;  // of the segments read, in order
    } const cases[] = {
        {"<PTZTimer/>", false, 2020, {}},
        {"<PTZTimer EnableFlag=\"tRuE\"><TimerDate Year=\"2031\"/></PTZTimer>", true, 2031, {}},
        {"<PTZTimer EnableFlag=\"1\"><TimeSegmentList><A PTZOperation=\"go\"/><B BeginTime=\"3\"/>"
         "</TimeSegmentList><TimeSegmentList><C PTZOperation=\"late\"/></TimeSegmentList></PTZTimer>",
         false,
         2020,
         {"go", ""}},
        {"<PTZTimer EnableFlag=\"on\"><SegmentList><A PTZOperation=\"x\"/></SegmentList><Date Year=\"1\"/>"
         "</PTZTimer>",
         false,
         2020,
         {}},
    };
    for (const Case& c : cases) {
        PTZTimer start;
        // The start value is true so that the bare first case shows a missing flag being reset to
        // false rather than kept.
        start.setEnableFlag(true);
        TimeStruct date;
        date.setYear(2020);
        date.setMonth(5);
        start.setTimerDate(date);
        // Three segments are more than any case reads, so old ones left in the list would show in
        // the comparison below.
        start.setTimeSegmentList(std::vector<PTZTimerTimeSegment>(3));
        const PTZTimer back = readFrom<PTZTimerXml>(c.xml, start);
        EXPECT_EQ(c.enable, back.getEnableFlag()) << c.xml;
        EXPECT_EQ(c.year, back.getTimerDate().getYear()) << c.xml;
        // A date child that is present replaces the whole date: with only Year="2031" given, the
        // month becomes 0 and the old 5 is lost. Where the date stays 2020, the month must still
        // be 5.
        EXPECT_EQ(c.year == 2020 ? 5 : 0, back.getTimerDate().getMonth()) << c.xml;
        std::vector<std::string> operations;
        for (const PTZTimerTimeSegment& s : back.getTimeSegmentList())
            operations.push_back(s.getPTZOperation());
        // In the third case A gives "go", B has no operation and gives "", and "late" from the
        // second container must not appear. In the fourth, SegmentList is not the expected
        // container name, so the list ends up empty.
        EXPECT_EQ(c.operations, operations) << c.xml;
    }
}

}  // namespace
