/*
 * Declares the alarm records almost wholly as data: each _FIELDS list gives a member's kind, the
 * name code uses and the name in the XML, and the class beneath takes its members from that list
 * through DOMAIN_MEMBERS. An event nests a settings object, a schedule and lists of actions, so
 * reading or writing one walks down into those objects. The class list at the end passes each
 * class to the macro the implementation file gives it, so a new class needs a field list, a class
 * body and an entry there.
 */
#pragma once

// A channel's detection alarms as a device configures them (motion in both
// generations, a covered lens, a lost signal, a camera mask) and the flags
// that tell which alarm settings changed. Every read is silent; a missing
// settings or schedule child keeps its value, a missing action list empties it.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmFirstGen.h"
#include "model/alarm/MotionDetection.h"
#include "model/device/Schedule.h"

// The quoted name is the one in the XML, so changing it changes the format exchanged, while
// changing the second argument only touches the code that uses the accessors. The backslashes join
// these lines before comments are removed, so a line comment put inside would swallow the rest of
// the list.
#define MotionDetectionEvent_FIELDS(F)                                         \
    F(Int, EventId, "EventId")                                                 \
    F(Int, PolicyId, "PolicyId")                                               \
    F(String, DeviceId, "DeviceId")                                            \
    F(Int, CameraId, "CameraId")                                               \
    F(Bool, MotionDetectionEnableFlag, "MotionDetectionEnableFlag")            \
    F(Obj<MotionDetectionParam>, MotionDetectionParam, "MotionDetectionParam") \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")          \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")          \
    F(List<AlarmRecordAction>, AlarmRecordActionList, "AlarmRecordActionList") \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")          \
    F(List<AlarmOverlayAction>, AlarmOverlayActionList, "AlarmOverlayActionList")
class MotionDetectionEvent : public BaseDomain {
    // No hooks are passed here, unlike in DetectionAreaV2, so the field list alone decides what is
    // written and read.
    DOMAIN_MEMBERS(MotionDetectionEvent, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionEvent)

// The same event with second-generation settings, still in the child
// "MotionDetectionParam".
#define MotionDetectionEventV2_FIELDS(F)                                         \
    F(Int, EventId, "EventId")                                                   \
    F(Int, PolicyId, "PolicyId")                                                 \
    F(String, DeviceId, "DeviceId")                                              \
    F(Int, CameraId, "CameraId")                                                 \
    F(Bool, MotionDetectionEnableFlag, "MotionDetectionEnableFlag")              \
    F(Obj<MotionDetectionParamV2>, MotionDetectionParam, "MotionDetectionParam") \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")            \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")            \
    F(List<AlarmRecordAction>, AlarmRecordActionList, "AlarmRecordActionList")   \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")            \
    F(List<AlarmOverlayAction>, AlarmOverlayActionList, "AlarmOverlayActionList")
class MotionDetectionEventV2 : public BaseDomain {
    // Field names match the first generation's, so the child's name does not tell which class
    // fits; the caller has to know. A first-generation child read here carries "DetectionAreaList"
    // and no "DetectionArea", so the sensitivity is taken over while the grid stays as it was.
    DOMAIN_MEMBERS(MotionDetectionEventV2, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionEventV2)

// A covered lens: sensitivity and rectangles (always replaced on read).
#define OcclusionDetectionParam_FIELDS(F) \
    F(Int, Sensitivity, "Sensitivity")    \
    F(List<DetectionArea>, DetectionAreaList, "DetectionAreaList")
class OcclusionDetectionParam : public BaseDomain {
    // DetectionArea reaches this header through MotionDetection.h, which includes
    // DetectionGrids.h. Because a read replaces the rectangles, the XML has to carry the full set:
    // with three held and one in the text, one remains.
    DOMAIN_MEMBERS(OcclusionDetectionParam, BaseDomain)
};
// The settings class stands before OcclusionDetectionEvent because that event's field list names
// it as a type.
DOMAIN_XML_CLASS(OcclusionDetectionParam)

#define OcclusionDetectionEvent_FIELDS(F)                                               \
    F(String, DeviceId, "DeviceId")                                                     \
    F(Int, CameraId, "CameraId")                                                        \
    F(Bool, OcclusionDetectionEnableFlag, "OcclusionDetectionEnableFlag")               \
    F(Obj<OcclusionDetectionParam>, OcclusionDetectionParam, "OcclusionDetectionParam") \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")                   \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")                   \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")
