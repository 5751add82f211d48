#pragma once

// Image formats, infrared power settings and a sensor ability. The numbers
// are the device's own; nothing checks them. Every read is lenient and
// silent.

#include "base/DomainEngine.h"

// One image format by number and name. Its name is also the element name of
// the command body EtImageFormat; the registry gives this class for it.
#define ImageFormat_FIELDS(F)              \
    F(Int, ImageFormatId, "ImageFormatId") \
    F(String, ImageFormatName, "ImageFormatName")
class ImageFormat : public BaseDomain {
    DOMAIN_MEMBERS(ImageFormat, BaseDomain)
};
DOMAIN_XML_CLASS(ImageFormat)

// The image format of one camera of a device.
#define DeviceImageFormat_FIELDS(F) \
    F(String, DeviceId, "DeviceId") \
    F(Int, CameraId, "CameraId")    \
    F(Int, ImageFormatId, "ImageFormatId")
class DeviceImageFormat : public BaseDomain {
    DOMAIN_MEMBERS(DeviceImageFormat, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceImageFormat)

// One infrared power setting: a zoom value and the far, middle and near
// light powers.
#define IRPowerItem_FIELDS(F)        \
    F(Int, ZoomUp, "ZoomUp")         \
    F(Int, FarIrPower, "FarIrPower") \
    F(Int, MidIrPower, "MidIrPower") \
    F(Int, NearIrPower, "NearIrPower")
class IRPowerItem : public BaseDomain {
    DOMAIN_MEMBERS(IRPowerItem, BaseDomain)
};
DOMAIN_XML_CLASS(IRPowerItem)

// A device's infrared power settings, in the child "IrPowerList" (lower-case
// r) with one "IRPowerItem" per entry; a missing child empties the list.
#define IRPowerParamV2_FIELDS(F) F(List<IRPowerItem>, IrPowerList, "IrPowerList")
class IRPowerParamV2 : public BaseDomain {
    DOMAIN_MEMBERS(IRPowerParamV2, BaseDomain)
};
DOMAIN_XML_CLASS(IRPowerParamV2)

#define SensorAbility_FIELDS(F) F(Int, SensorControllerOpenType, "SensorControllerOpenType")
class SensorAbility : public BaseDomain {
    DOMAIN_MEMBERS(SensorAbility, BaseDomain)
};
DOMAIN_XML_CLASS(SensorAbility)

// clang-format off
#define IMAGE_FORMAT_IR_CLASSES(X) \
    X(ImageFormat) X(DeviceImageFormat) X(IRPowerItem) X(IRPowerParamV2) X(SensorAbility)
// clang-format on
