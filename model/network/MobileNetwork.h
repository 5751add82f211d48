#pragma once

// The device's mobile (3G) link: ability, addressing, live state and the
// policy that brings the link up and down. A missing nested policy or
// schedule element keeps the nested object; a missing attribute resets its
// field.

#include "base/DomainEngine.h"
#include "model/device/Schedule.h"

#define I3GAbilityParam_FIELDS(F)       \
    F(Bool, SupportFlag, "SupportFlag") \
    F(String, GDeviceName, "GDeviceName")

class I3GAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GAbilityParam)

// The addresses of the mobile link, as the device gives them.
#define I3GNetworkParam_FIELDS(F)       \
    F(String, IP, "IP")                 \
    F(String, SubnetMask, "SubnetMask") \
    F(String, Gateway, "Gateway")       \
    F(String, PrimaryDNS, "PrimaryDNS") \
    F(String, SpareDNS, "SpareDNS")

class I3GNetworkParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GNetworkParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GNetworkParam)

#define I3GStateParam_FIELDS(F)            \
    F(Int, ConnectState, "ConnectState")   \
    F(String, Operator, "Operator")        \
    F(String, NetType, "NetType")          \
    F(Int, SignalQuality, "SignalQuality") \
    F(Int, SIMState, "SIMState")

class I3GStateParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GStateParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GStateParam)

// The text messages that connect and disconnect the link.
#define I3GMessageConnectPolicyParam_FIELDS(F)                      \
    F(Bool, EnableFlag, "EnableFlag")                               \
    F(String, ConnectMessagePhoneNO, "ConnectMessagePhoneNO")       \
    F(String, ConnectMessageContent, "ConnectMessageContent")       \
    F(String, DisconnectMessagePhoneNO, "DisconnectMessagePhoneNO") \
    F(String, DisconnectMessageContent, "DisconnectMessageContent")

class I3GMessageConnectPolicyParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GMessageConnectPolicyParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GMessageConnectPolicyParam)

// The schedule that brings the link up.
#define I3GTimeConnectPolicyParam_FIELDS(F) \
    F(Bool, EnableFlag, "EnableFlag")       \
    F(Int, OnlineMode, "OnlineMode")        \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam")

class I3GTimeConnectPolicyParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GTimeConnectPolicyParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GTimeConnectPolicyParam)

#define I3GPolicyParam_FIELDS(F)                                                                       \
    F(Bool, EnableFlag, "EnableFlag")                                                                  \
    F(Obj<I3GMessageConnectPolicyParam>, I3GMessageConnectPolicyParam, "I3GMessageConnectPolicyParam") \
    F(Obj<I3GTimeConnectPolicyParam>, I3GTimeConnectPolicyParam, "I3GTimeConnectPolicyParam")

class I3GPolicyParam : public BaseDomain {
    DOMAIN_MEMBERS(I3GPolicyParam, BaseDomain)
};
DOMAIN_XML_CLASS(I3GPolicyParam)

// clang-format off
#define MOBILE_NETWORK_CLASSES(X)                                                         \
    X(I3GAbilityParam) X(I3GNetworkParam) X(I3GStateParam) X(I3GMessageConnectPolicyParam) \
    X(I3GTimeConnectPolicyParam) X(I3GPolicyParam)
// clang-format on
