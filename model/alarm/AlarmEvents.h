#pragma once

// One alarm source with what the device does when it fires: linkage entries
// and one action list per kind. The source is a child named after its class
// (a missing one keeps it) and every list a child named like the member; a
// read always replaces the lists (a missing one empties its list).

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/alarm/AlarmSources.h"

#define IOAlarmEvent_FIELDS(F)                                                 \
    F(Obj<IOAlarmInSourceParam>, IOAlarmInSourceParam, "IOAlarmInSourceParam") \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList") \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList")          \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")          \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList")
class IOAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(IOAlarmEvent, BaseDomain)
};
DOMAIN_XML_CLASS(IOAlarmEvent)

#define DiskAlarmEvent_FIELDS(F)                                               \
    F(Obj<DiskAlarmSourceParam>, DiskAlarmSourceParam, "DiskAlarmSourceParam") \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList") \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")          \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList")
class DiskAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(DiskAlarmEvent, BaseDomain)
};
DOMAIN_XML_CLASS(DiskAlarmEvent)

#define NetworkAlarmEvent_FIELDS(F)                                                     \
    F(Obj<NetworkAlarmSourceParam>, NetworkAlarmSourceParam, "NetworkAlarmSourceParam") \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList")          \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList")
class NetworkAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(NetworkAlarmEvent, BaseDomain)
};
DOMAIN_XML_CLASS(NetworkAlarmEvent)

// A PIR sensor's event: the source is replaced on every read (by a default
// one, kind 22, when the child is missing); its list messages go to the
// debug print, so a console shows nothing of them.
#define PIRAlarmEvent_FIELDS(F)                                                                            \
    F(Obj<PIRAlarmSourceParam>, PIRAlarmSourceParam, "PIRAlarmSourceParam", .objRead(dom::ObjRead::Reset)) \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList", .listMessages())                     \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList", .listMessages())            \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList", .listMessages())                     \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList", .listMessages())
class PIRAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(PIRAlarmEvent, BaseDomain, .viaDebugPrint())
};
DOMAIN_XML_CLASS(PIRAlarmEvent)

#define MotionDetectEvent_FIELDS(F)                                                     \
    F(Obj<MotionDetectSourceParam>, MotionDetectSourceParam, "MotionDetectSourceParam") \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList")          \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList")                   \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")                   \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList")
class MotionDetectEvent : public BaseDomain {
    DOMAIN_MEMBERS(MotionDetectEvent, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectEvent)

// Video loss: every missing or failed list is reported on the console, and
// its list writes "SessionParam" items.
#define VideoLostAlarmEvent_FIELDS(F)                                                           \
    F(Obj<VideoLostAlarmParam>, VideoLostAlarmParam, "VideoLostAlarmParam")                     \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList", .listMessages()) \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList", .listMessages())          \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList", .listMessages())          \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList", .listMessages()) \
    F(List<SMTPActionParam>, SMTPActionParamList, "SMTPActionParamList", .listMessages())
class VideoLostAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(VideoLostAlarmEvent, BaseDomain, .listItem("SessionParam"))
};
DOMAIN_XML_CLASS(VideoLostAlarmEvent)

// The alarm-input events of one channel; an element without "ChannelID"
// fails the read, silently, with the object untouched.
#define ChannelIOAlarmEvent_FIELDS(F)                                     \
    F(Int, ChannelID, "ChannelID", .def(-1).strict().msg(dom::Msg::None)) \
    F(List<IOAlarmEvent>, IOAlarmEventList, "IOAlarmEventList")
class ChannelIOAlarmEvent : public BaseDomain {
    DOMAIN_MEMBERS(ChannelIOAlarmEvent, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelIOAlarmEvent)

// clang-format off
#define ALARM_EVENT_CLASSES(X)                                                                  \
    X(IOAlarmEvent) X(DiskAlarmEvent) X(NetworkAlarmEvent) X(PIRAlarmEvent) X(MotionDetectEvent) \
    X(VideoLostAlarmEvent) X(ChannelIOAlarmEvent)
// clang-format on
