#pragma once

// An alarm raised by hand, the system's disk alarm switches, and the
// general-purpose input/output signals a device's hardware record lists.
// Every read is silent.

#include "base/DomainEngine.h"

#define ManualAlarmParam_FIELDS(F)             \
    F(Int, AlarmMajorType, "AlarmMajorType")   \
    F(Int, AlarmMinorType, "AlarmMinorType")   \
    F(Int, AlarmSourceId, "AlarmSourceId")     \
    F(Int, AlarmSourceType, "AlarmSourceType") \
    F(Int, AlarmStatus, "AlarmStatus")
class ManualAlarmParam : public BaseDomain {
    DOMAIN_MEMBERS(ManualAlarmParam, BaseDomain)
};
DOMAIN_XML_CLASS(ManualAlarmParam)

#define SystemAlarmParam_FIELDS(F)                                    \
    F(Bool, DiskFullAlarmEnableFlag, "DiskFullAlarmEnableFlag")       \
    F(Bool, DiskIOErrorAlarmEnableFlag, "DiskIOErrorAlarmEnableFlag") \
    F(Bool, DiskLostAlarmEnableFlag, "DiskLostAlarmEnableFlag")
class SystemAlarmParam : public BaseDomain {
    DOMAIN_MEMBERS(SystemAlarmParam, BaseDomain)
};
DOMAIN_XML_CLASS(SystemAlarmParam)

// One signal; known to no registry (the hardware record nests it).
#define GPIOSignalConfigItem_FIELDS(F)   \
    F(Int, Id, "Id")                     \
    F(Int, Group, "Group")               \
    F(Int, BitPosition, "BitPosition")   \
    F(Int, ValidLevel, "ValidLevel")     \
    F(Int, AlarmLevel, "AlarmLevel")     \
    F(Int, CurrentLevel, "CurrentLevel") \
    F(String, SignalSig, "SignalSig")
class GPIOSignalConfigItem : public BaseDomain {
    DOMAIN_MEMBERS(GPIOSignalConfigItem, BaseDomain)
};
DOMAIN_XML_CLASS(GPIOSignalConfigItem)

// A virtual serial port with its signals; known to no registry. A missing
// "GPIOSignalConfigItemList" empties the signals.
#define VirtualGPIOSignalItem_FIELDS(F)    \
    F(Int, VirtualUARTId, "VirtualUARTId") \
    F(List<GPIOSignalConfigItem>, GPIOSignalConfigItemList, "GPIOSignalConfigItemList")
class VirtualGPIOSignalItem : public BaseDomain {
    DOMAIN_MEMBERS(VirtualGPIOSignalItem, BaseDomain)
};
DOMAIN_XML_CLASS(VirtualGPIOSignalItem)

// clang-format off
#define ALARM_MANUAL_SYSTEM_CLASSES(X) X(ManualAlarmParam) X(SystemAlarmParam)
// clang-format on
// clang-format off
#define ALARM_GPIO_CLASSES(X) X(GPIOSignalConfigItem) X(VirtualGPIOSignalItem)
// clang-format on
