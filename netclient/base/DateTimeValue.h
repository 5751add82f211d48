#pragma once

#include <cstdint>
#include <string>

// A span of time in days (the fraction is the part of a day).
class CDateTimeSpan {
public:
    enum Status : int32_t { valid = 0, invalid = 1, null = 2 };

    CDateTimeSpan() = default;
    explicit CDateTimeSpan(double days) : value_(days) {}
    CDateTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
    {
        SetSpan(days, hours, minutes, seconds);
    }

    void SetSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
    double GetValue() const { return value_; }
    Status GetStatus() const { return status_; }
    void SetStatus(Status status) { status_ = status; }

    // Whole days, truncated toward zero.
    int64_t GetDays() const;
    int32_t GetHours() const;
    int32_t GetMinutes() const;
    int32_t GetSeconds() const;

    // Null when either is null, invalid when either is invalid or the
    // result leaves -3615897 to 3615897 days.
    CDateTimeSpan operator+(const CDateTimeSpan& other) const;
    CDateTimeSpan operator-(const CDateTimeSpan& other) const;

private:
    friend class CDateTimeValue;
    static CDateTimeSpan Combined(const CDateTimeSpan& a, const CDateTimeSpan& b, double value);

    double value_ = 0.0;
    Status status_ = valid;
};

// A date and time as a day count since 30 December 1899 midnight (the
// fraction is the time of day; before that day the fraction still counts
// forward from the day's start), extended by milliseconds. Valid dates run
// from 1 January 100 to 31 December 9999.
class CDateTimeValue {
public:
    enum Status : int32_t { valid = 0, invalid = 1, null = 2 };

    CDateTimeValue() = default;
    explicit CDateTimeValue(double value) : value_(value) {}
    CDateTimeValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   int32_t millisecond = 0)
    {
        SetDateTime(year, month, day, hour, minute, second, millisecond);
    }

    double GetValue() const { return value_; }
    Status GetStatus() const { return status_; }
    void SetStatus(Status status) { status_ = status; }

    // Each argument taken as 16 bits. 0 and valid; 1 and invalid when a
    // field is out of its range (year above 9999, month 1-12, day within the
    // month, hour 0-23, minute and second 0-59, millisecond 0-999).
    int SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                    int32_t millisecond = 0);
    // Keeps the time of a valid value (midnight otherwise).
    int SetDate(int32_t year, int32_t month, int32_t day);
    // Keeps the date of a valid value (30 December 1899 otherwise).
    int SetTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond = 0);
    // The local time now, from the library clock.
    static CDateTimeValue GetCurrentTime();

    // Reads "YYYY-MM-DD", "YYYY/MM/DD", either followed by " HH:MM[:SS[.mmm]]"
    // (or 'T' for the space), or a time alone. On failure the value is 0.0
    // and invalid and the answer false. flags and locale are accepted for the
    // interface's sake and not used.
    bool ParseDateTime(const char* text, uint32_t flags = 0, uint32_t locale = 0);

    // Each -1 unless the value is valid and in range.
    int32_t GetYear() const;
    int32_t GetMonth() const;
    int32_t GetDay() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;
    int32_t GetSecond() const;
    int32_t GetMillisecond() const;
    int32_t GetDayOfWeek() const;  // 1 Monday to 7 Sunday
    int32_t GetDayOfYear() const;  // 1 to 366

    // New values with the same time of day (invalid when this one is).
    CDateTimeValue FirstDayOfMonth() const;
    CDateTimeValue LastDayOfMonth() const;
    CDateTimeValue FirstDayOfYear() const;
    // 31 December: the year's last day, as FirstDayOfYear is its first and
    // IsLastDayOfYear tests (30 December would fail that test).
    CDateTimeValue LastDayOfYear() const;

    bool IsFirstDayOfMonth() const;
    bool IsLastDayOfMonth() const;
    bool IsFirstDayOfYear() const;
    bool IsLastDayOfYear() const;
    bool IsLeapYear() const;

    // In place; false with the value unchanged when it cannot be broken down
    // or the result is out of range.
    bool AddDays(int32_t days);
    bool AddHours(int32_t hours);
    bool AddMinutes(int32_t minutes);
    bool AddSeconds(int32_t seconds);
    bool AddMonths(int32_t months);  // the day is clamped to the month's length
    bool AddYears(int32_t years);    // 29 February becomes 28 in a common year

    CDateTimeValue operator+(const CDateTimeSpan& span) const;
    CDateTimeValue operator-(const CDateTimeSpan& span) const;
    CDateTimeSpan operator-(const CDateTimeValue& other) const;
    bool operator>(const CDateTimeValue& other) const;
    bool operator<(const CDateTimeValue& other) const;
    bool operator>=(const CDateTimeValue& other) const;
    bool operator<=(const CDateTimeValue& other) const;

    // strftime of the pattern into at most 128 characters; empty for a null
    // value, "invalid datetime" for an invalid or out-of-range one.
    std::string Format(const char* pattern) const;
    // "YYYY-MM-DD HH:MM:SS"; empty when null, all fields 0 when invalid.
    std::string ToString() const;
    // The same with ".mmm".
    std::string ToStringMs() const;

    // The broken-down fields of a value.
    struct Fields {
        int32_t year, month, day, hour, minute, second, millisecond;
        int32_t dayOfWeek;  // 0 Sunday
        int32_t dayOfYear;  // 1-based
    };
    bool BreakDown(Fields& out) const;

private:
    // One field of BreakDown, or -1 when the value has none.
    int32_t FieldOrMinusOne(int32_t Fields::*field) const;
    CDateTimeValue Shifted(int64_t seconds) const;
    CDateTimeValue WithDate(int32_t year, int32_t month, int32_t day) const;
    bool Adopt(const CDateTimeValue& result);

    double value_ = 0.0;
    Status status_ = valid;
};
