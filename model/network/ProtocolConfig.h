#pragma once

// The device's protocol settings: the protocols it offers with their
// versions, the protocol chosen, a protocol's verification settings and one
// protocol's identity.

#include "base/DomainEngine.h"

// One version of a protocol.
#define ProtocolInfo_FIELDS(F)                      \
    F(String, ProtocolFileName, "ProtocolFileName") \
    F(String, ProtocolVersion, "ProtocolVersion")

class ProtocolInfo : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolInfo, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolInfo)

// One protocol the device offers.
#define ProtocolType_FIELDS(F)                  \
    F(Bool, EnableFlag, "EnableFlag")           \
    F(String, Protocol, "Protocol")             \
    F(String, ProtocolName, "ProtocolName")     \
    F(String, DefaultVersion, "DefaultVersion") \
    F(List<ProtocolInfo>, ProtocolInfoList, "ProtocolInfoList")

class ProtocolType : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolType, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolType)

#define ProtocolConfigAbility_FIELDS(F) F(List<ProtocolType>, ProtocolTypeList, "ProtocolTypeList")

class ProtocolConfigAbility : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolConfigAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolConfigAbility)

#define ProtocolConfigParamItem_FIELDS(F)   \
    F(Bool, EnableFlag, "EnableFlag")       \
    F(String, Protocol, "Protocol")         \
    F(String, ProtocolName, "ProtocolName") \
    F(String, ProtocolVersion, "ProtocolVersion")

class ProtocolConfigParamItem : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolConfigParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolConfigParamItem)

// The protocol chosen. Its item's child element bears the parent's own name,
// so a "ProtocolConfigParam" element holds one "ProtocolConfigParam" child.
#define ProtocolConfigParam_FIELDS(F) F(Obj<ProtocolConfigParamItem>, ParamItem, "ProtocolConfigParam")

class ProtocolConfigParam : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolConfigParam, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolConfigParam)

#define ProtocolSecurityParam_FIELDS(F)                          \
    F(Int, SecurityVerificationType, "SecurityVerificationType") \
    F(Bool, UserVerificationFlag, "UserVerificationFlag")

class ProtocolSecurityParam : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolSecurityParam, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolSecurityParam)

// One protocol's identity; its id is text.
#define ProtocolTypeInfo_FIELDS(F)          \
    F(String, ProtocolName, "ProtocolName") \
    F(String, ProtocolId, "ProtocolId")     \
    F(Int, ConfigType, "ConfigType")        \
    F(Bool, Enable, "Enable")

class ProtocolTypeInfo : public BaseDomain {
    DOMAIN_MEMBERS(ProtocolTypeInfo, BaseDomain)
};
DOMAIN_XML_CLASS(ProtocolTypeInfo)

// clang-format off
#define PROTOCOL_CONFIG_CLASSES(X)                                                        \
    X(ProtocolInfo) X(ProtocolType) X(ProtocolConfigAbility) X(ProtocolConfigParamItem)   \
    X(ProtocolConfigParam) X(ProtocolSecurityParam) X(ProtocolTypeInfo)
// clang-format on
