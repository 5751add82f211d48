#pragma once

// The PTZ control paths of a device and how its channels are bound to them:
// the built-in PTZ, PTZ over virtual serial ports, the PTZ of fisheye cameras
// and PTZ control devices. Only the device's hardware record holds them, so
// none has a registered name. Every attribute is read under reset, and a
// missing container empties its list.

#include "base/DomainEngine.h"
#include "model/ptz/PtzPortProtocol.h"

// The flags every control path shares.
#define PTZ_CHANNEL_FLAGS_(F)                                                   \
    F(Bool, InternalFlag, "InternalFlag")                                       \
    F(Bool, ThreeDimensionalPositioningFlag, "ThreeDimensionalPositioningFlag") \
    F(Bool, OSDSupportFlag, "OSDSupportFlag")

// The built-in PTZ: its control type and port settings.
#define InternalPTZParam_FIELDS(F) \
    PTZ_CHANNEL_FLAGS_(F)          \
    F(Int, CtrlType, "CtrlType")   \
    F(List<PTZParam>, PTZParamList, "PTZParamList")
class InternalPTZParam : public BaseDomain {
    DOMAIN_MEMBERS(InternalPTZParam, BaseDomain)
};
DOMAIN_XML_CLASS(InternalPTZParam)

// One channel bound to a virtual serial port.
#define VirtualPTZParamItem_FIELDS(F)       \
    F(Bool, PTZEnableFlag, "PTZEnableFlag") \
    F(Int, CameraId, "CameraId")            \
    F(Int, PTZDeviceId, "PTZDeviceId")      \
    F(Int, PTZProtocol, "PTZProtocol")      \
    F(Int, VirtualUARTId, "VirtualUARTId")
class VirtualPTZParamItem : public BaseDomain {
    DOMAIN_MEMBERS(VirtualPTZParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(VirtualPTZParamItem)

// PTZ control over virtual serial ports, one item per binding.
#define VirtualPTZParam_FIELDS(F)            \
    PTZ_CHANNEL_FLAGS_(F)                    \
    F(Int, VirtualPTZType, "VirtualPTZType") \
    F(List<VirtualPTZParamItem>, VirtualPTZParamList, "VirtualPTZParamList")
class VirtualPTZParam : public BaseDomain {
    DOMAIN_MEMBERS(VirtualPTZParam, BaseDomain)
};
DOMAIN_XML_CLASS(VirtualPTZParam)

// The PTZ of one fisheye camera.
#define FisheyePTZParamItem_FIELDS(F)       \
    F(Bool, PTZEnableFlag, "PTZEnableFlag") \
    F(Int, CameraId, "CameraId")            \
    F(Int, PTZDeviceId, "PTZDeviceId")
class FisheyePTZParamItem : public BaseDomain {
    DOMAIN_MEMBERS(FisheyePTZParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyePTZParamItem)

// The PTZ of fisheye cameras, one item per camera.
#define FisheyePTZParam_FIELDS(F) \
    PTZ_CHANNEL_FLAGS_(F)         \
    F(List<FisheyePTZParamItem>, FisheyePTZParamList, "FisheyePTZParamList")
class FisheyePTZParam : public BaseDomain {
    DOMAIN_MEMBERS(FisheyePTZParam, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyePTZParam)

// One channel bound to a PTZ control device (PTZControlId names the device;
// nothing checks that it exists).
#define PTZControlDeviceParamItem_FIELDS(F) \
    F(Bool, PTZEnableFlag, "PTZEnableFlag") \
    F(Int, CameraId, "CameraId")            \
    F(Int, PTZDeviceId, "PTZDeviceId")      \
    F(Int, PTZProtocol, "PTZProtocol")      \
    F(Int, PTZControlId, "PTZControlId")
class PTZControlDeviceParamItem : public BaseDomain {
    DOMAIN_MEMBERS(PTZControlDeviceParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(PTZControlDeviceParamItem)

// Channels bound to PTZ control devices, one item per binding.
#define PTZControlDeviceParam_FIELDS(F) \
    PTZ_CHANNEL_FLAGS_(F)               \
    F(List<PTZControlDeviceParamItem>, PTZControlDeviceParamList, "PTZControlDeviceParamList")
class PTZControlDeviceParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZControlDeviceParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZControlDeviceParam)

// One PTZ control device. "Speedkbps" and "HmotoRangeAngle" are the wire
// names, spelt so.
#define PTZControlDeviceItem_FIELDS(F)         \
    F(Int, ID, "ID")                           \
    F(String, DevicePath, "DevicePath")        \
    F(Int, DeviceAddr, "DeviceAddr")           \
    F(Int, Speedkbps, "Speedkbps")             \
    F(Int, MaxSpeed, "MaxSpeed")               \
    F(Int, HmotoRangeAngle, "HmotoRangeAngle") \
    F(Int, VmotoRangeAngle, "VmotoRangeAngle") \
    F(Bool, InternalFlag, "InternalFlag")
class PTZControlDeviceItem : public BaseDomain {
    DOMAIN_MEMBERS(PTZControlDeviceItem, BaseDomain)
};
DOMAIN_XML_CLASS(PTZControlDeviceItem)

// Nested only: no registered name, no list in the registry.
// clang-format off
#define PTZ_CHANNEL_UNREGISTERED_CLASSES(X) \
    X(InternalPTZParam) X(VirtualPTZParamItem) X(VirtualPTZParam) X(FisheyePTZParamItem) \
    X(FisheyePTZParam) X(PTZControlDeviceParamItem) X(PTZControlDeviceParam) X(PTZControlDeviceItem)
// clang-format on
