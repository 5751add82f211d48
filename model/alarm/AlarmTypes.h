#pragma once

// Alarm types, one alarm as data, and the alarm interval and alarm centre
// settings. Every read is lenient and silent.

#include "base/DomainEngine.h"

// An alarm type as an id and a name.
#define AlarmType_FIELDS(F)            \
    F(Int, AlarmTypeId, "AlarmTypeId") \
    F(String, AlarmTypeName, "AlarmTypeName")
class AlarmType : public BaseDomain {
    DOMAIN_MEMBERS(AlarmType, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmType)

// An extended alarm type: major and minor type and a name.
#define AlarmExType_FIELDS(F)      \
    F(Int, MajorType, "MajorType") \
    F(Int, MinorType, "MinorType") \
    F(String, AlarmExTypeName, "AlarmExTypeName")
class AlarmExType : public BaseDomain {
    DOMAIN_MEMBERS(AlarmExType, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmExType)

// An alarm type with an alarm id.
#define AlarmEvent_FIELDS(F)       \
    F(Int, AlarmType, "AlarmType") \
    F(Int, AlarmId, "AlarmId")
class AlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(AlarmEvent, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmEvent)

// One alarm: its source, time, type, event type, code and flag.
#define AlarmData_FIELDS(F)                       \
    F(Int, AlarmSourceId, "AlarmSourceId")        \
    F(String, AlarmSourceName, "AlarmSourceName") \
    F(Int, AlarmTime, "AlarmTime")                \
    F(Int, AlarmType, "AlarmType")                \
    F(Int, EventType, "EventType")                \
    F(Int, AlarmCode, "AlarmCode")                \
    F(Int, AlarmFlag, "AlarmFlag")
class AlarmData : public BaseDomain {
    DOMAIN_MEMBERS(AlarmData, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmData)

#define AlarmParam_FIELDS(F) F(Int, AlarmInterval, "AlarmInterval")
class AlarmParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmParam)

// The alarm centre: whether it is used, its address and 16-bit port (read as
// the low 16 bits), and the IP version carried as it is.
#define AlarmServiceParam_FIELDS(F)                         \
    F(Bool, AlarmCenterEnableFlag, "AlarmCenterEnableFlag") \
    F(String, AlarmCenterServerIP, "AlarmCenterServerIP")   \
    F(U16, AlarmCenterServerPort, "AlarmCenterServerPort")  \
    F(Int, IPProtoVer, "IPProtoVer")
class AlarmServiceParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmServiceParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmServiceParam)

// clang-format off
#define ALARM_TYPE_CLASSES(X) \
    X(AlarmType) X(AlarmExType) X(AlarmEvent) X(AlarmData) X(AlarmParam) X(AlarmServiceParam)
// clang-format on
