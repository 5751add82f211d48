#pragma once

// Manual recording, how a device saves, uploads and writes its records, and
// a camera's record statistics. Every read is lenient and silent.

#include "base/DomainEngine.h"
#include "model/storage/RecordPolicies.h"

// The control of manual recording on one channel.
#define ManualRecord_FIELDS(F)         \
    F(Int, ChannelId, "ChannelId")     \
    F(Int, ControlType, "ControlType") \
    F(Int, Status, "Status")           \
    F(Int, Duration, "Duration")
class ManualRecord : public BaseDomain {
    DOMAIN_MEMBERS(ManualRecord, BaseDomain)
};
DOMAIN_XML_CLASS(ManualRecord)

// A manual recording request for one camera.
#define ManualRecordParameter_FIELDS(F) \
    F(Int, CameraId, "CameraId")        \
    F(Int, StreamId, "StreamId")        \
    F(Int, RecordDuration, "RecordDuration")
class ManualRecordParameter : public BaseDomain {
    DOMAIN_MEMBERS(ManualRecordParameter, BaseDomain)
};
DOMAIN_XML_CLASS(ManualRecordParameter)

// The manual recording status of one camera.
#define ManualRecordStatus_FIELDS(F) \
    F(Int, CameraId, "CameraId")     \
    F(Int, RecordStatus, "RecordStatus")
class ManualRecordStatus : public BaseDomain {
    DOMAIN_MEMBERS(ManualRecordStatus, BaseDomain)
};
DOMAIN_XML_CLASS(ManualRecordStatus)

// One manual recording with its lock flag and its pre and delay times; a
// missing "RecordInfo" child keeps the recording as it was.
#define ManualRecordPolicy_FIELDS(F)             \
    F(Obj<RecordInfo>, RecordInfo, "RecordInfo") \
    F(Bool, Locked, "Locked")                    \
    F(Int, PreTime, "PreTime")                   \
    F(Int, DelayTime, "DelayTime")
class ManualRecordPolicy : public BaseDomain {
    DOMAIN_MEMBERS(ManualRecordPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(ManualRecordPolicy)

// For how many days records are saved.
#define SavePolicy_FIELDS(F) F(Int, RecordSaveDays, "RecordSaveDays")
class SavePolicy : public BaseDomain {
    DOMAIN_MEMBERS(SavePolicy, BaseDomain)
};
DOMAIN_XML_CLASS(SavePolicy)

// The disk space policy of one camera; the two shares are per cent.
#define SpacePolicy_FIELDS(F)                                                \
    F(Int, CameraId, "CameraId")                                             \
    F(Int, MaxDiskSize, "MaxDiskSize")                                       \
    F(Float, ScheduleRecordDiskSizePercent, "ScheduleRecordDiskSizePercent") \
    F(Float, AlarmRecordDiskSizePercent, "AlarmRecordDiskSizePercent")
class SpacePolicy : public BaseDomain {
    DOMAIN_MEMBERS(SpacePolicy, BaseDomain)
};
DOMAIN_XML_CLASS(SpacePolicy)

// The upload of records to a server.
#define UploadPolicy_FIELDS(F)                    \
    F(Bool, UploadEnableFlag, "UploadEnableFlag") \
    F(String, UploadServerIP, "UploadServerIP")   \
    F(U16, UploadServerPort, "UploadServerPort")  \
    F(Int, IPProtoVer, "IPProtoVer")
class UploadPolicy : public BaseDomain {
    DOMAIN_MEMBERS(UploadPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(UploadPolicy)

// How record files are written.
#define WritePolicy_FIELDS(F)                      \
    F(Int, StoragePolicy, "StoragePolicy")         \
    F(Int, RecordLengthMode, "RecordLengthMode")   \
    F(Int, RecordFileMaxSize, "RecordFileMaxSize") \
    F(Int, RecordFileTime, "RecordFileTime")       \
    F(String, FileNameSuffix, "FileNameSuffix")    \
    F(Int, RecordFormatType, "RecordFormatType")
class WritePolicy : public BaseDomain {
    DOMAIN_MEMBERS(WritePolicy, BaseDomain)
};
DOMAIN_XML_CLASS(WritePolicy)

// The record statistics of one camera. The record data strings are a set
// (each once, in bytewise order) written as "RecordData" children of
// "RecordDataList"; a read always replaces the set with what it finds, so a
// list without such children, or no list at all, empties it, and an item
// without its text adds the empty string.
#define DeviceRecordStatReport_FIELDS(F)                                           \
    F(String, DeviceId, "DeviceId")                                                \
    F(Int, CameraId, "CameraId")                                                   \
    F(Int, AvgDataSpeed, "AvgDataSpeed")                                           \
    F(Bool, EnoughSpace, "EnoughSpace")                                            \
    F(Bool, CycleWrite, "CycleWrite")                                              \
    F(Int, RecordLeftDays, "RecordLeftDays")                                       \
    F(Int, DeviceGroupId, "DeviceGroupId")                                         \
    F(Int, RecordSaveDays, "RecordSaveDays")                                       \
    F(StrSet, RecordDataList, "RecordData", .valuesRead(dom::ValuesRead::Replace)) \
    F(Int, UpdateTime, "UpdateTime")
class DeviceRecordStatReport : public BaseDomain {
    DOMAIN_MEMBERS(DeviceRecordStatReport, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceRecordStatReport)

// clang-format off
#define STORAGE_RECORD_STAT_CLASSES(X)                                                          \
    X(ManualRecord) X(ManualRecordParameter) X(ManualRecordStatus) X(ManualRecordPolicy)         \
    X(SavePolicy) X(SpacePolicy) X(UploadPolicy) X(WritePolicy) X(DeviceRecordStatReport)
// clang-format on
