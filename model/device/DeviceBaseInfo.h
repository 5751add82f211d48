#pragma once

// A device's base description, its channels and cameras. Every read is
// lenient and silent.

#include "base/DomainEngine.h"
#include "model/device/DeviceIdentity.h"

// One channel of a device.
#define ChannelInfo_FIELDS(F)                \
    F(Int, LocalChannelID, "LocalChannelID") \
    F(Int, State, "State")                   \
    F(String, ChannelName, "ChannelName")    \
    F(String, DeviceID, "DeviceID")          \
    F(Int, DeviceType, "DeviceType")
class ChannelInfo : public BaseDomain {
    DOMAIN_MEMBERS(ChannelInfo, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelInfo)

// The full base description of a device, as the older multicast protocol
// exchanges it. The spare members take part in copies only. The attributes
// are written with the hardware texts after the production time; a missing
// "IPProtoVer" or "State" reads as 1; the channel list is written as an empty
// "CameraDevcieList" and never read.
#define DeviceBaseInfo_FIELDS(F)                                                   \
    F(String, DeviceID, "DeviceID")                                                \
    F(String, DeviceName, "DeviceName")                                            \
    F(String, SpareText, "", .noXmlForm())                                         \
    F(Int, DeviceType, "DeviceType")                                               \
    F(String, DeviceIP, "DeviceIP")                                                \
    F(U16, DevicePort, "DevicePort")                                               \
    F(U16, SpareShort, "", .noXmlForm())                                           \
    F(Int, IPProtoVer, "IPProtoVer", .whenMissing(1))                              \
    F(String, UserID, "UserID")                                                    \
    F(String, Password, "Password")                                                \
    F(String, ManufacturerId, "ManufacturerId")                                    \
    F(String, ManufacturerName, "ManufacturerName")                                \
    F(String, ProductModel, "ProductModel")                                        \
    F(String, ProductDescription, "ProductDescription")                            \
    F(String, HardwareModel, "HardwareModel", .after("ProductionTime"))            \
    F(String, HardwareDescription, "HardwareDescription", .after("HardwareModel")) \
    F(String, MACAddress, "MACAddress")                                            \
    F(String, BarCode, "BarCode")                                                  \
    F(String, ProductionTime, "ProductionTime")                                    \
    F(Obj<Version>, Version, "Version", .after("State"))                           \
    F(Int, CameraNum, "CameraNum")                                                 \
    F(Int, AlarmInNum, "AlarmInNum")                                               \
    F(Int, AlarmOutNum, "AlarmOutNum")                                             \
    F(Int, RS485Num, "RS485Num")                                                   \
    F(Bool, SpareFlag, "", .noXmlForm())                                           \
    F(I64Text, State, "State", .whenMissing(1))                                    \
    F(List<ChannelInfo>, CameraDevcieList, "CameraDevcieList", .emptyContainer().writeOnly())
class DeviceBaseInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceBaseInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceBaseInfo)

// A number and two texts, known to the registry only; written as the
// attributes "Number", "FirstText", "SecondText".
#define CameraDevice_FIELDS(F)        \
    F(Int, Number, "Number")          \
    F(String, FirstText, "FirstText") \
    F(String, SecondText, "SecondText")
class CameraDevice : public BaseDomain {
    DOMAIN_MEMBERS(CameraDevice, BaseDomain)
};
DOMAIN_XML_CLASS(CameraDevice)

// A channel's numeric ID.
#define ChannelId_FIELDS(F) F(Int, Id, "Id")
class ChannelId : public BaseDomain {
    DOMAIN_MEMBERS(ChannelId, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelId)

// A channel's name; element and attribute share the name "ChannelName".
#define ChannelName_FIELDS(F) F(String, ChannelName, "ChannelName")
class ChannelName : public BaseDomain {
    DOMAIN_MEMBERS(ChannelName, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelName)

// A camera identified by a device ID text and a camera number.
#define CameraInfo_FIELDS(F)        \
    F(String, DeviceId, "DeviceId") \
    F(Int, CameraId, "CameraId")
class CameraInfo : public BaseDomain {
    DOMAIN_MEMBERS(CameraInfo, BaseDomain)
};
DOMAIN_XML_CLASS(CameraInfo)

// clang-format off
#define DEVICE_BASE_INFO_CLASSES(X) \
    X(ChannelInfo) X(DeviceBaseInfo) X(CameraDevice) X(ChannelId) X(ChannelName) X(CameraInfo)
// clang-format on
