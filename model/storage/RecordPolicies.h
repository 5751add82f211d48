#pragma once

// Whether, how and when a device records: schedule switches, record modes,
// recording qualities, recording states of channels and recordings. Every
// read is lenient and silent; a missing nested child keeps the member as it
// was.

#include "base/DomainEngine.h"
#include "model/device/Schedule.h"
#include "model/device/TimeClasses.h"
#include "model/image_audio/AudioFormats.h"
#include "model/storage/SnapshotSettings.h"
#include "model/video/EncoderParameters.h"

// The recording state of one channel of a device.
#define RecordState_FIELDS(F)       \
    F(String, DeviceId, "DeviceId") \
    F(Int, ChannelId, "ChannelId")  \
    F(Int, State, "State")
class RecordState : public BaseDomain {
    DOMAIN_MEMBERS(RecordState, BaseDomain)
};
DOMAIN_XML_CLASS(RecordState)

// One recording of one channel. Begin and end are held twice, as an int and
// as a time stamp; the two are independent and never converted.
#define RecordInfo_FIELDS(F)                                           \
    F(String, DeviceId, "DeviceId")                                    \
    F(String, DeviceIp, "DeviceIp")                                    \
    F(Int, ChannelId, "ChannelId")                                     \
    F(Int, RecordBeginTime, "RecordBeginTime")                         \
    F(Obj<TimeStruct>, RecordBeginTimeStruct, "RecordBeginTimeStruct") \
    F(Int, RecordEndTime, "RecordEndTime")                             \
    F(Obj<TimeStruct>, RecordEndTimeStruct, "RecordEndTimeStruct")     \
    F(Bool, LockFile, "LockFile")                                      \
    F(Bool, Alarm, "Alarm")
class RecordInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordInfo)

// A schedule recording switch with its type and weekly schedule.
#define ScheduleRecordPolicy_FIELDS(F)                \
    F(Bool, ScheduleRecordOpen, "ScheduleRecordOpen") \
    F(Int, ScheduleRecordType, "ScheduleRecordType")  \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")
class ScheduleRecordPolicy : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleRecordPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleRecordPolicy)

// The scheduled recording of one camera; the schedule child is written
// before the last attribute.
#define ScheduleRecordParam_FIELDS(F)                                 \
    F(String, DeviceId, "DeviceId")                                   \
    F(Int, CameraId, "CameraId")                                      \
    F(Bool, EnableRecord, "EnableRecord")                             \
    F(Int, ScheduleRecordType, "ScheduleRecordType")                  \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam") \
    F(Bool, EnableRecordAudio, "EnableRecordAudio")
class ScheduleRecordParam : public BaseDomain {
    DOMAIN_MEMBERS(ScheduleRecordParam, BaseDomain)
};
DOMAIN_XML_CLASS(ScheduleRecordParam)

#define RecordMode_FIELDS(F) F(Int, RecordMode, "RecordMode")
class RecordMode : public BaseDomain {
    DOMAIN_MEMBERS(RecordMode, BaseDomain)
};
DOMAIN_XML_CLASS(RecordMode)

// The recording quality of one camera: video and audio encoding settings.
#define RecordQualityParam_FIELDS(F)                                     \
    F(Int, CameraId, "CameraId")                                         \
    F(Obj<VideoEncodeQuality>, VideoEncodeQuality, "VideoEncodeQuality") \
    F(Obj<AudioEncodeQuality>, AudioEncodeQuality, "AudioEncodeQuality")
class RecordQualityParam : public BaseDomain {
    DOMAIN_MEMBERS(RecordQualityParam, BaseDomain)
};
DOMAIN_XML_CLASS(RecordQualityParam)

// The recording policy of one channel. The record mode starts at 1, but a
// missing "RecordMode" reads as 0. The weekly times travel in the child
// "ScheduleTimeList" (also when empty; a missing one empties the list), the
// snapshots taken with the recording in the child "SnapshotParameter".
#define RecordPolicy_FIELDS(F)                                  \
    F(Bool, RecordOpenFlag, "RecordOpenFlag")                   \
    F(Int, RecordMode, "RecordMode", .def(1))                   \
    F(String, DeviceId, "DeviceId")                             \
    F(Int, ChannelId, "ChannelId")                              \
    F(Int, StreamId, "StreamId")                                \
    F(Int, SaveDays, "SaveDays")                                \
    F(Bool, AudioOpenFlag, "AudioOpenFlag")                     \
    F(Int, DiskGroupId, "DiskGroupId")                          \
    F(List<ScheduleTime>, ScheduleTimeList, "ScheduleTimeList") \
    F(Obj<SnapshotParameter>, SnapshotParameter, "SnapshotParameter")
class RecordPolicy : public BaseDomain {
    DOMAIN_MEMBERS(RecordPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(RecordPolicy)

// clang-format off
#define STORAGE_RECORD_CLASSES(X)                                                               \
    X(RecordState) X(RecordInfo) X(ScheduleRecordPolicy) X(ScheduleRecordParam) X(RecordMode)    \
    X(RecordQualityParam) X(RecordPolicy)
// clang-format on
