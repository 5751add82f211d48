#pragma once

// Time stamps and a device's clock settings. Every read is lenient and silent.

#include "base/DomainEngine.h"

// One calendar time stamp; the 16-bit fields are written 0 to 65535 and keep
// the low 16 bits of what they read.
#define TimeStruct_FIELDS(F)                         \
    F(Int, TimeZone, "TimeZone")                     \
    F(U16, DaylightSavingTime, "DaylightSavingTime") \
    F(U16, Year, "Year")                             \
    F(U16, Month, "Month")                           \
    F(U16, Day, "Day")                               \
    F(U16, DayOfWeek, "DayOfWeek")                   \
    F(U16, Hour, "Hour")                             \
    F(U16, Minute, "Minute")                         \
    F(U16, Second, "Second")                         \
    F(Int, Milliseconds, "Milliseconds")
class TimeStruct : public BaseDomain {
    DOMAIN_MEMBERS(TimeStruct, BaseDomain)
};
DOMAIN_XML_CLASS(TimeStruct)

// A device's clock reading.
#define DeviceTime_FIELDS(F) \
    F(Int, Year, "Year")     \
    F(Int, Month, "Month")   \
    F(Int, Day, "Day")       \
    F(Int, Hour, "Hour")     \
    F(Int, Minute, "Minute") \
    F(Int, Second, "Second")
class DeviceTime : public BaseDomain {
    DOMAIN_MEMBERS(DeviceTime, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceTime)

// Date and time settings with a daylight-saving rule (begin and end points).
#define DeviceDateTime_FIELDS(F)           \
    F(String, DeviceId, "DeviceId")        \
    F(Int, TimeZone, "TimeZone")           \
    F(Int, DataFormat, "DataFormat")       \
    F(Int, TimeFormat, "TimeFormat")       \
    F(U8, DTSOpenFlag, "DTSOpenFlag")      \
    F(Int, BeginXun, "BeginXun")           \
    F(Int, BeginMonth, "BeginMonth")       \
    F(Int, BeginWeekly, "BeginWeekly")     \
    F(Int, BeginWeekDays, "BeginWeekDays") \
    F(String, BeginTime, "BeginTime")      \
    F(Int, EndXun, "EndXun")               \
    F(Int, EndMonth, "EndMonth")           \
    F(Int, EndWeekly, "EndWeekly")         \
    F(Int, EndWeekDays, "EndWeekDays")     \
    F(String, EndTime, "EndTime")
class DeviceDateTime : public BaseDomain {
    DOMAIN_MEMBERS(DeviceDateTime, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceDateTime)

// Whether the device's time synchronisation is on.
#define DeviceTimeSyncParam_FIELDS(F) F(Bool, EnableFlag, "EnableFlag")
class DeviceTimeSyncParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceTimeSyncParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceTimeSyncParam)

// clang-format off
#define TIME_CLASSES(X) X(TimeStruct) X(DeviceTime) X(DeviceDateTime) X(DeviceTimeSyncParam)
// clang-format on
