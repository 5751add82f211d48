/*
 * Keeps a moment as a count of days from 30 December 1899, with the time of day as the fraction,
 * and converts it to and from calendar fields and text. Before that day the fraction still counts
 * away from zero: -1.25 is 29 December 1899, 06:00. Fields come out through BreakDown and go back
 * through Compose, while spans and comparisons go through ToLinear, where time runs evenly. A null
 * or invalid status travels with the value into results, and an Add method that fails leaves its
 * object as it was.
 */
#include "netclient/base/DateTimeValue.h"

#include <time.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "netclient/base/NetClock.h"

namespace {

constexpr double kMinDate = -657434.0;  // 1 January 100
constexpr double kMaxDate = 2958465.0;  // 31 December 9999
constexpr double kMaxSpan = 3615897.0;
constexpr int64_t kEpochFromCivil = 25569;  // 1970-01-01 counted from 1899-12-30

bool IsLeap(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int64_t year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; callers check it first.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: the months from March on repeat a pattern of 153 days in five. 1 January
    // gives (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01,
    // which thus comes out as 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years: day 0 gives era 4, yoe 369 and
// doy 306, which is 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out first, so that a plain division by 365 finds the year within the
    // era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which the next line moves
    // to the following year.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool InRange(double value)
{
    // One day of margin at each end lets in the times of day of the first and last dates, such as
    // 2958465.75. The bounds themselves are excluded.
    return value > kMinDate - 1.0 && value < kMaxDate + 1.0;
}

// The day count in which time moves forward across the epoch.
double ToLinear(double value)
{
    if (value >= 0)
        return value;
    // Turns the fraction round: -1.25 becomes -0.75, since 06:00 on 29 December is three quarters
    // of a day before the epoch.
    const double c = std::ceil(value);
    return c - (value - c);
}

double FromLinear(double value)
{
    if (value >= 0)
        return value;
    // Undoes ToLinear: -0.75 has the floor -1 and becomes -1.25.
    const double f = std::floor(value);
    return f + (f - value);
}

// The value of a day number and a time of day in milliseconds.
double Compose(int64_t dayNumber, int64_t msOfDay)
{
    const double time = double(msOfDay) / 86400000.0;
    // The time is subtracted for a negative day, so day -1 at 06:00 is -1.25, not -0.75.
    return double(dayNumber) + (dayNumber >= 0 ? time : -time);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Division in C++ rounds toward zero; one less is needed when the signs differ and a remainder
    // is left. -1 by 86400 gives -1, so the rest within the day stays positive.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

void CDateTimeSpan::SetSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
{
    // The parts are not limited and may have mixed signs: 25 hours read back as 1 day and 1 hour,
    // and 1 day with -1 hour is 23 hours.
    value_ = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    status_ = valid;
}

int64_t CDateTimeSpan::GetDays() const
{
    // Cuts toward zero and keeps the sign, while hours, minutes and seconds come from the absolute
    // value: -1.5 reads as -1 day and 12 hours.
    return int64_t(value_);
}

int32_t CDateTimeSpan::GetHours() const
{
    double whole;
    // Half a second is added because a fraction such as 1/24 may be stored slightly low and would
    // then be cut to the hour before.
    const double fraction = std::modf(std::fabs(value_), &whole) + 0.5 / 86400.0;
    int32_t hours = int32_t(fraction * 24.0);
    // The added half second can carry the fraction past a full day, where 24 wraps to 0.
    return hours >= 24 ? hours - 24 : hours;
}

int32_t CDateTimeSpan::GetMinutes() const
{
    double whole;
    const double fraction = std::modf(std::fabs(value_), &whole) + 0.5 / 86400.0;
    int32_t minutes = int32_t(std::modf(fraction * 24.0, &whole) * 60.0);
    return minutes >= 60 ? minutes - 60 : minutes;
}

int32_t CDateTimeSpan::GetSeconds() const
{
    double whole;
    const double fraction = std::modf(std::fabs(value_), &whole) + 0.5 / 86400.0;
    int32_t seconds = int32_t(std::modf(fraction * 1440.0, &whole) * 60.0);
    return seconds >= 60 ? seconds - 60 : seconds;
}

CDateTimeSpan CDateTimeSpan::Combined(const CDateTimeSpan& a, const CDateTimeSpan& b, double value)
{
    CDateTimeSpan result(value);
    // Null outweighs invalid, and the range counts only when both operands are usable.
    if (a.status_ == null || b.status_ == null)
        result.status_ = null;
    else if (a.status_ == invalid || b.status_ == invalid || value < -kMaxSpan || value > kMaxSpan)
        result.status_ = invalid;
    return result;
}

CDateTimeSpan CDateTimeSpan::operator+(const CDateTimeSpan& other) const
{
    return Combined(*this, other, value_ + other.value_);
}

CDateTimeSpan CDateTimeSpan::operator-(const CDateTimeSpan& other) const
{
    return Combined(*this, other, value_ - other.value_);
}

int CDateTimeValue::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                int32_t second, int32_t millisecond)
{
    // As unsigned values, negatives such as -1 become 65535 and fail the upper bounds below.
    const uint16_t y = uint16_t(year), mo = uint16_t(month), d = uint16_t(day);
    const uint16_t h = uint16_t(hour), mi = uint16_t(minute), s = uint16_t(second),
                   ms = uint16_t(millisecond);
    // The month is tested before DaysInMonth uses it as an index. On failure only the status
    // changes; value_ keeps its old number.
    if (y > 9999 || mo < 1 || mo > 12 || ms > 999 || d == 0 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59) {
        status_ = invalid;
        return 1;
    }
    const int64_t dayNumber = DaysFromCivil(y, mo, d) + kEpochFromCivil;
    // 1970-01-01 06:00 is day 25569 with 21600000 ms, which gives 25569.25.
    value_ = Compose(dayNumber, ((int64_t(h) * 3600 + mi * 60 + s) * 1000) + ms);
    status_ = valid;
    return 0;
}

int CDateTimeValue::SetDate(int32_t year, int32_t month, int32_t day)
{
    Fields f{};
    // The time of day is kept; a value that cannot be broken down supplies cleared fields instead.
    if (!BreakDown(f))
        f = Fields{};
    return SetDateTime(year, month, day, f.hour, f.minute, f.second, f.millisecond);
}

int CDateTimeValue::SetTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond)
{
    Fields f{};
    if (!BreakDown(f)) {
        // Without a usable date the time goes on day zero, so the value is the bare fraction.
        f.year = 1899;
        f.month = 12;
        f.day = 30;
    }
    return SetDateTime(f.year, f.month, f.day, hour, minute, second, millisecond);
}

CDateTimeValue CDateTimeValue::GetCurrentTime()
{
    const int64_t wall = NetClock().WallMs();
    // Rounded down, so that the milliseconds passed below stay within 0 to 999 for a clock before
    // 1970 too.
    time_t seconds = time_t(FloorDiv(wall, 1000));
    tm local{};
    localtime_r(&seconds, &local);
    CDateTimeValue now;
    now.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec, int32_t(wall - FloorDiv(wall, 1000) * 1000));
    return now;
}

