/*
 * Checks a date and time value held as a floating-point count of days, together with its span
 * type. Values are built from fields, numbers or text, then read back as fields or formatted text,
 * and the tests look hardest at the places where the day count is awkward: month ends, leap years,
 * the range limits and dates before day zero. A status of valid, invalid or null travels with each
 * value and through arithmetic. The current time is taken from a replaceable library clock.
 */
#include <gtest/gtest.h>

#include "netclient/base/DateTimeValue.h"
#include "netclient/base/NetClock.h"

namespace {

TEST(DateTimeValue, EpochIsSaturdayAtMidnight)
{
    CDateTimeValue zero(0.0);
    EXPECT_EQ(zero.ToStringMs(), "1899-12-30 00:00:00.000");
    EXPECT_EQ(zero.GetDayOfWeek(), 6);
    // Days of the year count from 1, so 30 December of a common year is 364.
    EXPECT_EQ(zero.GetDayOfYear(), 364);
}

TEST(DateTimeValue, SetDateTimeChecksEveryField)
{
    // An expected 0 means the fields are accepted and 1 that they are refused. 1900 is no leap
    // year because it divides by 100 but not by 400, while 2000 divides by both.
    struct Case {
        int y, mo, d, h, mi, s, ms;
        int expected;
    } cases[] = {
        {2023, 2, 29, 0, 0, 0, 0, 1},   {2024, 2, 29, 23, 59, 59, 999, 0}, {1900, 2, 29, 0, 0, 0, 0, 1},
        {2000, 2, 29, 0, 0, 0, 0, 0},   {10000, 1, 1, 0, 0, 0, 0, 1},      {2024, 13, 1, 0, 0, 0, 0, 1},
        {2024, 4, 31, 0, 0, 0, 0, 1},   {2024, 1, 1, 24, 0, 0, 0, 1},      {2024, 1, 1, 0, 60, 0, 0, 1},
        {2024, 1, 1, 0, 0, 0, 1000, 1}, {-1, 1, 1, 0, 0, 0, 0, 1},         {2024, 1, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        CDateTimeValue value;
        EXPECT_EQ(value.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.expected)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << "." << c.ms;
        // A refusal is not just a return code: it also marks the value itself as invalid.
        EXPECT_EQ(value.GetStatus(), c.expected == 0 ? CDateTimeValue::valid : CDateTimeValue::invalid);
    }
    // The last millisecond of a day: rounding while the fields are taken back out of the fraction
    // must not carry into 1 March.
    CDateTimeValue leap(2024, 2, 29, 23, 59, 59, 999);
    EXPECT_EQ(leap.GetMillisecond(), 999);
    EXPECT_EQ(leap.ToStringMs(), "2024-02-29 23:59:59.999");
}

TEST(DateTimeValue, FieldsRoundTripAcrossTheRange)
{
    // Days of the week run from Monday as 1 to Sunday as 7; 15 June 1800 was a Sunday. The rows
    // lie on both sides of day zero, because the stored number is built differently there.
    struct Case {
        int y, mo, d, h, mi, s, ms, dayOfWeek;
    } cases[] = {
        {100, 1, 1, 0, 0, 0, 0, 5},         {1899, 12, 29, 6, 0, 0, 0, 5},
        {1899, 12, 30, 12, 0, 0, 0, 6},     {1970, 1, 1, 0, 0, 0, 0, 4},
        {2000, 3, 1, 13, 14, 15, 16, 3},    {2026, 12, 14, 14, 55, 2, 500, 1},
        {9999, 12, 31, 23, 59, 59, 999, 5}, {1800, 6, 15, 18, 30, 0, 250, 7},
    };
    for (const Case& c : cases) {
        CDateTimeValue value(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        ASSERT_EQ(value.GetStatus(), CDateTimeValue::valid);
        EXPECT_EQ(value.GetYear(), c.y);
        EXPECT_EQ(value.GetMonth(), c.mo);
        EXPECT_EQ(value.GetDay(), c.d);
        EXPECT_EQ(value.GetHour(), c.h);
        EXPECT_EQ(value.GetMinute(), c.mi);
        EXPECT_EQ(value.GetSecond(), c.s);
        EXPECT_EQ(value.GetMillisecond(), c.ms);
        EXPECT_EQ(value.GetDayOfWeek(), c.dayOfWeek) << c.y << "-" << c.mo << "-" << c.d;
    }
    // Before the epoch the fraction counts forward from the day's start.
    EXPECT_DOUBLE_EQ(CDateTimeValue(1899, 12, 29, 6, 0, 0).GetValue(), -1.25);
}

TEST(DateTimeValue, InvalidAndNullTexts)
{
    CDateTimeValue invalid;
    invalid.SetDateTime(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(invalid.ToString(), "0000-00-00 00:00:00");
    EXPECT_EQ(invalid.ToStringMs(), "0000-00-00 00:00:00.000");
    EXPECT_EQ(invalid.Format("%Y"), "invalid datetime");
    EXPECT_EQ(invalid.GetYear(), -1);
    // Three million days are more than 8200 years after 1899, which is past the year 9999, so the
    // number alone makes the value invalid.
    EXPECT_EQ(CDateTimeValue(3000000.0).Format("%Y"), "invalid datetime");
    CDateTimeValue null;
    // Null is a state apart from invalid: it formats as empty text and not as a placeholder.
    null.SetStatus(CDateTimeValue::null);
    EXPECT_EQ(null.ToString(), "");
    EXPECT_EQ(null.Format("%Y"), "");
    // 5 March 2024 is day 31 + 29 + 5 = 65 of its year, which %j pads to 065.
    EXPECT_EQ(CDateTimeValue(2024, 3, 5, 7, 8, 9).Format("%Y/%m/%d %H-%M-%S %a %j"),
              "2024/03/05 07-08-09 Tue 065");
}

TEST(DateTimeValue, AddMonthsAndYearsClampToTheMonthsEnd)
{
    // A row uses either months or years, and the e-fields are the expected date. One month after
    // 31 January 2023 has no 31st, so the day is cut to 28; going back 13 months from January 2024
    // crosses two year ends and lands in December 2022.
    struct Case {
        int y, mo, d;
        int months, years;
        int ey, emo, ed;
    } cases[] = {
        {2023, 1, 31, 1, 0, 2023, 2, 28},    {2024, 1, 31, 1, 0, 2024, 2, 29},
        {2024, 2, 29, 0, 1, 2025, 2, 28},    {2024, 2, 29, 0, 4, 2028, 2, 29},
        {2024, 3, 31, -1, 0, 2024, 2, 29},   {2024, 12, 15, 1, 0, 2025, 1, 15},
        {2024, 1, 15, -13, 0, 2022, 12, 15}, {2024, 5, 31, 1, 0, 2024, 6, 30},
    };
    for (const Case& c : cases) {
        CDateTimeValue value(c.y, c.mo, c.d, 10, 20, 30, 40);
        ASSERT_TRUE(c.months != 0 ? value.AddMonths(c.months) : value.AddYears(c.years));
        EXPECT_EQ(value.ToStringMs(), CDateTimeValue(c.ey, c.emo, c.ed, 10, 20, 30, 40).ToStringMs());
    }
    CDateTimeValue edge(9999, 12, 31, 0, 0, 0);
    // An addition that would leave the range returns false and must not change the value, even in
    // part.
    const double before = edge.GetValue();
    EXPECT_FALSE(edge.AddMonths(1));
    EXPECT_FALSE(edge.AddYears(1));
    EXPECT_FALSE(edge.AddDays(1));
    EXPECT_EQ(edge.GetValue(), before);
}

TEST(DateTimeValue, AddTimeFieldsCarryIntoTheDate)
{
    CDateTimeValue value(2024, 12, 31, 23, 59, 30, 125);
    // 23:59:30.125 plus 45 seconds passes midnight and the year's end, and the milliseconds have
    // to survive the carry.
    ASSERT_TRUE(value.AddSeconds(45));
    EXPECT_EQ(value.ToStringMs(), "2025-01-01 00:00:15.125");
    ASSERT_TRUE(value.AddHours(-1));
    EXPECT_EQ(value.ToStringMs(), "2024-12-31 23:00:15.125");
    ASSERT_TRUE(value.AddMinutes(24 * 60 * 3));
    EXPECT_EQ(value.ToString(), "2025-01-03 23:00:15");
    // Moves a time across day zero. Adding -2 to the stored number 1/24 would give about -1.96,
    // which reads as 23:00 on 29 December, so the addition has to go through linear time to keep
    // 01:00.
    CDateTimeValue early(1899, 12, 30, 1, 0, 0);
    ASSERT_TRUE(early.AddDays(-2));
    EXPECT_EQ(early.ToString(), "1899-12-28 01:00:00");
}

TEST(DateTimeValue, CalendarOperationsKeepTheTime)
{
    // The calendar calls return new values and leave this one alone; the later checks rely on it
    // still being 10 February.
    CDateTimeValue value(2024, 2, 10, 8, 9, 10);
    EXPECT_EQ(value.FirstDayOfMonth().ToString(), "2024-02-01 08:09:10");
    EXPECT_EQ(value.LastDayOfMonth().ToString(), "2024-02-29 08:09:10");
    EXPECT_EQ(value.FirstDayOfYear().ToString(), "2024-01-01 08:09:10");
    EXPECT_EQ(value.LastDayOfYear().ToString(), "2024-12-31 08:09:10");
    EXPECT_TRUE(value.LastDayOfYear().IsLastDayOfYear());
    EXPECT_TRUE(value.FirstDayOfYear().IsFirstDayOfYear());
    EXPECT_TRUE(value.LastDayOfMonth().IsLastDayOfMonth());
    EXPECT_TRUE(value.FirstDayOfMonth().IsFirstDayOfMonth());
    EXPECT_FALSE(value.IsLastDayOfMonth());
    EXPECT_TRUE(value.IsLeapYear());
    EXPECT_FALSE(CDateTimeValue(2100, 1, 1, 0, 0, 0).IsLeapYear());
}

TEST(DateTimeValue, ArithmeticAndComparisonRunOnTheLinearTime)
{
    // The stored numbers are -1.75 and 0.25, whose plain difference is 2 days. The true gap from
    // 18:00 to 06:00 is half a day, so subtraction and comparison must convert to linear time
    // first.
    CDateTimeValue before(1899, 12, 29, 18, 0, 0);
    CDateTimeValue after(1899, 12, 30, 6, 0, 0);
    CDateTimeSpan gap = after - before;
    EXPECT_NEAR(gap.GetValue(), 0.5, 1e-9);
    EXPECT_EQ(gap.GetHours(), 12);
    EXPECT_TRUE(before < after);
    EXPECT_TRUE(after >= before);
    EXPECT_EQ((before + CDateTimeSpan(0, 12, 0, 0)).ToString(), after.ToString());
    EXPECT_EQ((after - CDateTimeSpan(0, 12, 0, 0)).ToString(), before.ToString());

    // A span's bad status wins over its number: the sum becomes invalid or null even though the
    // span still holds 1.0.
    CDateTimeSpan invalid(1.0);
    invalid.SetStatus(CDateTimeSpan::invalid);
    EXPECT_EQ((after + invalid).GetStatus(), CDateTimeValue::invalid);
    CDateTimeSpan null(1.0);
    null.SetStatus(CDateTimeSpan::null);
    EXPECT_EQ((after + null).GetStatus(), CDateTimeValue::null);
    EXPECT_EQ((CDateTimeValue(9999, 12, 31, 0, 0, 0) + CDateTimeSpan(2.0)).GetStatus(),
              CDateTimeValue::invalid);
    // Spans have a range of their own, and a sum that leaves it is marked invalid.
    EXPECT_EQ((CDateTimeSpan(3615897.0) + CDateTimeSpan(1.0)).GetStatus(), CDateTimeSpan::invalid);
}

TEST(DateTimeSpan, ComponentsRoundToTheNearestSecond)
{
    CDateTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    // This is less than a thousandth of a second short of a full day. Rounding gives the whole
    // day, so the smaller fields are 0 and not 23, 59 and 59.
    CDateTimeSpan almost(0.99999999);
    EXPECT_EQ(almost.GetHours(), 0);
    EXPECT_EQ(almost.GetMinutes(), 0);
    EXPECT_EQ(almost.GetSeconds(), 0);
}

TEST(DateTimeValue, ParseAcceptsDatesAndTimes)
{
    // The expected text is compared just for accepted rows. A time without a date falls on day
    // zero, and the fraction .7 means 700 milliseconds, not 7.
    struct Case {
        const char* text;
        bool ok;
        const char* expected;
    } cases[] = {
        {"2024-02-29 23:59:59.999", true, "2024-02-29 23:59:59.999"},
        {"2024/03/01", true, "2024-03-01 00:00:00.000"},
        {"2024-03-01T07:08", true, "2024-03-01 07:08:00.000"},
        {"12:34:56.7", true, "1899-12-30 12:34:56.700"},
        {"2023-02-29", false, "0000-00-00 00:00:00.000"},
        {"2024-03-01x", false, ""},
        {"", false, ""},
        {"24:00", false, ""},
    };
    for (const Case& c : cases) {
        // Starts from a valid value other than zero, so that a refused text is seen to reset both
        // the status and the number.
        CDateTimeValue value(5.0);
        EXPECT_EQ(value.ParseDateTime(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value.ToStringMs(), c.expected) << c.text;
        } else {
            EXPECT_EQ(value.GetStatus(), CDateTimeValue::invalid) << c.text;
            EXPECT_EQ(value.GetValue(), 0.0) << c.text;
        }
    }
    EXPECT_FALSE(CDateTimeValue().ParseDateTime(nullptr));
}

TEST(DateTimeValue, CurrentTimeComesFromTheLibraryClock)
{
    // With the zone set to UTC, local time and the clock's time agree on whatever machine the test
    // runs.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-14 14:55:02.345 UTC
    CFakeNetClock clock(0, 1797260102345);
    CScopedNetClock scoped(&clock);
    EXPECT_EQ(CDateTimeValue::GetCurrentTime().ToStringMs(), "2026-12-14 14:55:02.345");
}

}  // namespace
