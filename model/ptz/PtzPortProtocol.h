#pragma once

// PTZ port and protocol settings: the serial port that drives a channel's
// PTZ device, the internal PTZ with its port settings, PTZ protocols,
// user-defined operations and the pan/tilt check. The model only carries
// these numbers.

#include "base/DomainEngine.h"

// The serial port settings through which a channel's PTZ device is driven.
// PTZProtocol is a protocol id, not a nested protocol object.
#define PTZParam_FIELDS(F)                  \
    F(Bool, PTZEnableFlag, "PTZEnableFlag") \
    F(Int, ChannelId, "ChannelId")          \
    F(Int, PTZDeviceId, "PTZDeviceId")      \
    F(Int, PTZProtocol, "PTZProtocol")      \
    F(Int, ComId, "ComId")                  \
    F(Int, BaudRate, "BaudRate")            \
    F(Int, DataBits, "DataBits")            \
    F(Int, StopBits, "StopBits")            \
    F(Int, Parity, "Parity")

class PTZParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZParam)

// The internal PTZ with its port settings; a missing "PTZParamList" reads
// as an empty list.
#define PTZParamEx_FIELDS(F)                        \
    F(List<PTZParam>, PTZParamList, "PTZParamList") \
    F(Int, InternalPTZId, "InternalPTZId")          \
    F(Int, PTZType, "PTZType")

class PTZParamEx : public BaseDomain {
    DOMAIN_MEMBERS(PTZParamEx, BaseDomain)
};
DOMAIN_XML_CLASS(PTZParamEx)

// The id and name of one PTZ protocol.
#define PTZProtocol_FIELDS(F)        \
    F(Int, ProtocolId, "ProtocolId") \
    F(String, ProtocolName, "ProtocolName")

class PTZProtocol : public BaseDomain {
    DOMAIN_MEMBERS(PTZProtocol, BaseDomain)
};
DOMAIN_XML_CLASS(PTZProtocol)

// A user-defined PTZ operation. A new one holds -1 in both fields; a read
// without the attributes stores 0.
#define UserDefinedPTZ_FIELDS(F)                 \
    F(Int, OperateType, "OperateType", .def(-1)) \
    F(Int, OperateCmdID, "OperateCmdID", .def(-1))

class UserDefinedPTZ : public BaseDomain {
    DOMAIN_MEMBERS(UserDefinedPTZ, BaseDomain)
};
DOMAIN_XML_CLASS(UserDefinedPTZ)

// The pan/tilt check setting.
#define PTCheckParam_FIELDS(F) F(Int, MaxRetryTimes, "MaxRetryTimes")

class PTCheckParam : public BaseDomain {
    DOMAIN_MEMBERS(PTCheckParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTCheckParam)

// clang-format off
#define PTZ_PORT_CLASSES(X) \
    X(PTZParam) X(PTZParamEx) X(PTZProtocol) X(UserDefinedPTZ) X(PTCheckParam)
// clang-format on
