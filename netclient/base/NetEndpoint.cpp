/*
 * Converts IPv4 addresses between host-order integers and dotted text, and joins that text with
 * the port.
 */
#include "netclient/base/NetEndpoint.h"

#include <arpa/inet.h>

#include <cstdio>

std::string Ipv4Text(uint32_t address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF),
                  int((address >> 8) & 0xFF), int(address & 0xFF));
    return text;
}

uint32_t Ipv4FromText(const char* text)
{
    in_addr parsed{};
    if (text == nullptr || *text == '\0' || inet_pton(AF_INET, text, &parsed) != 1)
        return 0;
    return ntohl(parsed.s_addr);
}

CNetEndpoint::CNetEndpoint(const char* dottedText, uint16_t port)
    : address_(Ipv4FromText(dottedText)), port_(port)
{
}

void CNetEndpoint::Assign(const CNetEndpoint& other)
{
    address_ = other.address_;
    port_ = other.port_;
}

std::string CNetEndpoint::ToString() const
{
    return GetIpString() + ":" + std::to_string(port_);
}

std::string CNetEndpoint::GetIpString() const
{
    return Ipv4Text(address_);
}
