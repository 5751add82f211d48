#pragma once

// What a device says about its own identity: the machine's factory identity,
// its product address and bar code, a recorder's manufacturer entries and the
// versions of its microcontrollers.

#include "base/DomainEngine.h"

// The identity of one machine as its maker set it. Every attribute is
// required: the first one missing prints its message and fails the read,
// the members read before it keeping their new values.
#define MachineInfo_FIELDS(F)                                        \
    F(Int, DeviceType, "DeviceType", .strict())                      \
    F(String, ManufacturerId, "ManufacturerId", .strict())           \
    F(String, ManufacturerName, "ManufacturerName", .strict())       \
    F(String, ProductModel, "ProductModel", .strict())               \
    F(String, ProductDescription, "ProductDescription", .strict())   \
    F(String, HardwareModel, "HardwareModel", .strict())             \
    F(String, HardwareCode, "HardwareCode", .strict())               \
    F(String, HardwareDescription, "HardwareDescription", .strict()) \
    F(String, ProgramDir, "ProgramDir", .strict())                   \
    F(String, LogDir, "LogDir", .strict())                           \
    F(String, MACAddress1, "MACAddress1", .strict())                 \
    F(String, MACAddress2, "MACAddress2", .strict())                 \
    F(String, BarCode, "BarCode", .strict())                         \
    F(String, SN, "SN", .strict())                                   \
    F(String, ProductionTime, "ProductionTime", .strict())
class MachineInfo : public BaseDomain {
    DOMAIN_MEMBERS(MachineInfo, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(MachineInfo)

// A device's address and bar code.
#define DeviceProductInfo_FIELDS(F) \
    F(String, DeviceIp, "DeviceIp") \
    F(String, DeviceBarCode, "DeviceBarCode")
class DeviceProductInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceProductInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceProductInfo)

// One manufacturer entry of a recorder. The name holds at most 32 bytes: its
// setter refuses a longer text (false, the old name kept), and so does a read
// of a longer "ManufacturerName", which still answers true. Every attribute
// is required, as for MachineInfo.
#define NVRManufacturer_FIELDS(F)                           \
    F(Int, ManufacturerFlag, "ManufacturerFlag", .strict()) \
    F(Int, ManufacturerPort, "ManufacturerPort", .strict()) \
    F(CharArr<33>, ManufacturerName, "ManufacturerName", .strict())
class NVRManufacturer : public BaseDomain {
    DOMAIN_MEMBERS(NVRManufacturer, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(NVRManufacturer)

// The name and application version of one microcontroller.
#define McuInfo_FIELDS(F)         \
    F(String, ArmName, "ArmName") \
    F(String, ArmAppVer, "ArmAppVer")
class McuInfo : public BaseDomain {
    DOMAIN_MEMBERS(McuInfo, BaseDomain)
};
DOMAIN_XML_CLASS(McuInfo)

// All microcontrollers of a device; a missing list reads as empty.
#define DeviceMcuInfo_FIELDS(F) F(List<McuInfo>, McuInfoList, "McuInfoList")
class DeviceMcuInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceMcuInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceMcuInfo)

// clang-format off
#define DEVICE_MACHINE_CLASSES(X) \
    X(MachineInfo) X(DeviceProductInfo) X(NVRManufacturer) X(McuInfo) X(DeviceMcuInfo)
// clang-format on
