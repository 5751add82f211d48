#pragma once

#include <string>

#include "base/DomainEngine.h"

// A network address: IP text (IPv4 or IPv6 notation), port and IP version
// (1 IPv4, 2 IPv6, 0 not set). XML: attributes "IP", "PORT", "IPProtoVer";
// the port reads as an int cut to its low 16 bits (70000 gives 4464).
#define InetAddr_FIELDS(F) \
    F(String, IP, "IP")    \
    F(U16, PORT, "PORT")   \
    F(Int, IPProtoVer, "IPProtoVer")

class InetAddr : public BaseDomain {
    DOMAIN_MEMBERS(InetAddr, BaseDomain)
    // Equal type ids, IP texts byte for byte, ports and versions.
    DOMAIN_EQUALITY(InetAddr)
};
DOMAIN_XML_CLASS(InetAddr)
