#pragma once

// Command bodies of sessions, users, registration, heartbeats and generic
// values. Each body travels as one element named after the class without its
// leading "Et"; a list of bodies travels as that name followed by "List",
// holding one element per body named after the class itself ("EtResult").
// Missing attributes read as 0, false or the empty text; a missing nested
// object keeps the member as it was.

#include "base/DomainEngine.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/WorkState.h"
#include "model/network/DevicePortsAccess.h"
#include "model/network/NetworkServices.h"

// Result of a request; an answer carries the device's result code here.
#define EtResult_FIELDS(F) F(Int, Code, "Code")
class EtResult : public BaseDomain {
    DOMAIN_MEMBERS(EtResult, BaseDomain, .element("Result"))
};
DOMAIN_XML_CLASS(EtResult)

#define EtResultNumber_FIELDS(F)       \
    F(Int, TotalNumber, "TotalNumber") \
    F(Int, LeaveNumber, "LeaveNumber")
class EtResultNumber : public BaseDomain {
    DOMAIN_MEMBERS(EtResultNumber, BaseDomain, .element("ResultNumber"))
};
DOMAIN_XML_CLASS(EtResultNumber)

#define EtUserName_FIELDS(F) F(String, Name, "Name")
class EtUserName : public BaseDomain {
    DOMAIN_MEMBERS(EtUserName, BaseDomain, .element("UserName"))
};
DOMAIN_XML_CLASS(EtUserName)

// A device registering itself: its summary and how it is reached.
#define EtRegister_FIELDS(F)                                          \
    F(Obj<DeviceSummaryInfo>, DeviceSummaryInfo, "DeviceSummaryInfo") \
    F(Obj<DeviceAccessParam>, DeviceAccessParam, "DeviceAccessParam")
class EtRegister : public BaseDomain {
    DOMAIN_MEMBERS(EtRegister, BaseDomain, .element("Register"))
};
DOMAIN_XML_CLASS(EtRegister)

// Answer to a registration. The verify code is one unsigned byte here (a
// text in EtHeartbeatReq).
#define EtRegisterResp_FIELDS(F)                             \
    F(Obj<HeartbeatParam>, HeartbeatParam, "HeartbeatParam") \
    F(String, DeviceId, "DeviceId")                          \
    F(U8, CommunicationVerifyCode, "CommunicationVerifyCode")
class EtRegisterResp : public BaseDomain {
    DOMAIN_MEMBERS(EtRegisterResp, BaseDomain, .element("RegisterResp"))
};
DOMAIN_XML_CLASS(EtRegisterResp)

#define EtSecurity_FIELDS(F)             \
    F(U16, SubCommandID, "SubCommandID") \
    F(Int, OperatorType, "OperatorType")
class EtSecurity : public BaseDomain {
    DOMAIN_MEMBERS(EtSecurity, BaseDomain, .element("Security"))
};
DOMAIN_XML_CLASS(EtSecurity)

// The id of a logged-in session: answered by the login, sent by keep-alives.
#define EtSessionId_FIELDS(F) F(Int, SessionId, "SessionId")
class EtSessionId : public BaseDomain {
    DOMAIN_MEMBERS(EtSessionId, BaseDomain, .element("SessionId"))
};
DOMAIN_XML_CLASS(EtSessionId)

#define EtState_FIELDS(F) F(Int, State, "State")
class EtState : public BaseDomain {
    DOMAIN_MEMBERS(EtState, BaseDomain, .element("State"))
};
DOMAIN_XML_CLASS(EtState)

// A list of texts: the wrapper "StringList" (inside the element of the same
// name) holds one "String" item per text.
#define EtStringList_FIELDS(F) F(StrList, StringList, "String")
class EtStringList : public BaseDomain {
    DOMAIN_MEMBERS(EtStringList, BaseDomain, .element("StringList"))
};
DOMAIN_XML_CLASS(EtStringList)

// A system command for the device. It is only carried: nothing on this side
// ever runs it.
#define EtSystemReq_FIELDS(F) F(String, SystemCommand, "SystemCommand")
class EtSystemReq : public BaseDomain {
    DOMAIN_MEMBERS(EtSystemReq, BaseDomain, .element("SystemReq"))
};
DOMAIN_XML_CLASS(EtSystemReq)

