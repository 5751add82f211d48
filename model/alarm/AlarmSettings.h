/*
 * Declares four value classes, each built from a field macro that pairs a member with its name in
 * the XML. The nested items come from the other alarm headers: output actions, first-generation
 * PTZ actions and whole network alarm events. AlarmSettings.cpp expands only
 * ALARM_SETTING_CLASSES, so a class added here also needs an entry in that list.
 */
#pragma once

// A device's disk alarm settings in both forms, its network alarm settings
// and whether it has a PIR alarm. Every read is silent; a missing child list
// empties its list.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmEvents.h"
#include "model/alarm/AlarmFirstGen.h"

// The first form bounds disk use by two percentages, carried as plain ints, and holds no actions.
#define DiskAlarmParam_FIELDS(F)                              \
    F(Bool, DiskFullAlarmCheckFlag, "DiskFullAlarmCheckFlag") \
    F(Int, MaxDiskPercent, "MaxDiskPercent")                  \
    F(Int, MinDiskPercent, "MinDiskPercent")                  \
    F(Bool, DiskErrorAlarmCheckFlag, "DiskErrorAlarmCheckFlag")
class DiskAlarmParam : public BaseDomain {
    DOMAIN_MEMBERS(DiskAlarmParam, BaseDomain)
};
DOMAIN_XML_CLASS(DiskAlarmParam)

#define DiskAlarmParamV2_FIELDS(F)                                    \
    F(Int, Interval, "Interval")                                      \
    F(Int, AlarmThreshold, "AlarmThreshold")                          \
    F(Bool, AlarmEnableFlag, "AlarmEnableFlag")                       \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList") \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")
class DiskAlarmParamV2 : public BaseDomain {
    // Unlike the first form, this one has a single threshold and carries its output and PTZ
    // actions itself.
    DOMAIN_MEMBERS(DiskAlarmParamV2, BaseDomain)
};
DOMAIN_XML_CLASS(DiskAlarmParamV2)

#define NetworkAlarmParam_FIELDS(F) \
    F(Int, Interval, "Interval")    \
    F(List<NetworkAlarmEvent>, NetworkAlarmEventList, "NetworkAlarmEventList")
class NetworkAlarmParam : public BaseDomain {
    // This interval stands apart from the "AlarmInterval" that each listed event holds in its own
    // source.
    DOMAIN_MEMBERS(NetworkAlarmParam, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkAlarmParam)

#define PIRAlarmAbility_FIELDS(F) F(Bool, PIRAlarmSupportFlag, "PIRAlarmSupportFlag")
class PIRAlarmAbility : public BaseDomain {
    DOMAIN_MEMBERS(PIRAlarmAbility, BaseDomain)
};
DOMAIN_XML_CLASS(PIRAlarmAbility)

// clang-format off
#define ALARM_SETTING_CLASSES(X) X(DiskAlarmParam) X(DiskAlarmParamV2) X(NetworkAlarmParam) X(PIRAlarmAbility)
// clang-format on
