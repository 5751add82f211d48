#pragma once

// Serial ports and their line settings. The line settings are the device's
// own codes, carried unchanged. Every read is lenient and silent.

#include "base/DomainEngine.h"

// One RS-485 port: its id and name and its line settings.
#define RS485Device_FIELDS(F)     \
    F(Int, ComId, "ComId")        \
    F(String, ComName, "ComName") \
    F(Int, BaudRate, "BaudRate")  \
    F(Int, DataBits, "DataBits")  \
    F(Int, StopBits, "StopBits")  \
    F(Int, Parity, "Parity")      \
    F(Int, FlowControl, "FlowControl")
class RS485Device : public BaseDomain {
    DOMAIN_MEMBERS(RS485Device, BaseDomain)
};
DOMAIN_XML_CLASS(RS485Device)

// The line settings of one RS-232 port and the function the port serves.
#define RS232Param_FIELDS(F)     \
    F(Int, ComId, "ComId")       \
    F(Int, Function, "Function") \
    F(Int, BaudRate, "BaudRate") \
    F(Int, DataBits, "DataBits") \
    F(Int, StopBits, "StopBits") \
    F(Int, Parity, "Parity")
class RS232Param : public BaseDomain {
    DOMAIN_MEMBERS(RS232Param, BaseDomain)
};
DOMAIN_XML_CLASS(RS232Param)

// The line settings of a UART named by its device name.
#define UARTParam_FIELDS(F)             \
    F(String, DeviceName, "DeviceName") \
    F(Int, BaudRate, "BaudRate")        \
    F(Int, DataBits, "DataBits")        \
    F(Int, StopBits, "StopBits")        \
    F(Int, Parity, "Parity")
class UARTParam : public BaseDomain {
    DOMAIN_MEMBERS(UARTParam, BaseDomain)
};
DOMAIN_XML_CLASS(UARTParam)

// The name of one port with its id; two classes of the same shape.
#define RS232DeviceInfo_FIELDS(F) \
    F(String, Name, "Name")       \
    F(Int, ComId, "ComId")
class RS232DeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(RS232DeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RS232DeviceInfo)

#define RS485DeviceInfo_FIELDS(F) RS232DeviceInfo_FIELDS(F)
class RS485DeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(RS485DeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RS485DeviceInfo)

// A data length and a type code, carried as a pair.
#define RS485Info_FIELDS(F)    \
    F(Int, DataLen, "DataLen") \
    F(Int, Type, "Type")
class RS485Info : public BaseDomain {
    DOMAIN_MEMBERS(RS485Info, BaseDomain)
};
DOMAIN_XML_CLASS(RS485Info)

// One type of external port (a text) with the ids of the ports of that type,
// in "ExternComIDList" with one "ExternComID" item per id. A missing list,
// or one without items, keeps the ids. Not registered.
#define ExternComInfo_FIELDS(F)               \
    F(String, ExternComType, "ExternComType") \
    F(IntList, ExternComIDList, "ExternComID")
class ExternComInfo : public BaseDomain {
    DOMAIN_MEMBERS(ExternComInfo, BaseDomain)
};
DOMAIN_XML_CLASS(ExternComInfo)

// What a device's external serial interfaces can do. The port list is
// emptied when its child is missing; each value list ("BaudRateList" with
// "BaudRate" items and so on) keeps its values when its child is missing or
// holds no items. Stop bits and parities are texts.
#define ExternUARTAbility_FIELDS(F)                                \
    F(List<ExternComInfo>, ExternComInfoList, "ExternComInfoList") \
    F(IntList, BaudRateList, "BaudRate")                           \
    F(IntList, DataBitsList, "DataBits")                           \
    F(StrList, StopBitsList, "StopBits")                           \
    F(StrList, ParityList, "Parity")
class ExternUARTAbility : public BaseDomain {
    DOMAIN_MEMBERS(ExternUARTAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ExternUARTAbility)

// clang-format off
#define DEVICE_SERIAL_PORT_CLASSES(X)                                                   \
    X(RS485Device) X(RS232Param) X(UARTParam) X(RS232DeviceInfo) X(RS485DeviceInfo)      \
    X(RS485Info) X(ExternUARTAbility)
// clang-format on
// clang-format off
#define DEVICE_SERIAL_PORT_UNREGISTERED_CLASSES(X) X(ExternComInfo)
// clang-format on
