#pragma once

// Query conditions shared by the query requests, query answer counters and
// record directories. Every read is lenient and silent; a missing nested
// child keeps the member as it was.

#include "base/DomainEngine.h"
#include "model/device/TimeClasses.h"

// The condition block shared by record, snapshot, log and alarm queries.
#define QueryInfo_FIELDS(F)                    \
    F(Int, RecordMode, "RecordMode")           \
    F(String, DeviceId, "DeviceId")            \
    F(Int, ChannelId, "ChannelId")             \
    F(Int, SelectMode, "SelectMode")           \
    F(Obj<TimeStruct>, BeginTime, "BeginTime") \
    F(Obj<TimeStruct>, EndTime, "EndTime")     \
    F(Int, MajorType, "MajorType")             \
    F(Int, MinorType, "MinorType")             \
    F(Int, Precision, "Precision")             \
    F(Int, RecordSegmentInterval, "RecordSegmentInterval")
class QueryInfo : public BaseDomain {
    DOMAIN_MEMBERS(QueryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(QueryInfo)

// The counters of a query answer.
#define QueryResult_FIELDS(F)        \
    F(Int, BeginIndex, "BeginIndex") \
    F(Int, EndIndex, "EndIndex")     \
    F(Int, TotalSize, "TotalSize")
class QueryResult : public BaseDomain {
    DOMAIN_MEMBERS(QueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(QueryResult)

// One record directory; the disk number is spelled "DiskID" beside
// "GroupId".
#define RecordDirInfo_FIELDS(F)                  \
    F(Int, DiskID, "DiskID")                     \
    F(Int, DiskType, "DiskType")                 \
    F(String, DiskName, "DiskName")              \
    F(Int, GroupId, "GroupId")                   \
    F(Int, UsableSpace, "UsableSpace")           \
    F(Int, FreeSpace, "FreeSpace")               \
    F(Int, Attribute, "Attribute")               \
    F(Bool, EnableFlag, "EnableFlag")            \
    F(Int, AlarmThreshold, "AlarmThreshold")     \
    F(Int, Status, "Status")                     \
    F(Int, FileSystemFormat, "FileSystemFormat") \
    F(String, Path, "Path")                      \
    F(Int, RecordSpaceRate, "RecordSpaceRate")   \
    F(Int, SnapshotSpaceRate, "SnapshotSpaceRate")
class RecordDirInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordDirInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordDirInfo)

// A record directory with four 64-bit space totals, of which only the low
// 32 bits travel (read back sign-extended).
#define RecordDirSpaceInfo_FIELDS(F)                      \
    F(Obj<RecordDirInfo>, RecordDirInfo, "RecordDirInfo") \
    F(I64Low32, TotalSpace, "TotalSpace")                 \
    F(I64Low32, FreeSpace, "FreeSpace")                   \
    F(I64Low32, ActualUseableSpace, "ActualUseableSpace") \
    F(I64Low32, RecordFileSize, "RecordFileSize")
class RecordDirSpaceInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordDirSpaceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordDirSpaceInfo)

// clang-format off
#define STORAGE_QUERY_CLASSES(X) X(QueryInfo) X(QueryResult) X(RecordDirInfo) X(RecordDirSpaceInfo)
// clang-format on