namespace {

// Reads a run of digits; false when there is none or more than maxDigits.
bool ReadNumber(const char*& p, int maxDigits, int32_t& out)
{
    int count = 0;
    out = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && count < maxDigits) {
        out = out * 10 + (*p - '0');
        ++p;
        ++count;
    }
    // A digit still waiting means the run was too long: "12345" with a limit of 4 fails. p has
    // moved by then, so a caller that may need to start over passes a copy.
    return count > 0 && !std::isdigit(static_cast<unsigned char>(*p));
}

// Reads hours and minutes, then optional seconds and a fraction of up to three digits. Only the
// form is checked; SetDateTime later refuses an hour such as 25.
bool ReadTime(const char*& p, int32_t& h, int32_t& mi, int32_t& s, int32_t& ms)
{
    s = 0;
    ms = 0;
    if (!ReadNumber(p, 2, h) || *p != ':')
        return false;
    ++p;
    if (!ReadNumber(p, 2, mi))
        return false;
    if (*p != ':')
        return true;
    ++p;
    if (!ReadNumber(p, 2, s))
        return false;
    if (*p != '.')
        return true;
    ++p;
    const char* start = p;
    if (!ReadNumber(p, 3, ms))
        return false;
    // The digits are a decimal fraction: ".5" is 500 ms and ".05" is 50 ms.
    for (long digits = p - start; digits < 3; ++digits)
        ms *= 10;
    return true;
}

}  // namespace

