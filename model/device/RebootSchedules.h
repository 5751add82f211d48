#pragma once

// Timed reboots of a device and of a recorder, reboot kinds, reset orders and
// configuration command ids. Lists of objects are emptied when their child is
// missing; lists of numbers ("TimeList" with "Time" items, "HoldTypeList"
// with "HoldType" items) are replaced only when they hold at least one item,
// items without their value being skipped.

#include "base/DomainEngine.h"

// One reboot time of a timed reboot.
#define RebootTime_FIELDS(F)   \
    F(Int, Month, "Month")     \
    F(Int, Day, "Day")         \
    F(Int, Weekday, "Weekday") \
    F(Int, Second, "Second")
class RebootTime : public BaseDomain {
    DOMAIN_MEMBERS(RebootTime, BaseDomain)
};
DOMAIN_XML_CLASS(RebootTime)

// A device's timed reboot switch and its reboot times.
#define TimeRebootParam_FIELDS(F)                         \
    F(Bool, TimeRebootEnableFlag, "TimeRebootEnableFlag") \
    F(List<RebootTime>, RebootTimeList, "RebootTimeList")
class TimeRebootParam : public BaseDomain {
    DOMAIN_MEMBERS(TimeRebootParam, BaseDomain)
};
DOMAIN_XML_CLASS(TimeRebootParam)

// One day of a recorder's weekly reboot list with its reboot times. Not
// registered: only the recorder's setting makes it.
#define RebootWeekTime_FIELDS(F) \
    F(Int, Week, "Week")         \
    F(IntList, TimeList, "Time")
class RebootWeekTime : public BaseDomain {
    DOMAIN_MEMBERS(RebootWeekTime, BaseDomain)
};
DOMAIN_XML_CLASS(RebootWeekTime)

// A recorder's timed reboot switch and its weekly list.
#define NVRTimeRebootParam_FIELDS(F)              \
    F(Bool, EnableTimeReboot, "EnableTimeReboot") \
    F(List<RebootWeekTime>, WeekList, "WeekList")
class NVRTimeRebootParam : public BaseDomain {
    DOMAIN_MEMBERS(NVRTimeRebootParam, BaseDomain)
};
DOMAIN_XML_CLASS(NVRTimeRebootParam)

// The kind of a reboot with its message type. Both attributes are required:
// a missing one prints its message and fails the read.
#define SystemRebootType_FIELDS(F)                \
    F(Int, MessageType, "MessageType", .strict()) \
    F(Int, RebootType, "RebootType", .strict())
class SystemRebootType : public BaseDomain {
    DOMAIN_MEMBERS(SystemRebootType, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(SystemRebootType)

// A reset order with the hold-type codes.
#define DeviceResetCommandInfo_FIELDS(F) F(IntList, HoldTypeList, "HoldType")
class DeviceResetCommandInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceResetCommandInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceResetCommandInfo)

// A configuration command given by its primary and secondary command ids.
#define DeviceConfigureInfo_FIELDS(F)            \
    F(Int, PrimaryCommandID, "PrimaryCommandID") \
    F(Int, SubCommandID, "SubCommandID")
class DeviceConfigureInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceConfigureInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceConfigureInfo)

// clang-format off
#define DEVICE_REBOOT_CLASSES(X)                                                    \
    X(RebootTime) X(TimeRebootParam) X(NVRTimeRebootParam) X(SystemRebootType)      \
    X(DeviceResetCommandInfo) X(DeviceConfigureInfo)
// clang-format on
// clang-format off
#define DEVICE_REBOOT_UNREGISTERED_CLASSES(X) X(RebootWeekTime)
// clang-format on