#define EtSystemResp_FIELDS(F) F(String, Response, "Response")
class EtSystemResp : public BaseDomain {
    DOMAIN_MEMBERS(EtSystemResp, BaseDomain, .element("SystemResp"))
};
DOMAIN_XML_CLASS(EtSystemResp)

#define EtChangePasswordReq_FIELDS(F)     \
    F(String, OldPassword, "OldPassword") \
    F(String, NewPassword, "NewPassword")
class EtChangePasswordReq : public BaseDomain {
    DOMAIN_MEMBERS(EtChangePasswordReq, BaseDomain, .element("ChangePasswordReq"))
};
DOMAIN_XML_CLASS(EtChangePasswordReq)

#define EtCommunicationMode_FIELDS(F) F(Int, Mode, "Mode")
class EtCommunicationMode : public BaseDomain {
    DOMAIN_MEMBERS(EtCommunicationMode, BaseDomain, .element("CommunicationMode"))
};
DOMAIN_XML_CLASS(EtCommunicationMode)

#define EtModeID_FIELDS(F) F(Int, ID, "ID")
class EtModeID : public BaseDomain {
    DOMAIN_MEMBERS(EtModeID, BaseDomain, .element("ModeID"))
};
DOMAIN_XML_CLASS(EtModeID)

// A list of ints: wrapper "TypeList" with one "Type" item per value.
#define EtHoldTypeList_FIELDS(F) F(IntList, TypeList, "Type")
class EtHoldTypeList : public BaseDomain {
    DOMAIN_MEMBERS(EtHoldTypeList, BaseDomain, .element("HoldTypeList"))
};
DOMAIN_XML_CLASS(EtHoldTypeList)

// A device's heartbeat; the verify code is a text here.
#define EtHeartbeatReq_FIELDS(F)                                  \
    F(String, DeviceId, "DeviceId")                               \
    F(Int, DeviceType, "DeviceType")                              \
    F(String, CommunicationVerifyCode, "CommunicationVerifyCode") \
    F(Obj<DeviceWorkState>, DeviceWorkState, "DeviceWorkState")
class EtHeartbeatReq : public BaseDomain {
    DOMAIN_MEMBERS(EtHeartbeatReq, BaseDomain, .element("HeartbeatReq"))
};
DOMAIN_XML_CLASS(EtHeartbeatReq)

#define EtParameters_FIELDS(F)          \
    F(String, Parameters, "Parameters") \
    F(Int, ChannelId, "ChannelId")
class EtParameters : public BaseDomain {
    DOMAIN_MEMBERS(EtParameters, BaseDomain, .element("Parameters"))
};
DOMAIN_XML_CLASS(EtParameters)

#define EtParamMode_FIELDS(F) F(Int, ParamMode, "ParamMode")
class EtParamMode : public BaseDomain {
    DOMAIN_MEMBERS(EtParamMode, BaseDomain, .element("ParamMode"))
};
DOMAIN_XML_CLASS(EtParamMode)

#define EtScheme_FIELDS(F) F(Int, Scheme, "Scheme")
class EtScheme : public BaseDomain {
    DOMAIN_MEMBERS(EtScheme, BaseDomain, .element("Scheme"))
};
DOMAIN_XML_CLASS(EtScheme)

#define EtModuleInfo_FIELDS(F)          \
    F(String, ModuleName, "ModuleName") \
    F(Bool, Enable, "Enable")           \
    F(Int, ModuleID, "ModuleID")        \
    F(Int, InitID, "InitID")
class EtModuleInfo : public BaseDomain {
    DOMAIN_MEMBERS(EtModuleInfo, BaseDomain, .element("ModuleInfo"))
};
DOMAIN_XML_CLASS(EtModuleInfo)

// clang-format off
#define ET_SESSION_BODY_CLASSES(X)                                                        \
    X(EtResult) X(EtResultNumber) X(EtUserName) X(EtRegister) X(EtRegisterResp)           \
    X(EtSecurity) X(EtSessionId) X(EtState) X(EtStringList) X(EtSystemReq) X(EtSystemResp) \
    X(EtChangePasswordReq) X(EtCommunicationMode) X(EtModeID) X(EtHoldTypeList)           \
    X(EtHeartbeatReq) X(EtParameters) X(EtParamMode) X(EtScheme) X(EtModuleInfo)
// clang-format on