// Accepts a time alone, a date, or a date and a time; the two unnamed arguments have no effect.
// Null or empty text fails like any malformed text.
bool CDateTimeValue::ParseDateTime(const char* text, uint32_t, uint32_t)
{
    const char* p = text;
    while (p != nullptr && *p == ' ')
        ++p;
    int32_t y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
    bool ok = p != nullptr && *p != '\0';
    const char* probe = p;
    int32_t first = 0;
    // Looks ahead with a copy of p: digits before a colon mean a time alone, which keeps the
    // preset date 1899-12-30. Otherwise p is still at the start for the date.
    if (ok && ReadNumber(probe, 4, first) && *probe == ':') {
        ok = ReadTime(p, h, mi, s, ms);
    } else if (ok) {
        ok = ReadNumber(p, 4, y) && (*p == '-' || *p == '/');
        const char separator = ok ? *p : '\0';
        // The second separator must equal the first, so "2024-05/01" fails. Each comma expression
        // steps over the separator before it reads.
        ok = ok && (++p, ReadNumber(p, 2, mo)) && *p == separator && (++p, ReadNumber(p, 2, d));
        // A space or T here must be followed by a time, so trailing spaces are accepted only after
        // a time.
        if (ok && (*p == ' ' || *p == 'T')) {
            ++p;
            ok = ReadTime(p, h, mi, s, ms);
        }
    }
    while (ok && *p == ' ')
        ++p;
    if (ok && *p == '\0' && SetDateTime(y, mo, d, h, mi, s, ms) == 0)
        return true;
    // SetDateTime may have refused the fields without touching value_, so the old number is
    // cleared here.
    value_ = 0.0;
    status_ = invalid;
    return false;
}

// Splits the value into calendar fields, and is the common gate for the getters, the shifts and
// the formatting. It leaves `out` untouched when it returns false, on a null, invalid or
// out-of-range value.
bool CDateTimeValue::BreakDown(Fields& out) const
{
    if (status_ != valid || !InRange(value_))
        return false;
    const int64_t dayNumber = int64_t(value_);  // toward zero: the day the value lies in
    double whole;
    // The absolute value gives the time of day on both sides of the epoch. The added 0.4 ms makes
    // up for fractions stored slightly low, which would otherwise lose a millisecond when cut.
    double secondsOfDay = std::modf(std::fabs(value_), &whole) * 86400.0 + 0.0004;
    // Keeps that addition from producing hour 24 on a day that has already been chosen.
    if (secondsOfDay >= 86400.0)
        secondsOfDay = 86399.999;
    const int64_t wholeSeconds = int64_t(secondsOfDay);
    out.millisecond = int32_t(std::modf(secondsOfDay, &whole) * 1000.0);
    out.second = int32_t(wholeSeconds % 60);
    out.minute = int32_t((wholeSeconds / 60) % 60);
    out.hour = int32_t(wholeSeconds / 3600);
    int64_t year;
    int month, day;
    CivilFromDays(dayNumber - kEpochFromCivil, year, month, day);
    out.year = int32_t(year);
    out.month = month;
    out.day = day;
    // Day 0 was a Saturday and gives 693958 % 7 = 6, with Sunday as 0. The offset also keeps the
    // sum positive back to the year 100, so the remainder is never negative.
    out.dayOfWeek = int32_t((dayNumber + 693958) % 7);
    // Counted from 1 for 1 January.
    out.dayOfYear = int32_t(dayNumber - kEpochFromCivil - DaysFromCivil(year, 1, 1) + 1);
    return true;
}

int32_t CDateTimeValue::FieldOrMinusOne(int32_t Fields::*field) const
{
    Fields f{};
    return BreakDown(f) ? f.*field : -1;
}

int32_t CDateTimeValue::GetYear() const
{
    return FieldOrMinusOne(&Fields::year);
}

int32_t CDateTimeValue::GetMonth() const
{
    return FieldOrMinusOne(&Fields::month);
}

int32_t CDateTimeValue::GetDay() const
{
    return FieldOrMinusOne(&Fields::day);
}

int32_t CDateTimeValue::GetHour() const
{
    return FieldOrMinusOne(&Fields::hour);
}

int32_t CDateTimeValue::GetMinute() const
{
    return FieldOrMinusOne(&Fields::minute);
}

int32_t CDateTimeValue::GetSecond() const
{
    return FieldOrMinusOne(&Fields::second);
}

int32_t CDateTimeValue::GetMillisecond() const
{
    return FieldOrMinusOne(&Fields::millisecond);
}

int32_t CDateTimeValue::GetDayOfWeek() const
{
    const int32_t day = FieldOrMinusOne(&Fields::dayOfWeek);
    // Sunday is told as 7, so that Monday to Sunday are 1 to 7; the -1 of an unusable value passes
    // through.
    return day == 0 ? 7 : day;
}

