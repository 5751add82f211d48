#pragma once

// Camera groups, the cameras in them, and the groups of pictures a recorder
// cycles through. Objects refer to each other by id only; nothing is looked
// up or checked. Every read is lenient and silent: a missing attribute sets
// its field to 0 or empty.

#include "base/DomainEngine.h"

// A group of cameras in the tree of groups.
#define CameraGroup_FIELDS(F)         \
    F(Int, GroupId, "GroupId")        \
    F(String, GroupName, "GroupName") \
    F(Int, SupGroupId, "SupGroupId")  \
    F(Int, GroupLevel, "GroupLevel")
class CameraGroup : public BaseDomain {
    DOMAIN_MEMBERS(CameraGroup, BaseDomain)
};
DOMAIN_XML_CLASS(CameraGroup)

// A camera (a device by its text id and the camera number on it) in a group.
#define CameraGroupRelation_FIELDS(F) \
    F(String, DeviceId, "DeviceId")   \
    F(Int, CameraId, "CameraId")      \
    F(Int, SupGroupId, "SupGroupId")
class CameraGroupRelation : public BaseDomain {
    DOMAIN_MEMBERS(CameraGroupRelation, BaseDomain)
};
DOMAIN_XML_CLASS(CameraGroupRelation)

// A camera at its place in one picture of a cycle group.
#define CycleCameraGroupRelation_FIELDS(F) \
    F(String, DeviceId, "DeviceId")        \
    F(Int, CameraId, "CameraId")           \
    F(Int, SupGroupId, "SupGroupId")       \
    F(Int, PictureId, "PictureId")         \
    F(Int, SequenceId, "SequenceId")
class CycleCameraGroupRelation : public BaseDomain {
    DOMAIN_MEMBERS(CycleCameraGroupRelation, BaseDomain)
};
DOMAIN_XML_CLASS(CycleCameraGroupRelation)

// A group of pictures shown in turn.
#define CycleGroup_FIELDS(F)                       \
    F(Int, GroupId, "GroupId")                     \
    F(String, GroupName, "GroupName")              \
    F(Int, DisplayPictureNum, "DisplayPictureNum") \
    F(Int, CycleInterval, "CycleInterval")
class CycleGroup : public BaseDomain {
    DOMAIN_MEMBERS(CycleGroup, BaseDomain)
};
DOMAIN_XML_CLASS(CycleGroup)

// One picture of a cycle group.
#define CyclePictureParam_FIELDS(F)       \
    F(Int, PictureId, "PictureId")        \
    F(String, PictureName, "PictureName") \
    F(Int, SupGroupId, "SupGroupId")
class CyclePictureParam : public BaseDomain {
    DOMAIN_MEMBERS(CyclePictureParam, BaseDomain)
};
DOMAIN_XML_CLASS(CyclePictureParam)

// clang-format off
#define DISPLAY_CAMERA_GROUP_CLASSES(X)                                                         \
    X(CameraGroup) X(CameraGroupRelation) X(CycleCameraGroupRelation) X(CycleGroup)             \
    X(CyclePictureParam)
// clang-format on
