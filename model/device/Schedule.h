#pragma once

// Weekly schedules. Every read is lenient and silent; a missing
// "ScheduleTimeList" child empties the list.

#include "base/DomainEngine.h"

// One time span on one day of the week.
#define ScheduleTime_FIELDS(F)     \
    F(Int, WeekDay, "WeekDay")     \
    F(Int, StartTime, "StartTime") \
    F(Int, EndTime, "EndTime")
class ScheduleTime : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleTime, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleTime)

// A weekly schedule.
#define ScheduleTimeParam_FIELDS(F) F(List<ScheduleTime>, ScheduleTimeList, "ScheduleTimeList")
class ScheduleTimeParam : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleTimeParam, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleTimeParam)

// A day number with its time spans.
#define ScheduleWeek_FIELDS(F) \
    F(Int, WeekDay, "WeekDay") \
    F(List<ScheduleTime>, ScheduleTimeList, "ScheduleTimeList")
class ScheduleWeek : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleWeek, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleWeek)

// A time span without a day.
#define ScheduleTimeSegment_FIELDS(F) \
    F(Int, BeginTime, "BeginTime")    \
    F(Int, EndTime, "EndTime")
class ScheduleTimeSegment : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleTimeSegment, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleTimeSegment)

// clang-format off
#define SCHEDULE_CLASSES(X) X(ScheduleTime) X(ScheduleTimeParam) X(ScheduleWeek) X(ScheduleTimeSegment)
// clang-format on
