#pragma once

// Region-of-interest encoding: a named rectangle of a stream's picture with
// its level, the regions of a stream, of a channel or of a camera, and what a
// device can do. Reads are lenient and silent; a nested object is read only
// when its child is there (into a fresh object), a nested list always.

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"
#include "model/device/DeviceBaseInfo.h"

// One ROI level with its quantisation parameter.
#define ROILevelQP_FIELDS(F) \
    F(Int, Level, "Level")   \
    F(Int, QP, "QP")
class ROILevelQP : public BaseDomain {
    DOMAIN_MEMBERS(ROILevelQP, BaseDomain)
};
DOMAIN_XML_CLASS(ROILevelQP)

// What a device can do with regions of interest.
#define ROIAbility_FIELDS(F)     \
    F(Bool, Support, "Support")  \
    F(Int, MaxNum, "MaxNum")     \
    F(Int, MaxScale, "MaxScale") \
    F(Int, MaxLevel, "MaxLevel") \
    F(List<ROILevelQP>, ROILevelQPList, "ROILevelQPList")
class ROIAbility : public BaseDomain {
    DOMAIN_MEMBERS(ROIAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ROIAbility)

// One region of interest of a stream's picture.
#define ROIInfoParam_FIELDS(F)        \
    F(String, Name, "Name")           \
    F(Int, StreamID, "StreamID")      \
    F(Int, IndexID, "IndexID")        \
    F(Bool, EnableFlag, "EnableFlag") \
    F(Int, ROILevel, "ROILevel")      \
    F(Obj<AreaParam>, AreaParam, "AreaParam")
class ROIInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(ROIInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(ROIInfoParam)

// The regions of one stream.
#define ROIConfigure_FIELDS(F)   \
    F(Int, StreamID, "StreamID") \
    F(List<ROIInfoParam>, ROIInfoParamList, "ROIInfoParamList")
class ROIConfigure : public BaseDomain {
    DOMAIN_MEMBERS(ROIConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(ROIConfigure)

// The regions of one channel.
#define CameraROIInfoParam_FIELDS(F)                            \
    F(List<ROIInfoParam>, ROIInfoParamList, "ROIInfoParamList") \
    F(Int, ChannelID, "ChannelID")
class CameraROIInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(CameraROIInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(CameraROIInfoParam)

// The regions of one camera, named by its device id and camera id.
#define DeviceROIInfoParam_FIELDS(F)             \
    F(Obj<CameraInfo>, CameraInfo, "CameraInfo") \
    F(List<ROIInfoParam>, ROIInfoParamList, "ROIInfoParamList")
class DeviceROIInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceROIInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceROIInfoParam)

// clang-format off
#define VIDEO_ROI_CLASSES(X) \
    X(ROILevelQP) X(ROIAbility) X(ROIInfoParam) X(ROIConfigure) X(CameraROIInfoParam) X(DeviceROIInfoParam)
// clang-format on
