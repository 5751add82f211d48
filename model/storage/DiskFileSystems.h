#pragma once

// A device's disks and file systems: storage abilities, RAID abilities,
// disks and partitions, file system kinds, disk attributes, disk settings,
// disk reports and figures, and file attributes. The system only carries
// these values.

#include "base/DomainEngine.h"

// Size and status figures of one disk. DiskStatus is one unsigned byte: it is
// written as 0..255 and read as an int whose low 8 bits are kept.
#define DiskStatistic_FIELDS(F)            \
    F(Int, DiskId, "DiskId")               \
    F(Int, DiskTotalSize, "DiskTotalSize") \
    F(Int, DiskFreeSize, "DiskFreeSize")   \
    F(U8, DiskStatus, "DiskStatus")

class DiskStatistic : public BaseDomain {
    DOMAIN_MEMBERS(DiskStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(DiskStatistic)

// One file system kind, by number and name.
#define FileSystem_FIELDS(F)                 \
    F(Int, FileSystemType, "FileSystemType") \
    F(String, FileSystemName, "FileSystemName")

class FileSystem : public BaseDomain {
    DOMAIN_MEMBERS(FileSystem, BaseDomain)
};
DOMAIN_XML_CLASS(FileSystem)

// One disk attribute, by number and name.
#define DiskAttributeEx_FIELDS(F)          \
    F(Int, DiskAttribute, "DiskAttribute") \
    F(String, AttributeName, "AttributeName")

class DiskAttributeEx : public BaseDomain {
    DOMAIN_MEMBERS(DiskAttributeEx, BaseDomain)
};
DOMAIN_XML_CLASS(DiskAttributeEx)

// One disk or partition. "FileSystem" here is a number naming a file system
// kind, and the disk number is spelled "DiskID".
#define DiskSummaryInfo_FIELDS(F)          \
    F(Int, DiskID, "DiskID")               \
    F(Int, DiskType, "DiskType")           \
    F(Int, PartitionSize, "PartitionSize") \
    F(Int, FileSystem, "FileSystem")       \
    F(String, Path, "Path")                \
    F(String, Port, "Port")                \
    F(Int, UseType, "UseType")

class DiskSummaryInfo : public BaseDomain {
    DOMAIN_MEMBERS(DiskSummaryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DiskSummaryInfo)

// The RAID abilities of a device; "RaidLevelList" is always written.
#define RaidAbility_FIELDS(F)                       \
    F(Bool, SupportRaid, "SupportRaid")             \
    F(IntList, RaidLevel, "RaidLevel")              \
    F(Bool, SupportGlobalDisk, "SupportGlobalDisk") \
    F(Int, MaxRaidNumber, "MaxRaidNumber")          \
    F(Bool, SupportDiskSleep, "SupportDiskSleep")   \
    F(Bool, AutoRebuild, "AutoRebuild")

class RaidAbility : public BaseDomain {
    DOMAIN_MEMBERS(RaidAbility, BaseDomain)
};
DOMAIN_XML_CLASS(RaidAbility)

// A recording ability held only inside DiskAbility. It never travels and is
// not registered; its list stays empty.
#define RecordAbility_FIELDS(F) F(IntList, Values, "Values", .noXmlForm())

class RecordAbility : public BaseDomain {
    DOMAIN_MEMBERS(RecordAbility, BaseDomain)
};
DOMAIN_XML_CLASS(RecordAbility)

// What a device reports about its storage. A missing list child empties its
// list; a missing "RaidAbility" child resets the RAID abilities to a default
// object; RecordAbility is neither written nor read.
#define DiskAbility_FIELDS(F)                                                      \
    F(List<FileSystem>, FileSystemList, "FileSystemList")                          \
    F(List<DiskAttributeEx>, DiskAttributeExList, "DiskAttributeExList")           \
    F(List<DiskSummaryInfo>, DiskSummaryInfoList, "DiskSummaryInfoList")           \
    F(Obj<RaidAbility>, RaidAbility, "RaidAbility", .objRead(dom::ObjRead::Reset)) \
    F(Obj<RecordAbility>, RecordAbility, "RecordAbility", .noXmlForm())

class DiskAbility : public BaseDomain {
    DOMAIN_MEMBERS(DiskAbility, BaseDomain)
};
DOMAIN_XML_CLASS(DiskAbility)

// The file system kinds and disk attributes offered for one disk type. The
// attributes travel as "DiskAttributeList" here.
#define FileSystemAbility_FIELDS(F)                       \
    F(Int, DiskType, "DiskType")                          \
    F(List<FileSystem>, FileSystemList, "FileSystemList") \
    F(List<DiskAttributeEx>, DiskAttributeList, "DiskAttributeList")

class FileSystemAbility : public BaseDomain {
    DOMAIN_MEMBERS(FileSystemAbility, BaseDomain)
};
DOMAIN_XML_CLASS(FileSystemAbility)

// The settings of one disk. FileSystemFormat starts at 8 in a new object but
// reads as 0 when its attribute is missing. The group is spelled "GoupId".
#define DiskParam_FIELDS(F)                               \
    F(Bool, EnableFlag, "EnableFlag")                     \
    F(Int, DiskId, "DiskId")                              \
    F(Int, DiskType, "DiskType")                          \
    F(Int, RecordSpaceRate, "RecordSpaceRate")            \
    F(Int, SnapshotSpaceRate, "SnapshotSpaceRate")        \
    F(Int, Attribute, "Attribute")                        \
    F(Int, GoupId, "GoupId")                              \
    F(Int, FileSystemFormat, "FileSystemFormat", .def(8)) \
    F(Int, UseableSpace, "UseableSpace")                  \
    F(Int, AlarmThreshold, "AlarmThreshold")              \
    F(String, DiskName, "DiskName")

class DiskParam : public BaseDomain {
    DOMAIN_MEMBERS(DiskParam, BaseDomain)
};
DOMAIN_XML_CLASS(DiskParam)

// The state report of one disk with its recording and snapshot figures. The
// channel lists are always written; a missing or empty one keeps its values.
#define DiskReport_FIELDS(F)                       \
    F(Int, DiskId, "DiskId")                       \
    F(Int, DiskType, "DiskType")                   \
    F(Int, DiskState, "DiskState")                 \
    F(Int, UseDays, "UseDays")                     \
    F(Int, DiskSpace, "DiskSpace")                 \
    F(Int, DiskFreeSpace, "DiskFreeSpace")         \
    F(Int, BadBlockNumber, "BadBlockNumber")       \
    F(Int, SMARTInfo, "SMARTInfo")                 \
    F(Bool, RecordFlag, "RecordFlag")              \
    F(Int, RecordBitrate, "RecordBitrate")         \
    F(Int, RecordFreeSpace, "RecordFreeSpace")     \
    F(IntList, RecordChannelId, "RecordChannelId") \
    F(Bool, SnapshotFlag, "SnapshotFlag")          \
    F(Int, SnapshotBitrate, "SnapshotBitrate")     \
    F(Int, SnapshotFreeSpace, "SnapshotFreeSpace") \
    F(IntList, SnapshotChannelId, "SnapshotChannelId")

class DiskReport : public BaseDomain {
    DOMAIN_MEMBERS(DiskReport, BaseDomain)
};
DOMAIN_XML_CLASS(DiskReport)

// The name, type and size of one file; a missing attribute is reported and
// read as empty or 0.
#define FileAttribute_FIELDS(F)     \
    F(String, FileName, "FileName") \
    F(Int, FileType, "FileType")    \
    F(Int, FileSize, "FileSize")

class FileAttribute : public BaseDomain {
    DOMAIN_MEMBERS(FileAttribute, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(FileAttribute)

// The registered classes of this group.
// clang-format off
#define STORAGE_DISK_CLASSES(X)                                                           \
    X(DiskStatistic) X(FileSystem) X(DiskAttributeEx) X(DiskSummaryInfo) X(RaidAbility)   \
    X(DiskAbility) X(FileSystemAbility) X(DiskParam) X(DiskReport) X(FileAttribute)
// clang-format on
