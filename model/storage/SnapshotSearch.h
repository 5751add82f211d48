#pragma once

// Searches for stored snapshots and the snapshots found. Every read is
// lenient and silent. The three 64-bit times travel as their low 32 bits,
// read back sign-extended; each stands beside an independent time stamp.

#include "base/DomainEngine.h"
#include "model/device/TimeClasses.h"
#include "model/storage/QueryConditions.h"

// A snapshot query request: the common condition plus its own camera and
// device, which are separate values from those inside "QueryInfo".
#define SnapshotQueryInfo_FIELDS(F)           \
    F(Obj<QueryInfo>, QueryInfo, "QueryInfo") \
    F(Int, CameraId, "CameraId")              \
    F(String, DeviceId, "DeviceId")           \
    F(String, DeviceIp, "DeviceIp")           \
    F(Int, SnapshotType, "SnapshotType")      \
    F(Bool, LockFlag, "LockFlag")
class SnapshotQueryInfo : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotQueryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotQueryInfo)

// One stored snapshot.
#define SnapshotFile_FIELDS(F)                                           \
    F(String, DeviceId, "DeviceId")                                      \
    F(String, DeviceIp, "DeviceIp")                                      \
    F(Int, CameraId, "CameraId")                                         \
    F(I64Low32, SnapshotFileTime, "SnapshotFileTime")                    \
    F(Obj<TimeStruct>, StructSnapshotFileTime, "StructSnapshotFileTime") \
    F(Int, SnapshotFileLength, "SnapshotFileLength")                     \
    F(Int, SnapshotPolicyType, "SnapshotPolicyType")                     \
    F(String, SnapshotFileName, "SnapshotFileName")                      \
    F(Bool, LockFlag, "LockFlag")
class SnapshotFile : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotFile, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotFile)

// The answer to a snapshot query: the files found, nothing else.
#define SnapshotQueryResult_FIELDS(F) F(List<SnapshotFile>, SnapshotFileList, "SnapshotFileList")
class SnapshotQueryResult : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotQueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotQueryResult)

// A snapshot query condition of its own.
#define SnapshotQueryCondition_FIELDS(F)                             \
    F(String, DeviceId, "DeviceId")                                  \
    F(String, DeviceIp, "DeviceIp")                                  \
    F(Int, CameraId, "CameraId")                                     \
    F(I64Low32, QueryBeginTime, "QueryBeginTime")                    \
    F(Obj<TimeStruct>, StructQueryBeginTime, "StructQueryBeginTime") \
    F(I64Low32, QueryEndTime, "QueryEndTime")                        \
    F(Obj<TimeStruct>, StructQueryEndTime, "StructQueryEndTime")     \
    F(Int, SnapshotType, "SnapshotType")                             \
    F(Bool, LockFlag, "LockFlag")
class SnapshotQueryCondition : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotQueryCondition, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotQueryCondition)

// The space usable for snapshots, spelled "UseableSpace".
#define SnapshotSpaceInfo_FIELDS(F) F(Int, UseableSpace, "UseableSpace")
class SnapshotSpaceInfo : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotSpaceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotSpaceInfo)

// clang-format off
#define STORAGE_SNAPSHOT_SEARCH_CLASSES(X)                                                      \
    X(SnapshotQueryInfo) X(SnapshotFile) X(SnapshotQueryResult) X(SnapshotQueryCondition)       \
    X(SnapshotSpaceInfo)
// clang-format on
