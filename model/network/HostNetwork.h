#pragma once

// The setup of one network adapter of a device. Read leniently and silently.

#include "base/DomainEngine.h"

// The address settings of an adapter, shared with the command body
// EtHostNetwork, which lacks only "WorkingType".
#define HOST_NETWORK_ADDRESS_FIELDS(F)            \
    F(Bool, DHCP, "DHCP")                         \
    F(String, LocalIp, "LocalIp")                 \
    F(String, LocalSubnetMask, "LocalSubnetMask") \
    F(String, Gateway, "Gateway")                 \
    F(String, PrimaryDNSIp, "PrimaryDNSIp")       \
    F(String, SpareDNSIp, "SpareDNSIp")           \
    F(Int, IPProtoVer, "IPProtoVer")
#define HostNetwork_FIELDS(F)          \
    F(Int, NetId, "NetId")             \
    F(Int, WorkingType, "WorkingType") \
    HOST_NETWORK_ADDRESS_FIELDS(F)
class HostNetwork : public BaseDomain {
    DOMAIN_MEMBERS(HostNetwork, BaseDomain)
};
DOMAIN_XML_CLASS(HostNetwork)

// clang-format off
#define HOST_NETWORK_CLASSES(X) X(HostNetwork)
// clang-format on
