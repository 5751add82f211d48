#pragma once

// Backup of recorded video: tasks, their record selection, requests on
// tasks, the backup settings and the backup devices with their partitions.
// Reads are lenient and silent, except the two reported attributes of the
// backup settings. Passwords travel in clear, as the devices expect; they
// are never printed.

#include "base/DomainEngine.h"
#include "model/device/Schedule.h"
#include "model/display/LiveLayouts.h"
#include "model/storage/QueryConditions.h"

// Which records a backup task takes.
#define RecordBackupCondition_FIELDS(F) \
    F(String, DeviceId, "DeviceId")     \
    F(String, DeviceIp, "DeviceIp")     \
    F(Int, CameraId, "CameraId")        \
    F(List<ScheduleTimeSegment>, BackupTimeSegmentList, "BackupTimeSegmentList")
class RecordBackupCondition : public BaseDomain {
    DOMAIN_MEMBERS(RecordBackupCondition, BaseDomain)
};
DOMAIN_XML_CLASS(RecordBackupCondition)

// One backup task; the device port is 16 bits wide, in the setter too.
#define BackupTask_FIELDS(F)                                                      \
    F(Int, TaskId, "TaskId")                                                      \
    F(Int, BackupDiskId, "BackupDiskId")                                          \
    F(Int, CreateTime, "CreateTime")                                              \
    F(Int, Type, "Type")                                                          \
    F(Int, DiskType, "DiskType")                                                  \
    F(Int, SubDirType, "SubDirType")                                              \
    F(Int, FileSize, "FileSize")                                                  \
    F(String, UserName, "UserName")                                               \
    F(String, PassWord, "PassWord")                                               \
    F(String, DeviceId, "DeviceId")                                               \
    F(String, DeviceIp, "DeviceIp")                                               \
    F(U16, DevicePort, "DevicePort")                                              \
    F(Int, CameraId, "CameraId")                                                  \
    F(Obj<RecordBackupCondition>, RecordBackupCondition, "RecordBackupCondition") \
    F(Bool, CommonFile, "CommonFile")                                             \
    F(String, BackupUserName, "BackupUserName")                                   \
    F(Bool, Finish, "Finish")                                                     \
    F(Int, BackupFileType, "BackupFileType")                                      \
    F(String, BackupPath, "BackupPath")                                           \
    F(Int, BackupPathMode, "BackupPathMode")
class BackupTask : public BaseDomain {
    DOMAIN_MEMBERS(BackupTask, BaseDomain)
};
DOMAIN_XML_CLASS(BackupTask)

// The parameters of a record backup with its record directory.
#define RecordBackupParam_FIELDS(F)   \
    F(Int, FileSize, "FileSize")      \
    F(Int, SubDirType, "SubDirType")  \
    F(Bool, CommonFile, "CommonFile") \
    F(Obj<RecordDirInfo>, RecordDirInfo, "RecordDirInfo")
class RecordBackupParam : public BaseDomain {
    DOMAIN_MEMBERS(RecordBackupParam, BaseDomain)
};
DOMAIN_XML_CLASS(RecordBackupParam)

// A control request on a backup task.
#define BackupReq_FIELDS(F)              \
    F(Int, BackupTaskId, "BackupTaskId") \
    F(Int, CtrlType, "CtrlType")
class BackupReq : public BaseDomain {
    DOMAIN_MEMBERS(BackupReq, BaseDomain)
};
DOMAIN_XML_CLASS(BackupReq)

// Queries of backup tasks and of a task's state: the same two members,
// told apart only by their type ids and names.
#define BackupTaskQueryReq_FIELDS(F)     \
    F(Int, BackupTaskId, "BackupTaskId") \
    F(Int, QueryType, "QueryType")
class BackupTaskQueryReq : public BaseDomain {
    DOMAIN_MEMBERS(BackupTaskQueryReq, BaseDomain)
};
DOMAIN_XML_CLASS(BackupTaskQueryReq)

#define BackupStateQueryReq_FIELDS(F) BackupTaskQueryReq_FIELDS(F)
class BackupStateQueryReq : public BaseDomain {
    DOMAIN_MEMBERS(BackupStateQueryReq, BaseDomain)
};
DOMAIN_XML_CLASS(BackupStateQueryReq)

// The backup settings; the disk in use is reported when missing.
#define BackupSettingParameter_FIELDS(F)                                \
    F(Int, RecordFileSize, "RecordFileSize")                            \
    F(Int, SubDirType, "SubDirType")                                    \
    F(Int, BackupFileType, "BackupFileType")                            \
    F(Bool, IsMergerClips, "IsMergerClips")                             \
    F(String, UsingDiskPath, "UsingDiskPath", .msg(dom::Msg::Property)) \
    F(Int, UsingDiskId, "UsingDiskId", .msg(dom::Msg::Property))
class BackupSettingParameter : public BaseDomain {
    DOMAIN_MEMBERS(BackupSettingParameter, BaseDomain)
};
DOMAIN_XML_CLASS(BackupSettingParameter)

// One backup device with its partitions.
#define BackupDeviceInfo_FIELDS(F)                                       \
    F(String, BackupDeviceName, "BackupDeviceName")                      \
    F(Int, BackupDeviceType, "BackupDeviceType")                         \
    F(List<PartionalDevice>, PartionalDeviceList, "PartionalDeviceList") \
    F(Int, BackupDeviceDiskID, "BackupDeviceDiskID")                     \
    F(Int, BackupDeviceTotalSpace, "BackupDeviceTotalSpace")             \
    F(Int, BackupDeviceUsedSpace, "BackupDeviceUsedSpace")
class BackupDeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(BackupDeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(BackupDeviceInfo)

// The name of a backup device.
#define BackupDeviceName_FIELDS(F) F(String, Name, "Name")
class BackupDeviceName : public BaseDomain {
    DOMAIN_MEMBERS(BackupDeviceName, BaseDomain)
};
DOMAIN_XML_CLASS(BackupDeviceName)

// clang-format off
#define STORAGE_BACKUP_CLASSES(X)                                                               \
    X(RecordBackupCondition) X(BackupTask) X(RecordBackupParam) X(BackupReq)                    \
    X(BackupTaskQueryReq) X(BackupStateQueryReq) X(BackupSettingParameter) X(BackupDeviceInfo)  \
    X(BackupDeviceName)
// clang-format on
