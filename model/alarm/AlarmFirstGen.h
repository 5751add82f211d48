#pragma once

// The first generation of alarm actions and the alarm-input event that links
// them: record, PTZ and overlay actions, the actions of one alarm source, a
// record policy and the event of one alarm input. Every read is silent; a
// missing nested object keeps its value, a missing nested list empties it.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/alarm/AlarmTypes.h"
#include "model/device/Schedule.h"
#include "model/image_audio/OsdSettings.h"

// Records an alarm; the action base part comes first and no kind is preset.
#define AlarmRecordAction_FIELDS(F)        \
    F(String, DeviceId, "DeviceId")        \
    F(Int, CameraId, "CameraId")           \
    F(Int, PreRecordTime, "PreRecordTime") \
    F(Int, RecordTime, "RecordTime")       \
    F(Int, EventTypeId, "EventTypeId")     \
    F(Bool, EnableRecordAudio, "EnableRecordAudio")
class AlarmRecordAction : public AlarmActionParam {
    DOMAIN_MEMBERS(AlarmRecordAction, AlarmActionParam)
};
DOMAIN_XML_CLASS(AlarmRecordAction)

// Moves a PTZ camera; the command text and its length travel as they are,
// neither checked against the other.
#define AlarmPTZAction_FIELDS(F)                     \
    F(Int, EventTypeId, "EventTypeId")               \
    F(String, DeviceId, "DeviceId")                  \
    F(Int, CameraId, "CameraId")                     \
    F(Int, ComId, "ComId")                           \
    F(Int, PtzId, "PtzId")                           \
    F(String, PtzOperationCmd, "PtzOperationCmd")    \
    F(Int, PtzOperationCmdLen, "PtzOperationCmdLen") \
    F(Int, Reserve, "Reserve")
class AlarmPTZAction : public BaseDomain {
    DOMAIN_MEMBERS(AlarmPTZAction, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmPTZAction)

// The short PTZ command of an AlarmAction.
#define AlarmPTZActionEx_FIELDS(F) \
    F(Int, CameraId, "CameraId")   \
    F(String, PtzCmd, "PtzCmd")
class AlarmPTZActionEx : public BaseDomain {
    DOMAIN_MEMBERS(AlarmPTZActionEx, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmPTZActionEx)

// Overlays a text on a channel.
#define AlarmOverlayAction_FIELDS(F)   \
    F(Int, EventTypeId, "EventTypeId") \
    F(String, DeviceId, "DeviceId")    \
    F(Int, ChannelId, "ChannelId")     \
    F(Obj<OSDInfo>, OSDInfo, "OSDInfo")
class AlarmOverlayAction : public BaseDomain {
    DOMAIN_MEMBERS(AlarmOverlayAction, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmOverlayAction)

// The actions of one alarm source: a mail action, PTZ commands in
// "AlarmPTZList" and alarm output numbers in "AlarmOutList" (kept when that
// holds no "AlarmOut" item).
#define AlarmAction_FIELDS(F)                                \
    F(String, DeviceId, "DeviceId")                          \
    F(Int, MajorType, "MajorType")                           \
    F(Int, MinorType, "MinorType")                           \
    F(String, SourceId, "SourceId")                          \
    F(Obj<SendMailAction>, SendMailAction, "SendMailAction") \
    F(List<AlarmPTZActionEx>, AlarmPTZList, "AlarmPTZList")  \
    F(IntList, AlarmOutList, "AlarmOut")
class AlarmAction : public BaseDomain {
    DOMAIN_MEMBERS(AlarmAction, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmAction)

// A record policy: times, flags and the alarms it covers.
#define AlarmRecordPolicy_FIELDS(F) \
    F(Int, PreTime, "PreTime")      \
    F(Int, DelayTime, "DelayTime")  \
    F(Bool, Locked, "Locked")       \
    F(Bool, Opened, "Opened")       \
    F(List<AlarmEvent>, AlarmEventList, "AlarmEventList")
class AlarmRecordPolicy : public BaseDomain {
    DOMAIN_MEMBERS(AlarmRecordPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmRecordPolicy)

// The event of one alarm input with its schedule and four action lists.
#define AlarmIOEvent_FIELDS(F)                                                 \
    F(Int, EventId, "EventId")                                                 \
    F(Int, PolicyId, "PolicyId")                                               \
    F(Int, AlarmInId, "AlarmInId")                                             \
    F(Bool, AlarmIOEnableFlag, "AlarmIOEnableFlag")                            \
    F(String, DeviceId, "DeviceId")                                            \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")          \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")          \
    F(List<AlarmRecordAction>, AlarmRecordActionList, "AlarmRecordActionList") \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")          \
    F(List<AlarmOverlayAction>, AlarmOverlayActionList, "AlarmOverlayActionList")
class AlarmIOEvent : public BaseDomain {
    DOMAIN_MEMBERS(AlarmIOEvent, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmIOEvent)

// clang-format off
#define ALARM_FIRST_GENERATION_CLASSES(X)                                                       \
    X(AlarmRecordAction) X(AlarmPTZAction) X(AlarmPTZActionEx) X(AlarmOverlayAction)            \
    X(AlarmAction) X(AlarmRecordPolicy) X(AlarmIOEvent)
// clang-format on
