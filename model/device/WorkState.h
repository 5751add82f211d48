#pragma once

// How a device is running: processor and memory figures and the states of
// its disks, video channels and alarm inputs and outputs.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmInputsOutputs.h"
#include "model/device/SerialPorts.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/storage/DiskFileSystems.h"
#include "model/video/ResolutionVideoSystem.h"

// Processor load and status. The status travels as the number 1 or 0; on
// reading it is true exactly when the low 8 bits of the number are not zero.
#define CpuStatistic_FIELDS(F)         \
    F(Float, CpuPercent, "CpuPercent") \
    F(BoolInt, CpuStatus, "CpuStatus")

class CpuStatistic : public BaseDomain {
    DOMAIN_MEMBERS(CpuStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(CpuStatistic)

// Total and free memory.
#define MemStatistic_FIELDS(F)           \
    F(Int, MemTotalSize, "MemTotalSize") \
    F(Int, MemFreeSize, "MemFreeSize")

class MemStatistic : public BaseDomain {
    DOMAIN_MEMBERS(MemStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(MemStatistic)

// The work state of a whole device. Every child is always written; a missing
// list child empties its list on reading, a missing object child keeps it.
#define DeviceWorkState_FIELDS(F)                                                          \
    F(Obj<CpuStatistic>, CpuStatistic, "CpuStatistic")                                     \
    F(Obj<MemStatistic>, MemStatistic, "MemStatistic")                                     \
    F(List<DiskStatistic>, DiskStatisticList, "DiskStatisticList")                         \
    F(List<VideoChannelStatistic>, VideoChannelStatisticList, "VideoChannelStatisticList") \
    F(List<AlarmInStatistic>, AlarmInStatisticList, "AlarmInStatisticList")                \
    F(List<AlarmOutStatistic>, AlarmOutStatisticList, "AlarmOutStatisticList")

class DeviceWorkState : public BaseDomain {
    DOMAIN_MEMBERS(DeviceWorkState, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceWorkState)

// Limits of the temperature self check.
#define TemperatureCheckParam_FIELDS(F)            \
    F(Int, LowestTemperature, "LowestTemperature") \
    F(Int, PTMoveSpeedValue, "PTMoveSpeedValue")   \
    F(Int, PTMoveTime, "PTMoveTime")               \
    F(Int, PTMoveTryTimes, "PTMoveTryTimes")

class TemperatureCheckParam : public BaseDomain {
    DOMAIN_MEMBERS(TemperatureCheckParam, BaseDomain)
};
DOMAIN_XML_CLASS(TemperatureCheckParam)

// The self check of a device's microcontroller: a pan/tilt check, a
// temperature check and serial port settings, each kept when its child is
// missing.
#define MCUSelfCheckParam_FIELDS(F)                                               \
    F(Obj<PTCheckParam>, PTCheckParam, "PTCheckParam")                            \
    F(Obj<TemperatureCheckParam>, TemperatureCheckParam, "TemperatureCheckParam") \
    F(Obj<UARTParam>, UARTParam, "UARTParam")

class MCUSelfCheckParam : public BaseDomain {
    DOMAIN_MEMBERS(MCUSelfCheckParam, BaseDomain)
};
DOMAIN_XML_CLASS(MCUSelfCheckParam)

// The device's FTP and Telnet switches and the language of its web pages.
#define SystemServiceInfo_FIELDS(F)               \
    F(Bool, FTPEnableFlag, "FTPEnableFlag")       \
    F(Bool, TelnetEnableFlag, "TelnetEnableFlag") \
    F(Int, WebLanguageID, "WebLanguageID")

class SystemServiceInfo : public BaseDomain {
    DOMAIN_MEMBERS(SystemServiceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(SystemServiceInfo)

// The start flag of the alarm centre service.
#define DeviceServiceParam_FIELDS(F) F(Bool, AlarmCenterStartFlag, "AlarmCenterStartFlag")

class DeviceServiceParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceServiceParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceServiceParam)

// clang-format off
#define DEVICE_WORK_STATE_CLASSES(X)                                                      \
    X(CpuStatistic) X(MemStatistic) X(DeviceWorkState) X(TemperatureCheckParam)           \
    X(SystemServiceInfo) X(DeviceServiceParam)
// clang-format on

// Kept in a translation unit of its own, so that only a program that uses the
// self check links the PTZ classes it nests.
// clang-format off
#define DEVICE_SELF_CHECK_CLASSES(X) X(MCUSelfCheckParam)
// clang-format on
