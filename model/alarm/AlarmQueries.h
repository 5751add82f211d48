#pragma once

// Conditions of alarm queries. Every read is lenient and silent; a missing
// time child keeps the time stamp the object held.

#include "base/DomainEngine.h"
#include "model/device/TimeDomains.h"

// Query condition for alarm records. The begin and end times are held twice,
// as an int attribute and as a time stamp child, independently.
#define AlarmInfoExQueryParam_FIELDS(F)                                   \
    F(String, DeviceId, "DeviceId")                                       \
    F(String, DeviceIP, "DeviceIP")                                       \
    F(Int, SourceId, "SourceId")                                          \
    F(Int, SelectMode, "SelectMode")                                      \
    F(String, SourceName, "SourceName")                                   \
    F(Int, MajorType, "MajorType")                                        \
    F(Int, MinorType, "MinorType")                                        \
    F(Int, AlarmBeginTime, "AlarmBeginTime")                              \
    F(Obj<TimeStruct>, AlarmBeginTimeStruct, "AlarmBeginTimeStruct")      \
    F(Int, AlarmEndTime, "AlarmEndTime")                                  \
    F(Obj<TimeStruct>, AlarmEndTimeStruct, "AlarmEndTimeStruct")
class AlarmInfoExQueryParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInfoExQueryParam, BaseDomain, 9)
};
DOMAIN_XML_CLASS(AlarmInfoExQueryParam)

#define ALARM_QUERY_CLASSES(X) X(AlarmInfoExQueryParam)
