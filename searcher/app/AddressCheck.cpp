/*
 * Checks the texts of a fixed address setup and names the first bad one by its message key, which
 * can then be turned into an English sentence. Addresses are judged by inet_pton, and masks by
 * their bits as well. Each field is looked at by itself; the gateway, for example, is not compared
 * with the device's subnet.
 */
#include "searcher/app/AddressCheck.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>

namespace {

// length says how many of the 16 bytes count, 4 or 16, and is set even when parsing fails; the
// bytes have meaning only after true.
bool parseAddress(const std::string& text, int ipVersion, unsigned char (&bytes)[16], size_t& length)
{
    if (ipVersion == 2) {
        length = 16;
        return inet_pton(AF_INET6, text.c_str(), bytes) == 1;
    }
    length = 4;
    return inet_pton(AF_INET, text.c_str(), bytes) == 1;
}

bool isAddress(const std::string& text, int ipVersion)
{
    unsigned char bytes[16];
    size_t length = 0;
    return parseAddress(text, ipVersion, bytes, length);
}

// Ones from the top, then zeros only.
bool isContiguous(const unsigned char* bytes, size_t length)
{
    bool zeroSeen = false;
    for (size_t i = 0; i < length; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            bool one = (bytes[i] >> bit) & 1;
            if (one && zeroSeen)
                return false;
            zeroSeen = zeroSeen || !one;
        }
    return true;
}

bool isPrefixLength(const std::string& text, int maxBits)
{
    // Three digits at most keep atoi within 999, and without a sign the value cannot be negative.
    // "064" passes as 64, while "129" exceeds a limit of 128.
    if (text.empty() || text.size() > 3)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return std::atoi(text.c_str()) <= maxBits;
}

bool isMask(const std::string& text, int ipVersion)
{
    // Tried first because a bare "64" is no IPv6 literal. For IPv4 a prefix length such as "24" is
    // refused.
    if (ipVersion == 2 && isPrefixLength(text, 128))
        return true;
    unsigned char bytes[16];
    size_t length = 0;
    return parseAddress(text, ipVersion, bytes, length) && isContiguous(bytes, length);
}

bool isOptionalAddress(const std::string& text, int ipVersion)
{
    return text.empty() || isAddress(text, ipVersion);
}

}  // namespace

std::string refusedAddressField(const FixedAddressing& fields, int ipVersion)
{
    if (!isAddress(fields.deviceIp, ipVersion))
        return "msg_InvalidDeviceIP";
    if (!isMask(fields.subnetMask, ipVersion))
        return "msg_InvalidSubnetMask";
    if (!isOptionalAddress(fields.gateway, ipVersion))
        return "msg_InvalidGateway";
    if (!isOptionalAddress(fields.primaryDns, ipVersion) || !isOptionalAddress(fields.spareDns, ipVersion))
        return "msg_InvalidDNS";
    return std::string();
}

std::string defaultAddressMessage(const std::string& key)
{
    if (key == "msg_InvalidDeviceIP")
        return "The device IP is not a valid address.";
    if (key == "msg_InvalidSubnetMask")
        return "The subnet mask is not a valid mask (ones followed by zeros).";
    if (key == "msg_InvalidGateway")
        return "The default gateway is not a valid address.";
    if (key == "msg_InvalidDNS")
        return "A DNS server is not a valid address.";
    // An unknown key comes back unchanged, so the caller still has something to show.
    return key;
}
