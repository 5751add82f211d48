#pragma once

// A device's time zone setting and the zones it offers. Every read is lenient
// and silent.

#include "base/DomainEngine.h"

// One time zone a device offers: its number, its name and the abbreviations
// of its standard and daylight-saving time.
#define TimeZoneType_FIELDS(F)                                    \
    F(Int, TimeZoneID, "TimeZoneID")                              \
    F(String, TimeZoneName, "TimeZoneName")                       \
    F(String, STDTimeZoneAbbreviation, "STDTimeZoneAbbreviation") \
    F(String, DSTTimeZoneAbbreviation, "DSTTimeZoneAbbreviation")
class TimeZoneType : public BaseDomain {
    DOMAIN_MEMBERS(TimeZoneType, BaseDomain)
};
DOMAIN_XML_CLASS(TimeZoneType)

// The zones a device offers; a missing list reads as empty.
#define TimeZoneAbility_FIELDS(F) F(List<TimeZoneType>, TimeZoneTypeList, "TimeZoneTypeList")
class TimeZoneAbility : public BaseDomain {
    DOMAIN_MEMBERS(TimeZoneAbility, BaseDomain)
};
DOMAIN_XML_CLASS(TimeZoneAbility)

// A device's zone with its daylight-saving switch, offset and rule (a begin
// and an end point). Unlike the device clock's rule, the times are numbers
// and the switch is written "true" or "false".
#define TimeZoneParam_FIELDS(F)            \
    F(Int, TimeZone, "TimeZone")           \
    F(Bool, DSTOpenFlag, "DSTOpenFlag")    \
    F(Int, DSTOffset, "DSTOffset")         \
    F(Int, BeginMonth, "BeginMonth")       \
    F(Int, BeginWeekly, "BeginWeekly")     \
    F(Int, BeginWeekDays, "BeginWeekDays") \
    F(Int, BeginTime, "BeginTime")         \
    F(Int, EndMonth, "EndMonth")           \
    F(Int, EndWeekly, "EndWeekly")         \
    F(Int, EndWeekDays, "EndWeekDays")     \
    F(Int, EndTime, "EndTime")
class TimeZoneParam : public BaseDomain {
    DOMAIN_MEMBERS(TimeZoneParam, BaseDomain)
};
DOMAIN_XML_CLASS(TimeZoneParam)

// clang-format off
#define DEVICE_TIME_ZONE_CLASSES(X) X(TimeZoneType) X(TimeZoneAbility) X(TimeZoneParam)
// clang-format on