class OcclusionDetectionEvent : public BaseDomain {
    // This event has no EventId or PolicyId, so DeviceId and CameraId are what tie it to a
    // channel. It has no record or overlay list either, so such actions in the XML have no field
    // to go to.
    DOMAIN_MEMBERS(OcclusionDetectionEvent, BaseDomain)
};
DOMAIN_XML_CLASS(OcclusionDetectionEvent)

#define VideoLoseDetectionEvent_FIELDS(F)                                 \
    F(String, DeviceId, "DeviceId")                                       \
    F(Int, CameraId, "CameraId")                                          \
    F(Bool, VideoLoseDetectionEnableFlag, "VideoLoseDetectionEnableFlag") \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList")     \
    F(List<AlarmPTZAction>, AlarmPTZActionList, "AlarmPTZActionList")
class VideoLoseDetectionEvent : public BaseDomain {
    // A lost signal has no settings object and no schedule, only the switch and two action lists.
    // XML with the flag but neither list therefore leaves the event without actions.
    DOMAIN_MEMBERS(VideoLoseDetectionEvent, BaseDomain)
};
DOMAIN_XML_CLASS(VideoLoseDetectionEvent)

// The camera mask alarm; its action holders bear the item names, without
// "List".
#define CameraMaskEvent_FIELDS(F)                                      \
    F(Int, DetectType, "DetectType")                                   \
    F(Int, EventId, "EventId")                                         \
    F(Int, PolicyId, "PolicyId")                                       \
    F(String, DeviceId, "DeviceId")                                    \
    F(Int, CameraId, "CameraId")                                       \
    F(List<AlarmOutAction>, AlarmOutAction, "AlarmOutAction")          \
    F(List<AlarmRecordAction>, AlarmRecordAction, "AlarmRecordAction") \
    F(List<AlarmPTZAction>, AlarmPTZAction, "AlarmPTZAction")          \
    F(List<AlarmOverlayAction>, AlarmOverlayAction, "AlarmOverlayAction")
class CameraMaskEvent : public BaseDomain {
    // The shorter child names matter on reading: XML with "AlarmOutActionList", as the motion
    // events use, counts here as a missing "AlarmOutAction" and empties that list. There is no
    // enable flag or schedule among the fields.
    DOMAIN_MEMBERS(CameraMaskEvent, BaseDomain)
};
DOMAIN_XML_CLASS(CameraMaskEvent)

// Which alarm settings changed, as numbers.
#define ConfigChangeFlag_FIELDS(F)                       \
    F(Int, AlarmInputChangeFlag, "AlarmInputChangeFlag") \
    F(Int, CameraMaskChangeFlag, "CameraMaskChangeFlag") \
    F(Int, MotionDetectChangeFlag, "MotionDetectChangeFlag")
class ConfigChangeFlag : public BaseDomain {
    // The flags are Int and not Bool, so a number other than 0 or 1 can be held. No field names a
    // device or camera, so the holder must know whose settings are meant, and the occlusion and
    // lost-signal alarms have no flag of their own.
    DOMAIN_MEMBERS(ConfigChangeFlag, BaseDomain)
};
DOMAIN_XML_CLASS(ConfigChangeFlag)

// clang-format off
#define ALARM_DETECTION_EVENT_CLASSES(X)                                                        \
    X(MotionDetectionEvent) X(MotionDetectionEventV2) X(OcclusionDetectionParam)                \
    X(OcclusionDetectionEvent) X(VideoLoseDetectionEvent) X(CameraMaskEvent) X(ConfigChangeFlag)
// clang-format on