int32_t CDateTimeValue::GetDayOfYear() const
{
    return FieldOrMinusOne(&Fields::dayOfYear);
}

CDateTimeValue CDateTimeValue::WithDate(int32_t year, int32_t month, int32_t day) const
{
    Fields f{};
    CDateTimeValue result;
    // Tested before the arguments are used, so the -1 that a getter hands in for an unusable value
    // does no harm. Otherwise the time of day is kept and SetDateTime judges the new date.
    if (!BreakDown(f)) {
        result.status_ = invalid;
        return result;
    }
    result.SetDateTime(year, month, day, f.hour, f.minute, f.second, f.millisecond);
    return result;
}

CDateTimeValue CDateTimeValue::FirstDayOfMonth() const
{
    return WithDate(GetYear(), GetMonth(), 1);
}

CDateTimeValue CDateTimeValue::LastDayOfMonth() const
{
    Fields f{};
    // Leaves before DaysInMonth could be given a month of 0; WithDate fails on the same value and
    // returns an invalid result.
    if (!BreakDown(f))
        return WithDate(0, 0, 0);
    return WithDate(f.year, f.month, DaysInMonth(f.year, f.month));
}

CDateTimeValue CDateTimeValue::FirstDayOfYear() const
{
    return WithDate(GetYear(), 1, 1);
}

CDateTimeValue CDateTimeValue::LastDayOfYear() const
{
    return WithDate(GetYear(), 12, 31);
}

bool CDateTimeValue::IsFirstDayOfMonth() const
{
    // An unusable value gives -1 here and so answers false.
    return GetDay() == 1;
}

bool CDateTimeValue::IsLastDayOfMonth() const
{
    Fields f{};
    return BreakDown(f) && f.day == DaysInMonth(f.year, f.month);
}

bool CDateTimeValue::IsFirstDayOfYear() const
{
    Fields f{};
    return BreakDown(f) && f.month == 1 && f.day == 1;
}

bool CDateTimeValue::IsLastDayOfYear() const
{
    Fields f{};
    return BreakDown(f) && f.month == 12 && f.day == 31;
}

bool CDateTimeValue::IsLeapYear() const
{
    Fields f{};
    return BreakDown(f) && f.year >= 100 && IsLeap(f.year);
}

// Moves by whole seconds in integers and carries the milliseconds over, so that repeated shifts
// gather no floating-point error.
CDateTimeValue CDateTimeValue::Shifted(int64_t seconds) const
{
    Fields f{};
    CDateTimeValue result;
    if (!BreakDown(f)) {
        result.status_ = invalid;
        return result;
    }
    const int64_t dayNumber = DaysFromCivil(f.year, f.month, f.day) + kEpochFromCivil;
    const int64_t total = dayNumber * 86400 + f.hour * 3600 + f.minute * 60 + f.second + seconds;
    // One second before day 0 is a total of -1: day -1, second 86399. Rounding toward zero would
    // leave a negative second of the day.
    const int64_t newDay = FloorDiv(total, 86400);
    const int64_t secondOfDay = total - newDay * 86400;
    result.value_ = Compose(newDay, secondOfDay * 1000 + f.millisecond);
    if (newDay < int64_t(kMinDate) || newDay > int64_t(kMaxDate))
        result.status_ = invalid;
    return result;
}

bool CDateTimeValue::Adopt(const CDateTimeValue& result)
{
    // The object is replaced only by a usable result; otherwise it keeps its value and the Add
    // method returns false.
    if (result.status_ != valid || !InRange(result.value_))
        return false;
    *this = result;
    return true;
}

bool CDateTimeValue::AddDays(int32_t days)
{
    // Widened before the product: 30000 days are 2592000000 seconds, more than 32 bits with a sign
    // can hold.
    return Adopt(Shifted(int64_t(days) * 86400));
}

bool CDateTimeValue::AddHours(int32_t hours)
{
    return Adopt(Shifted(int64_t(hours) * 3600));
}

bool CDateTimeValue::AddMinutes(int32_t minutes)
{
    return Adopt(Shifted(int64_t(minutes) * 60));
}

bool CDateTimeValue::AddSeconds(int32_t seconds)
{
    return Adopt(Shifted(seconds));
}

