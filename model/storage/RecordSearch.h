#pragma once

// Record searches, their answers and record files. Every read is lenient and
// silent; a missing nested child keeps the member as it was, a missing
// nested list empties it. Int times and the time stamps beside them are
// independent members.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmTypes.h"
#include "model/device/TimeClasses.h"
#include "model/storage/QueryConditions.h"

// A record query request. Its own channel, device and segment interval are
// separate from those of the nested query condition.
#define RecordQueryInfo_FIELDS(F)                                \
    F(Obj<QueryInfo>, QueryInfo, "QueryInfo")                    \
    F(Int, ChannelId, "ChannelId")                               \
    F(String, DeviceId, "DeviceId")                              \
    F(String, DeviceIp, "DeviceIp")                              \
    F(Int, RecordSegmentInterval, "RecordSegmentInterval")       \
    F(Bool, LockFlag, "LockFlag")                                \
    F(Int, RecordQueryTimePrecision, "RecordQueryTimePrecision") \
    F(Int, Type, "Type")
class RecordQueryInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordQueryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordQueryInfo)

// One recorded time span; here "RecordBeginTime" and "RecordEndTime" are the
// time stamp children themselves. Its name is also the element name of the
// command body EtRecordTimeSegment; the registry gives this class for it.
#define RecordTimeSegment_FIELDS(F)                        \
    F(Obj<TimeStruct>, RecordBeginTime, "RecordBeginTime") \
    F(Obj<TimeStruct>, RecordEndTime, "RecordEndTime")     \
    F(Int, RecordDataLength, "RecordDataLength")           \
    F(Bool, Lock, "Lock")                                  \
    F(Bool, AlarmRecord, "AlarmRecord")                    \
    F(Int, VideoEncoderType, "VideoEncoderType")
class RecordTimeSegment : public BaseDomain {
    DOMAIN_MEMBERS(RecordTimeSegment, BaseDomain)
};
DOMAIN_XML_CLASS(RecordTimeSegment)

// The answer to a record query.
#define RecordQueryResult_FIELDS(F) F(List<RecordTimeSegment>, RecordTimeSegmentList, "RecordTimeSegmentList")
class RecordQueryResult : public BaseDomain {
    DOMAIN_MEMBERS(RecordQueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(RecordQueryResult)

// A record query condition with its extended alarm types in the child
// "AlarmExTypeList" (one "AlarmExType" each; written also when empty, a
// missing one empties the list).
#define RecordQueryCondition_FIELDS(F)                                 \
    F(String, DeviceId, "DeviceId")                                    \
    F(String, DeviceIp, "DeviceIp")                                    \
    F(Int, ChannelId, "ChannelId")                                     \
    F(Int, RecordBeginTime, "RecordBeginTime")                         \
    F(Obj<TimeStruct>, StructRecordBeginTime, "StructRecordBeginTime") \
    F(Int, RecordEndTime, "RecordEndTime")                             \
    F(Obj<TimeStruct>, StructRecordEndTime, "StructRecordEndTime")     \
    F(Int, RecordSegmentInterval, "RecordSegmentInterval")             \
    F(Int, RecordQueryTimePrecision, "RecordQueryTimePrecision")       \
    F(Bool, LockFlag, "LockFlag")                                      \
    F(Bool, AlarmFlag, "AlarmFlag")                                    \
    F(List<AlarmExType>, AlarmExTypeList, "AlarmExTypeList")
class RecordQueryCondition : public BaseDomain {
    DOMAIN_MEMBERS(RecordQueryCondition, BaseDomain)
};
DOMAIN_XML_CLASS(RecordQueryCondition)

// The record summary of one device channel.
#define RecordSummaryInfo_FIELDS(F)                                    \
    F(String, DeviceId, "DeviceId")                                    \
    F(String, DeviceIp, "DeviceIp")                                    \
    F(Int, ChannelId, "ChannelId")                                     \
    F(Int, RecordBeginTime, "RecordBeginTime")                         \
    F(Int, RecordEndTime, "RecordEndTime")                             \
    F(Obj<TimeStruct>, RecordBeginTimeStruct, "RecordBeginTimeStruct") \
    F(Obj<TimeStruct>, RecordEndTimeStruct, "RecordEndTimeStruct")
class RecordSummaryInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordSummaryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordSummaryInfo)

// A search for record files.
#define RecordFileSearchParam_FIELDS(F)         \
    F(String, DeviceId, "DeviceId")             \
    F(String, DeviceName, "DeviceName")         \
    F(Int, CameraId, "CameraId")                \
    F(String, CameraName, "CameraName")         \
    F(String, DeviceIp, "DeviceIp")             \
    F(String, RecordFileName, "RecordFileName") \
    F(Int, StartTime, "StartTime")              \
    F(Int, EndTime, "EndTime")                  \
    F(Int, RecordType, "RecordType")            \
    F(Int, AlarmId, "AlarmId")                  \
    F(Int, AlarmType, "AlarmType")              \
    F(Int, ImageFormatId, "ImageFormatId")
class RecordFileSearchParam : public BaseDomain {
    DOMAIN_MEMBERS(RecordFileSearchParam, BaseDomain)
};
DOMAIN_XML_CLASS(RecordFileSearchParam)

// One record file.
#define RecordFile_FIELDS(F)                    \
    F(Int, Id, "Id")                            \
    F(String, DeviceId, "DeviceId")             \
    F(String, DeviceName, "DeviceName")         \
    F(Int, CameraId, "CameraId")                \
    F(String, CameraName, "CameraName")         \
    F(String, DeviceIp, "DeviceIp")             \
    F(String, RecordFileName, "RecordFileName") \
    F(Int, RecordTime, "RecordTime")            \
    F(Int, RecordType, "RecordType")            \
    F(Int, AlarmId, "AlarmId")                  \
    F(Int, AlarmType, "AlarmType")              \
    F(Int, FileByteLength, "FileByteLength")    \
    F(Int, FileTimeLength, "FileTimeLength")    \
    F(Int, ImageFormatId, "ImageFormatId")
class RecordFile : public BaseDomain {
    DOMAIN_MEMBERS(RecordFile, BaseDomain)
};
DOMAIN_XML_CLASS(RecordFile)

// A record file with its begin time and the directory that holds it.
#define RecordFileEx_FIELDS(F)                                                 \
    F(String, DeviceId, "DeviceId")                                            \
    F(String, DeviceIp, "DeviceIp")                                            \
    F(Int, CameraId, "CameraId")                                               \
    F(Int, RecordFileBeginTime, "RecordFileBeginTime")                         \
    F(Obj<TimeStruct>, StructRecordFileBeginTime, "StructRecordFileBeginTime") \
    F(String, RecordFileName, "RecordFileName")                                \
    F(Obj<RecordDirInfo>, RecordDirInfo, "RecordDirInfo")
class RecordFileEx : public BaseDomain {
    DOMAIN_MEMBERS(RecordFileEx, BaseDomain)
};
DOMAIN_XML_CLASS(RecordFileEx)

// clang-format off
#define STORAGE_RECORD_SEARCH_CLASSES(X)                                                        \
    X(RecordQueryInfo) X(RecordTimeSegment) X(RecordQueryResult) X(RecordQueryCondition)         \
    X(RecordSummaryInfo) X(RecordFileSearchParam) X(RecordFile) X(RecordFileEx)
// clang-format on
