#pragma once

// Alarm queries and what a device answers to them: query conditions and the
// records of alarms and alarm logs. Every read is lenient and silent; a
// missing time child keeps the time stamp the object held. Letter case of
// names differs between classes ("DeviceIp", "DeviceIP") and is kept.

#include "base/DomainEngine.h"
#include "model/device/TimeClasses.h"
#include "model/storage/QueryConditions.h"

// Query condition for alarm records. The begin and end times are held twice,
// as an int attribute and as a time stamp child, independently.
#define AlarmInfoExQueryParam_FIELDS(F)                              \
    F(String, DeviceId, "DeviceId")                                  \
    F(String, DeviceIP, "DeviceIP")                                  \
    F(Int, SourceId, "SourceId")                                     \
    F(Int, SelectMode, "SelectMode")                                 \
    F(String, SourceName, "SourceName")                              \
    F(Int, MajorType, "MajorType")                                   \
    F(Int, MinorType, "MinorType")                                   \
    F(Int, AlarmBeginTime, "AlarmBeginTime")                         \
    F(Obj<TimeStruct>, AlarmBeginTimeStruct, "AlarmBeginTimeStruct") \
    F(Int, AlarmEndTime, "AlarmEndTime")                             \
    F(Obj<TimeStruct>, AlarmEndTimeStruct, "AlarmEndTimeStruct")
class AlarmInfoExQueryParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInfoExQueryParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInfoExQueryParam)

// One alarm record.
#define AlarmInfo_FIELDS(F)                                \
    F(String, DeviceId, "DeviceId")                        \
    F(String, DeviceIp, "DeviceIp")                        \
    F(Int, DeviceType, "DeviceType")                       \
    F(Int, SourceType, "SourceType")                       \
    F(Int, SourceId, "SourceId")                           \
    F(String, SourceName, "SourceName")                    \
    F(Int, MajorType, "MajorType")                         \
    F(Int, MinorType, "MinorType")                         \
    F(Int, AlarmFlag, "AlarmFlag")                         \
    F(Int, AlarmTime, "AlarmTime")                         \
    F(Obj<TimeStruct>, StructAlarmTime, "StructAlarmTime") \
    F(String, Description, "Description")
class AlarmInfo : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInfo)

// One alarm record as a query result carries it; its begin and end times
// are time stamp children.
#define AlarmInfoRecordSet_FIELDS(F)                     \
    F(String, DeviceId, "DeviceId")                      \
    F(String, DeviceIP, "DeviceIP")                      \
    F(Int, DeviceType, "DeviceType")                     \
    F(Int, SourceType, "SourceType")                     \
    F(Int, SourceId, "SourceId")                         \
    F(Int, MajorType, "MajorType")                       \
    F(Int, MinorType, "MinorType")                       \
    F(String, Description, "Description")                \
    F(Obj<TimeStruct>, AlarmBeginTime, "AlarmBeginTime") \
    F(Obj<TimeStruct>, AlarmEndTime, "AlarmEndTime")
class AlarmInfoRecordSet : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInfoRecordSet, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInfoRecordSet)

// Query condition for the alarm log; "SourceId" is a text here.
#define AlarmLogQueryParam_FIELDS(F)         \
    F(String, DeviceId, "DeviceId")          \
    F(String, DeviceIp, "DeviceIp")          \
    F(String, SourceId, "SourceId")          \
    F(Int, StartTime, "StartTime")           \
    F(Int, EndTime, "EndTime")               \
    F(Int, AlarmType, "AlarmType")           \
    F(Int, AlarmMajorType, "AlarmMajorType") \
    F(Int, AlarmMinorType, "AlarmMinorType")
class AlarmLogQueryParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmLogQueryParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmLogQueryParam)

// One alarm log entry.
#define AlarmLogRecordSet_FIELDS(F)                 \
    F(String, DeviceId, "DeviceId")                 \
    F(String, DeviceIp, "DeviceIp")                 \
    F(String, AlarmSrcId, "AlarmSrcId")             \
    F(String, AlarmDescription, "AlarmDescription") \
    F(Int, AlarmType, "AlarmType")                  \
    F(Int, AlarmMajorType, "AlarmMajorType")        \
    F(Int, AlarmMinorType, "AlarmMinorType")        \
    F(Int, AlarmSourceId, "AlarmSourceId")          \
    F(String, AlarmSourceName, "AlarmSourceName")   \
    F(Int, AlarmTime, "AlarmTime")                  \
    F(Int, AlarmStartTime, "AlarmStartTime")        \
    F(Int, AlarmEndTime, "AlarmEndTime")            \
    F(Int, DeviceType, "DeviceType")                \
    F(Int, EventType, "EventType")                  \
    F(Int, AlarmCode, "AlarmCode")                  \
    F(Int, AlarmFlag, "AlarmFlag")
class AlarmLogRecordSet : public BaseDomain {
    DOMAIN_MEMBERS(AlarmLogRecordSet, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmLogRecordSet)

// Answer to an alarm query: the records in the child "AlarmInfoList", one
// "AlarmInfoRecordSet" each; a missing child empties the list.
#define AlarmQueryResult_FIELDS(F) F(List<AlarmInfoRecordSet>, AlarmInfoList, "AlarmInfoList")
class AlarmQueryResult : public BaseDomain {
    DOMAIN_MEMBERS(AlarmQueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmQueryResult)

// An alarm query on the common query condition, which travels first, as the
// child "QueryInfo"; "SourceId" is a text here.
#define AlarmQueryInfo_FIELDS(F)              \
    F(Obj<QueryInfo>, QueryInfo, "QueryInfo") \
    F(String, DeviceId, "DeviceId")           \
    F(String, DeviceIP, "DeviceIP")           \
    F(String, SourceId, "SourceId")           \
    F(String, SourceName, "SourceName")       \
    F(Int, MajorType, "MajorType")            \
    F(Int, MinorType, "MinorType")
class AlarmQueryInfo : public BaseDomain {
    DOMAIN_MEMBERS(AlarmQueryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmQueryInfo)

// clang-format off
#define ALARM_QUERY_CLASSES(X)                                                                  \
    X(AlarmInfoExQueryParam) X(AlarmInfo) X(AlarmInfoRecordSet) X(AlarmLogQueryParam)            \
    X(AlarmLogRecordSet) X(AlarmQueryResult) X(AlarmQueryInfo)
// clang-format on
