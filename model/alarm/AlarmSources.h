#pragma once

// What raises an alarm and when it is armed: the common source part (kind,
// number, name, enable flag, weekly schedule, interval) and one class per
// kind of source. The kind is a preset of the default constructor only: a
// read stores the "SourceType" the element carries (0 when missing), and the
// type id alone tells the classes apart. Every read is silent; a missing
// "AlarmTime" child keeps the schedule.

#include "base/DomainEngine.h"
#include "model/alarm/MotionDetection.h"
#include "model/device/Schedule.h"

#define AlarmSourceParam_FIELDS(F)                    \
    F(Int, SourceType, "SourceType")                  \
    F(Int, SourceID, "SourceID")                      \
    F(String, SourceName, "SourceName")               \
    F(Bool, EnableFlag, "EnableFlag")                 \
    F(Obj<ScheduleTimeParam>, AlarmTime, "AlarmTime") \
    F(Int, AlarmInterval, "AlarmInterval")
class AlarmSourceParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmSourceParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmSourceParam)

// An alarm input (kind 1).
#define IOAlarmInSourceParam_FIELDS(F) F(Int, ValidLevel, "ValidLevel")
class IOAlarmInSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(IOAlarmInSourceParam, AlarmSourceParam, .baseDef("SourceType", 1))
};
DOMAIN_XML_CLASS(IOAlarmInSourceParam)

// Motion detection (kind 2): its settings travel as "MotionDetectionParam";
// a missing child keeps them.
#define MotionDetectSourceParam_FIELDS(F) \
    F(Obj<MotionDetectionParamV2>, MotionDetectionParam, "MotionDetectionParam")
class MotionDetectSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(MotionDetectSourceParam, AlarmSourceParam, .baseDef("SourceType", 2))
};
DOMAIN_XML_CLASS(MotionDetectSourceParam)

// A disk (kind 3); "DiskErrorlAlarmEnableFlag" is spelled so on the wire.
#define DiskAlarmSourceParam_FIELDS(F)                              \
    F(Bool, DiskFullAlarmEnableFlag, "DiskFullAlarmEnableFlag")     \
    F(Int, AlarmThreshold, "AlarmThreshold")                        \
    F(Bool, DiskErrorlAlarmEnableFlag, "DiskErrorlAlarmEnableFlag") \
    F(Bool, NoDiskAlarmEnableFlag, "NoDiskAlarmEnableFlag")
class DiskAlarmSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(DiskAlarmSourceParam, AlarmSourceParam, .baseDef("SourceType", 3))
};
DOMAIN_XML_CLASS(DiskAlarmSourceParam)

// The network (kind 5), nothing of its own.
#define NetworkAlarmSourceParam_FIELDS(F)
class NetworkAlarmSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(NetworkAlarmSourceParam, AlarmSourceParam, .baseDef("SourceType", 5))
};
DOMAIN_XML_CLASS(NetworkAlarmSourceParam)

// A PIR sensor (kind 22); known to no registry, it travels only inside
// PIRAlarmEvent.
#define PIRAlarmSourceParam_FIELDS(F)
class PIRAlarmSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(PIRAlarmSourceParam, AlarmSourceParam, .baseDef("SourceType", 22))
};
DOMAIN_XML_CLASS(PIRAlarmSourceParam)

// Recording; no kind preset.
#define RecordAlarmSourceParam_FIELDS(F) F(Int, DiskID, "DiskID")
class RecordAlarmSourceParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(RecordAlarmSourceParam, AlarmSourceParam)
};
DOMAIN_XML_CLASS(RecordAlarmSourceParam)

// Video loss; no kind preset, and its list writes "SessionParam" items.
#define VideoLostAlarmParam_FIELDS(F)
class VideoLostAlarmParam : public AlarmSourceParam {
    DOMAIN_MEMBERS(VideoLostAlarmParam, AlarmSourceParam, .listItem("SessionParam"))
};
DOMAIN_XML_CLASS(VideoLostAlarmParam)

// The registered classes of the group (PIRAlarmSourceParam is known to no registry).
// clang-format off
#define ALARM_SOURCE_CLASSES(X)                                                                 \
    X(AlarmSourceParam) X(IOAlarmInSourceParam) X(MotionDetectSourceParam)                      \
    X(DiskAlarmSourceParam) X(NetworkAlarmSourceParam) X(RecordAlarmSourceParam)                \
    X(VideoLostAlarmParam)
// clang-format on
