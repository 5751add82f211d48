#pragma once

// RAID arrays and their global settings, storage initialisation and network
// storage. The NAS password travels in clear, as the devices expect; it is
// never printed.

#include "base/DomainEngine.h"

// One RAID array. A missing "Level" or "ChunkSize" is reported in the
// class's form and read as 0; the two disk lists keep their values when
// their list or its items are missing.
#define RaidInfo_FIELDS(F)                                \
    F(Int, RaidID, "RaidID")                              \
    F(String, RaidName, "RaidName")                       \
    F(Int, Level, "Level", .msg(dom::Msg::Class))         \
    F(Int, ChunkSize, "ChunkSize", .msg(dom::Msg::Class)) \
    F(IntList, SpareDiskID, "SpareDiskID")                \
    F(IntList, DiskID, "DiskID")                          \
    F(Bool, EnableFlag, "EnableFlag")
class RaidInfo : public BaseDomain {
    DOMAIN_MEMBERS(RaidInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RaidInfo)

// The global RAID settings of a device.
#define RaidGlobalConfig_FIELDS(F)    \
    F(Bool, GlobalDisk, "GlobalDisk") \
    F(Bool, DiskSleep, "DiskSleep")   \
    F(Bool, AutoRebuild, "AutoRebuild")
class RaidGlobalConfig : public BaseDomain {
    DOMAIN_MEMBERS(RaidGlobalConfig, BaseDomain)
};
DOMAIN_XML_CLASS(RaidGlobalConfig)

// The disk initialisation switches: strict both ways.
#define HDStorageInitParam_FIELDS(F)               \
    F(Bool, SupportRaid, "SupportRaid", .strict()) \
    F(Bool, DiskSleep, "DiskSleep", .strict())     \
    F(Bool, AutoRebuild, "AutoRebuild", .strict())
class HDStorageInitParam : public BaseDomain {
    DOMAIN_MEMBERS(HDStorageInitParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(HDStorageInitParam)

// The initialisation figures of the storage and record service.
#define StorageInitParam_FIELDS(F)                                                   \
    F(Int, MaxChannelNum, "MaxChannelNum")                                           \
    F(Int, MaxBackupNum, "MaxBackupNum")                                             \
    F(Int, RecordServiceThreadMaxManageNum, "RecordServiceThreadMaxManageNum")       \
    F(Int, RecordServiceThreadRunTimeInterval, "RecordServiceThreadRunTimeInterval") \
    F(Int, RecordFileUsePercent, "RecordFileUsePercent")                             \
    F(Int, RecordFileUseMode, "RecordFileUseMode")                                   \
    F(Int, IndexReadTimeout, "IndexReadTimeout")                                     \
    F(Int, RecordReadTimeout, "RecordReadTimeout")                                   \
    F(Int, TSFrameQueuePrintInterval, "TSFrameQueuePrintInterval")                   \
    F(Bool, KeepSceneFlag, "KeepSceneFlag")                                          \
    F(Int, DualDiskStoragePolicy, "DualDiskStoragePolicy")                           \
    F(Int, DiskReferenceCountLimit, "DiskReferenceCountLimit")                       \
    F(Bool, DataSourceLongConnectFlag, "DataSourceLongConnectFlag")                  \
    F(Int, TSFrameQueueSize, "TSFrameQueueSize")
class StorageInitParam : public BaseDomain {
    DOMAIN_MEMBERS(StorageInitParam, BaseDomain)
};
DOMAIN_XML_CLASS(StorageInitParam)

// A network storage target.
#define NasStorageParam_FIELDS(F)           \
    F(String, NasIpAddress, "NasIpAddress") \
    F(String, NasUserName, "NasUserName")   \
    F(String, NasPassword, "NasPassword")   \
    F(String, NasPath, "NasPath")
class NasStorageParam : public BaseDomain {
    DOMAIN_MEMBERS(NasStorageParam, BaseDomain)
};
DOMAIN_XML_CLASS(NasStorageParam)

// clang-format off
#define STORAGE_RAID_CLASSES(X)                                                                 \
    X(RaidInfo) X(RaidGlobalConfig) X(HDStorageInitParam) X(StorageInitParam) X(NasStorageParam)
// clang-format on
