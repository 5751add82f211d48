#pragma once

// The check of a fixed address before it is sent to a device: a text that no
// device could use would cut the device off the network.

#include <string>

struct FixedAddressing {
    std::string deviceIp;
    std::string subnetMask;
    std::string gateway;     // may be empty
    std::string primaryDns;  // may be empty
    std::string spareDns;    // may be empty
};

// Which field is refused first, as the key of its message in the
// configuration file's text table: "msg_InvalidDeviceIP",
// "msg_InvalidSubnetMask", "msg_InvalidGateway" or "msg_InvalidDNS"; empty
// when every field is sound. ipVersion 2 checks IPv6 literals (the mask then
// also as a prefix length 0-128), any other value IPv4 literals. A mask must
// be contiguous (ones, then zeros).
std::string refusedAddressField(const FixedAddressing& fields, int ipVersion);

// The English text of each key, used when the file has none.
std::string defaultAddressMessage(const std::string& key);
