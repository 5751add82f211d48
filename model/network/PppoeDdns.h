#pragma once

// Dial-up (PPPoE) and dynamic DNS settings: the providers a device offers,
// host records and the maker's own DDNS service. The maker's service keeps
// its names in fixed arrays: an over-long text is refused by the setter and,
// on reading, leaves the field as it was.

#include "base/DomainEngine.h"

#define PPPoEParam_FIELDS(F)                    \
    F(Bool, PPPoEEnableFlag, "PPPoEEnableFlag") \
    F(String, PPPoEUserName, "PPPoEUserName")   \
    F(String, PPPoEPassword, "PPPoEPassword")

class PPPoEParam : public BaseDomain {
    DOMAIN_MEMBERS(PPPoEParam, BaseDomain)
};
DOMAIN_XML_CLASS(PPPoEParam)

// A new object names no provider (-1); a missing attribute still reads 0.
#define DDNSParam_FIELDS(F)                            \
    F(Bool, DDNSEnableFlag, "DDNSEnableFlag")          \
    F(Int, DDNSProviderId, "DDNSProviderId", .def(-1)) \
    F(String, DDNSAccounts, "DDNSAccounts")            \
    F(String, DDNSDomainName, "DDNSDomainName")        \
    F(String, DDNSPassword, "DDNSPassword")            \
    F(String, DDNSNetworkCardName, "DDNSNetworkCardName")

class DDNSParam : public BaseDomain {
    DOMAIN_MEMBERS(DDNSParam, BaseDomain)
};
DOMAIN_XML_CLASS(DDNSParam)

// One DDNS service the device can use; every attribute is required.
#define DDNSProvider_FIELDS(F)                         \
    F(Int, ProviderId, "ProviderId", .strict())        \
    F(String, ProviderName, "ProviderName", .strict()) \
    F(String, HostName, "HostName", .strict())

class DDNSProvider : public BaseDomain {
    DOMAIN_MEMBERS(DDNSProvider, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(DDNSProvider)

#define DDNSInfo_FIELDS(F)                   \
    F(Int, DDNSProviderId, "DDNSProviderId") \
    F(String, DDNSHostName, "DDNSHostName")  \
    F(String, DDNSCommand, "DDNSCommand")

class DDNSInfo : public BaseDomain {
    DOMAIN_MEMBERS(DDNSInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DDNSInfo)

// At most 64 and 32 characters.
#define TarvekDDNSParam_FIELDS(F)                    \
    F(Bool, DDNSEnableFlag, "DDNSEnableFlag")        \
    F(CharArr<65>, DDNSDomainName, "DDNSDomainName") \
    F(CharArr<33>, NetWorkCardName, "NetWorkCardName")

class TarvekDDNSParam : public BaseDomain {
    DOMAIN_MEMBERS(TarvekDDNSParam, BaseDomain)
};
DOMAIN_XML_CLASS(TarvekDDNSParam)

// At most 64 characters.
#define TarvekDDNSAbility_FIELDS(F)                     \
    F(Bool, IsSupportTarvekDDNS, "IsSupportTarvekDDNS") \
    F(CharArr<65>, TarvekDDNSHostName, "TarvekDDNSHostName")

class TarvekDDNSAbility : public BaseDomain {
    DOMAIN_MEMBERS(TarvekDDNSAbility, BaseDomain)
};
DOMAIN_XML_CLASS(TarvekDDNSAbility)

// clang-format off
#define PPPOE_DDNS_CLASSES(X)                                                             \
    X(PPPoEParam) X(DDNSParam) X(DDNSProvider) X(DDNSInfo) X(TarvekDDNSParam) X(TarvekDDNSAbility)
// clang-format on
