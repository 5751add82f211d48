#pragma once

// Access security: the account and password policy, web access and
// communication encryption, an address filter and the network privilege
// lists. The network privilege classes are read strictly: the first missing
// attribute is reported and fails the read, and both address lists are
// required and replaced only whole.

#include "base/DomainEngine.h"

// A new policy has password level 1; a missing attribute still reads 0.
#define SecurityParam_FIELDS(F)                                   \
    F(Int, LoginMode, "LoginMode")                                \
    F(Int, WebMode, "WebMode")                                    \
    F(Bool, CommunicationEncryptFlag, "CommunicationEncryptFlag") \
    F(Int, AccountsLockTime, "AccountsLockTime")                  \
    F(Int, AccountsUnlockTime, "AccountsUnlockTime")              \
    F(Int, MaxSeriesLoginErrorCount, "MaxSeriesLoginErrorCount")  \
    F(Bool, AccountsLockEnableFlag, "AccountsLockEnableFlag")     \
    F(Int, PasswordVerifyMode, "PasswordVerifyMode")              \
    F(Int, PasswordLeastLength, "PasswordLeastLength")            \
    F(Int, PasswordLevel, "PasswordLevel", .def(1))

class SecurityParam : public BaseDomain {
    DOMAIN_MEMBERS(SecurityParam, BaseDomain)
};
DOMAIN_XML_CLASS(SecurityParam)

#define CommunicationSecurityParam_FIELDS(F) \
    F(Int, WebMode, "WebMode")               \
    F(Bool, CommunicationEncryptFlag, "CommunicationEncryptFlag")

class CommunicationSecurityParam : public BaseDomain {
    DOMAIN_MEMBERS(CommunicationSecurityParam, BaseDomain)
};
DOMAIN_XML_CLASS(CommunicationSecurityParam)

// A missing "CommunicationSecurityParam" child keeps the settings.
#define DeviceSecurityParam_FIELDS(F) \
    F(Obj<CommunicationSecurityParam>, CommunicationSecurityParam, "CommunicationSecurityParam")

class DeviceSecurityParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceSecurityParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceSecurityParam)

// One segment of addresses; its version is spelled "IPProVer" here.
#define IPAddrSegment_FIELDS(F)   \
    F(Int, IPProVer, "IPProVer")  \
    F(String, BeginIP, "BeginIP") \
    F(String, EndIP, "EndIP")

class IPAddrSegment : public BaseDomain {
    DOMAIN_MEMBERS(IPAddrSegment, BaseDomain)
};
DOMAIN_XML_CLASS(IPAddrSegment)

#define IPFilterParam_FIELDS(F)       \
    F(Bool, EnableFlag, "EnableFlag") \
    F(Int, FilterType, "FilterType")  \
    F(List<IPAddrSegment>, IPAddrList, "IPAddrList")

class IPFilterParam : public BaseDomain {
    DOMAIN_MEMBERS(IPFilterParam, BaseDomain)
};
DOMAIN_XML_CLASS(IPFilterParam)

// One described address range; it exists only inside the privilege lists
// and is known to no registry table.
#define IpRangeInfo_FIELDS(F)                        \
    F(String, BeginIpAddr, "BeginIpAddr", .strict()) \
    F(String, EndIpAddr, "EndIpAddr", .strict())     \
    F(String, IpDescribeInfo, "IpDescribeInfo", .strict())

class IpRangeInfo : public BaseDomain {
    DOMAIN_MEMBERS(IpRangeInfo, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(IpRangeInfo)

// The black list is written and read before the white list; a list element
// is appended only when its list was written whole.
#define NetworkPrivilegeInfo_FIELDS(F)                                                   \
    F(Bool, EnableFlag, "EnableFlag", .strict())                                         \
    F(Int, WorkMode, "WorkMode", .strict())                                              \
    F(List<IpRangeInfo>, IPBlackList, "IPBlackList", .listRead(dom::ListRead::Required)) \
    F(List<IpRangeInfo>, IPWhiteList, "IPWhiteList", .listRead(dom::ListRead::Required))

class NetworkPrivilegeInfo : public BaseDomain {
    DOMAIN_MEMBERS(NetworkPrivilegeInfo, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(NetworkPrivilegeInfo)

#define NetworkPrivilegeAbility_FIELDS(F) F(Bool, SupportFlag, "SupportFlag", .strict())

class NetworkPrivilegeAbility : public BaseDomain {
    DOMAIN_MEMBERS(NetworkPrivilegeAbility, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(NetworkPrivilegeAbility)

// clang-format off
#define SECURITY_FILTER_CLASSES(X)                                                        \
    X(SecurityParam) X(CommunicationSecurityParam) X(DeviceSecurityParam) X(IPAddrSegment) \
    X(IPFilterParam) X(NetworkPrivilegeInfo) X(NetworkPrivilegeAbility)
// clang-format on
// clang-format off
#define SECURITY_FILTER_UNREGISTERED_CLASSES(X) X(IpRangeInfo)
// clang-format on