bool CDateTimeValue::AddMonths(int32_t months)
{
    Fields f{};
    if (!BreakDown(f))
        return false;
    // Months are counted in one line from year 0. January 2024 less one month is 24287, which
    // gives year 2023 and month 12.
    const int64_t index = int64_t(f.year) * 12 + (f.month - 1) + months;
    const int64_t year = FloorDiv(index, 12);
    const int month = int(index - year * 12) + 1;
    if (year < 100 || year > 9999)
        return false;
    // A day the new month lacks becomes its last: 31 January 2024 plus one month is 29 February.
    const int day = f.day > DaysInMonth(year, month) ? DaysInMonth(year, month) : f.day;
    return Adopt(WithDate(int32_t(year), month, day));
}

bool CDateTimeValue::AddYears(int32_t years)
{
    Fields f{};
    if (!BreakDown(f))
        return false;
    const int64_t year = int64_t(f.year) + years;
    if (year < 100 || year > 9999)
        return false;
    // 29 February is the one date that can be missing in another year; it becomes the 28th.
    const int day = f.month == 2 && f.day == 29 && !IsLeap(year) ? 28 : f.day;
    return Adopt(WithDate(int32_t(year), f.month, day));
}

CDateTimeValue CDateTimeValue::operator+(const CDateTimeSpan& span) const
{
    // Adding to the stored number would go wrong before the epoch: -1.25 plus half a day must be
    // -1.75, 18:00 on the same day. The linear path gives it: -0.75 + 0.5 = -0.25, back to -1.75.
    CDateTimeValue result(FromLinear(ToLinear(value_) + span.value_));
    if (status_ == null || span.status_ == CDateTimeSpan::null)
        result.status_ = null;
    else if (status_ == invalid || span.status_ == CDateTimeSpan::invalid || !InRange(result.value_))
        result.status_ = invalid;
    return result;
}

CDateTimeValue CDateTimeValue::operator-(const CDateTimeSpan& span) const
{
    CDateTimeSpan negated(-span.value_);
    // The status is copied by hand, as the new span is made from the number alone.
    negated.status_ = span.status_;
    return *this + negated;
}

CDateTimeSpan CDateTimeValue::operator-(const CDateTimeValue& other) const
{
    CDateTimeSpan result(ToLinear(value_) - ToLinear(other.value_));
    if (status_ == null || other.status_ == null)
        result.status_ = CDateTimeSpan::null;
    else if (status_ == invalid || other.status_ == invalid)
        result.status_ = CDateTimeSpan::invalid;
    return result;
}

bool CDateTimeValue::operator>(const CDateTimeValue& other) const
{
    // Raw values would order times before the epoch backwards: -1.25 is 06:00 and earlier than
    // -1.75, 18:00 on the same day. These four operators look at the numbers only, not at the
    // status.
    return ToLinear(value_) > ToLinear(other.value_);
}

bool CDateTimeValue::operator<(const CDateTimeValue& other) const
{
    return ToLinear(value_) < ToLinear(other.value_);
}

bool CDateTimeValue::operator>=(const CDateTimeValue& other) const
{
    return ToLinear(value_) >= ToLinear(other.value_);
}

bool CDateTimeValue::operator<=(const CDateTimeValue& other) const
{
    return ToLinear(value_) <= ToLinear(other.value_);
}

std::string CDateTimeValue::Format(const char* pattern) const
{
    if (status_ == null)
        return std::string();
    Fields f{};
    if (!BreakDown(f))
        return "invalid datetime";
    tm broken{};
    // struct tm counts years from 1900, and months and days of the year from 0.
    broken.tm_year = f.year - 1900;
    broken.tm_mon = f.month - 1;
    broken.tm_mday = f.day;
    broken.tm_hour = f.hour;
    broken.tm_min = f.minute;
    broken.tm_sec = f.second;
    broken.tm_wday = f.dayOfWeek;
    broken.tm_yday = f.dayOfYear - 1;
    broken.tm_isdst = -1;
    char text[129];
    // strftime returns 0 when the text and its zero do not fit in 128 bytes, so a result over 127
    // characters comes back empty. A null pattern acts as an empty one.
    size_t length = strftime(text, sizeof text - 1, pattern != nullptr ? pattern : "", &broken);
    return std::string(text, length);
}

std::string CDateTimeValue::ToString() const
{
    if (status_ == null)
        return std::string();
    Fields f{};
    // Unlike Format, which answers with words, an unusable value that is not null is printed from
    // cleared fields.
    if (!BreakDown(f))
        f = Fields{};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

std::string CDateTimeValue::ToStringMs() const
{
    if (status_ == null)
        return std::string();
    Fields f{};
    // Null and unusable values are treated as in ToString; only the milliseconds are added.
    if (!BreakDown(f))
        f = Fields{};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second, f.millisecond);
    return text;
}
