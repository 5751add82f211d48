#pragma once

// A recorder's alarm raised by the intelligent analysis of one of its
// channels: the source is an alarm source like any other (no kind preset,
// SourceType 0), and the event ties it to linkage entries and five action
// lists exactly as the video-loss event does, reporting every missing or
// failed list on the console. Lists of both write "SessionParam" items.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/alarm/AlarmSources.h"

#define NVRIntelligenceAlarm_FIELDS(F)
class NVRIntelligenceAlarm : public AlarmSourceParam {
    DOMAIN_MEMBERS(NVRIntelligenceAlarm, AlarmSourceParam, .listItem("SessionParam"))
};
DOMAIN_XML_CLASS(NVRIntelligenceAlarm)

#define NVRIntelligenceAlarmEvent_FIELDS(F)                                                     \
    F(Obj<NVRIntelligenceAlarm>, NVRIntelligenceAlarm, "NVRIntelligenceAlarm")                  \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList", .listMessages()) \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList", .listMessages())          \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList", .listMessages())          \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList", .listMessages()) \
    F(List<SMTPActionParam>, SMTPActionParamList, "SMTPActionParamList", .listMessages())
class NVRIntelligenceAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(NVRIntelligenceAlarmEvent, BaseDomain, .listItem("SessionParam"))
};
DOMAIN_XML_CLASS(NVRIntelligenceAlarmEvent)

// clang-format off
#define ANALYTICS_RECORDER_ALARM_CLASSES(X) X(NVRIntelligenceAlarm) X(NVRIntelligenceAlarmEvent)
// clang-format on
