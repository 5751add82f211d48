#pragma once

// Registration with a server, the device's own server settings and its
// access to two outside platforms. Only the ports of the registration and
// the server settings are unsigned 16-bit; the platforms' ports are full ints.

#include "base/DomainEngine.h"
#include "model/network/DevicePortsAccess.h"

// Registration with a server.
#define RegisterParam_FIELDS(F)                       \
    F(Bool, RegisterEnableFlag, "RegisterEnableFlag") \
    F(String, RegisterServerIP, "RegisterServerIP")   \
    F(U16, RegisterServerPort, "RegisterServerPort")  \
    F(Int, IPProtoVer, "IPProtoVer")

class RegisterParam : public BaseDomain {
    DOMAIN_MEMBERS(RegisterParam, BaseDomain)
};
DOMAIN_XML_CLASS(RegisterParam)

// The device's server settings with its whole port set. A missing
// "DevicePort" child keeps the port set; a missing attribute resets its field.
#define ServerParameter_FIELDS(F)                      \
    F(String, DeviceId, "DeviceId")                    \
    F(String, DeviceName, "DeviceName")                \
    F(Int, Version, "Version")                         \
    F(U16, ClientBroadcastPort, "ClientBroadcastPort") \
    F(U16, WebServicePort, "WebServicePort")           \
    F(U16, AlarmCenterPort, "AlarmCenterPort")         \
    F(Int, WorkingModeID, "WorkingModeID")             \
    F(Int, LanguageID, "LanguageID")                   \
    F(Bool, NTPStartFlag, "NTPStartFlag")              \
    F(Obj<DevicePort>, DevicePort, "DevicePort")

class ServerParameter : public BaseDomain {
    DOMAIN_MEMBERS(ServerParameter, BaseDomain)
};
DOMAIN_XML_CLASS(ServerParameter)

// Access to an Alcatel SIP platform.
#define AlcatelSIPParam_FIELDS(F)               \
    F(String, ServIpAddress, "ServIpAddress")   \
    F(Int, ServPort, "ServPort")                \
    F(String, ServDomainName, "ServDomainName") \
    F(String, PuID, "PuID")                     \
    F(String, PuPW, "PuPW")

class AlcatelSIPParam : public BaseDomain {
    DOMAIN_MEMBERS(AlcatelSIPParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlcatelSIPParam)

// Access to a Viss3X platform.
#define Viss3XParam_FIELDS(F)                \
    F(String, HttpServerIP, "HttpServerIP")  \
    F(Int, HttpServerPort, "HttpServerPort") \
    F(String, PuID, "PuID")                  \
    F(String, PuPW, "PuPW")

class Viss3XParam : public BaseDomain {
    DOMAIN_MEMBERS(Viss3XParam, BaseDomain)
};
DOMAIN_XML_CLASS(Viss3XParam)

// clang-format off
#define PLATFORM_SERVER_CLASSES(X) X(RegisterParam) X(ServerParameter) X(AlcatelSIPParam) X(Viss3XParam)
// clang-format on
