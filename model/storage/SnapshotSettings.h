#pragma once

// Picture snapshot settings of a device's cameras. Every read is lenient and
// silent; a missing nested object keeps the member, a missing storage list
// empties it, and a missing or childless alarm input list keeps its values.

#include "base/DomainEngine.h"
#include "model/video/ResolutionVideoSystem.h"

// The snapshot settings of one channel.
#define SnapshotParam_FIELDS(F)                       \
    F(Int, ChannelId, "ChannelId")                    \
    F(Bool, SnapshotEnableFlag, "SnapshotEnableFlag") \
    F(Int, ImageFormatId, "ImageFormatId")            \
    F(Int, Quality, "Quality")                        \
    F(Int, ShootTimes, "ShootTimes")                  \
    F(Int, PhotoFormat, "PhotoFormat")
class SnapshotParam : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotParam, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotParam)

// One place where snapshots are stored.
#define SnapshotStorageParam_FIELDS(F) \
    F(Int, ServerType, "ServerType")   \
    F(String, ServerAddress, "ServerAddress")
class SnapshotStorageParam : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotStorageParam, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotStorageParam)

// The places where snapshots are stored.
#define SnapshotParamEX_FIELDS(F) \
    F(List<SnapshotStorageParam>, SnapshotStorageParamList, "SnapshotStorageParamList")
class SnapshotParamEX : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotParamEX, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotParamEX)

// A series of snapshots; the resolution child stands between "Duration" and
// "Quality".
#define SnapshotParameter_FIELDS(F)                             \
    F(Int, Duration, "Duration")                                \
    F(Obj<VideoResolution>, VideoResolution, "VideoResolution") \
    F(Int, Quality, "Quality")                                  \
    F(Int, Interval, "Interval")                                \
    F(Int, ShootTimes, "ShootTimes")
class SnapshotParameter : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotParameter, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotParameter)

// A manual snapshot of one camera.
#define ManualSnapshotParameter_FIELDS(F) \
    F(Int, CameraId, "CameraId")          \
    F(Obj<SnapshotParameter>, SnapshotParameter, "SnapshotParameter")
class ManualSnapshotParameter : public BaseDomain {
    DOMAIN_MEMBERS(ManualSnapshotParameter, BaseDomain)
};
DOMAIN_XML_CLASS(ManualSnapshotParameter)

// The snapshots triggered on one camera, with the alarm inputs involved in
// the child "AlarmInIdList" (one "AlarmInId" item per input).
#define SnapshotTriggerParameter_FIELDS(F)       \
    F(Int, CameraId, "CameraId")                 \
    F(Int, Quality, "Quality")                   \
    F(Int, PicNumber, "PicNumber")               \
    F(Int, TriggerDelay, "TriggerDelay")         \
    F(Int, SnapshotInterval, "SnapshotInterval") \
    F(Int, Gain, "Gain")                         \
    F(Int, ShutterTime, "ShutterTime")           \
    F(Int, ExposalDelay, "ExposalDelay")         \
    F(Bool, SparkFlag, "SparkFlag")              \
    F(Int, SparkState, "SparkState")             \
    F(Int, SparkIOId, "SparkIOId")               \
    F(Int, SparkReloadTime, "SparkReloadTime")   \
    F(Int, SparkDuration, "SparkDuration")       \
    F(Int, SparkType, "SparkType")               \
    F(Int, SparkDelay, "SparkDelay")             \
    F(IntList, AlarmInIdList, "AlarmInId")
class SnapshotTriggerParameter : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotTriggerParameter, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotTriggerParameter)

// The stream snapshots are taken from ("SnapShot" with a capital S).
#define SnapShotConfig_FIELDS(F) F(Int, SnapShotStreamId, "SnapShotStreamId")
class SnapShotConfig : public BaseDomain {
    DOMAIN_MEMBERS(SnapShotConfig, BaseDomain)
};
DOMAIN_XML_CLASS(SnapShotConfig)

// A snapshot asked of a device; the camera is spelled "CameraID".
#define RemoteSnapshotParam_FIELDS(F) \
    F(Int, CameraID, "CameraID")      \
    F(Int, Quality, "Quality")        \
    F(Int, PhotoFormat, "PhotoFormat")
class RemoteSnapshotParam : public BaseDomain {
    DOMAIN_MEMBERS(RemoteSnapshotParam, BaseDomain)
};
DOMAIN_XML_CLASS(RemoteSnapshotParam)

#define SnapshotStatus_FIELDS(F) \
    F(Int, CameraId, "CameraId") \
    F(Int, Status, "Status")
class SnapshotStatus : public BaseDomain {
    DOMAIN_MEMBERS(SnapshotStatus, BaseDomain)
};
DOMAIN_XML_CLASS(SnapshotStatus)

// clang-format off
#define STORAGE_SNAPSHOT_CLASSES(X)                                                                 \
    X(SnapshotParam) X(SnapshotStorageParam) X(SnapshotParamEX) X(SnapshotParameter)                 \
    X(ManualSnapshotParameter) X(SnapshotTriggerParameter) X(SnapShotConfig) X(RemoteSnapshotParam)   \
    X(SnapshotStatus)
// clang-format on
