/*
 * Holds one device's network settings, with the texts in fixed character arrays inside the object.
 * Text setters go through one bounded copy that either stores the whole text or changes nothing,
 * so a getter's result is terminated from construction on. Numbers and flags are stored as given,
 * and no setter touches another setting.
 */
#include "searcher/older/DeviceNetwork.h"

#include <strings.h>

#include <cstring>

namespace {

// Copies text and its terminator to the start of field when it fits; the
// bytes after the terminator keep their values.
bool copyText(char* field, size_t size, const char* text)
{
    if (text == nullptr)
        return false;
    size_t length = std::strlen(text);
    // The terminator needs a byte too: 15 characters fit a field of 16 bytes, 16 characters are
    // refused rather than cut.
    if (length + 1 > size)
        return false;
    std::memcpy(field, text, length + 1);
    return true;
}

bool sameTextAnyCase(const char* a, const char* b)
{
    // Ignores case, so "FE80::1" equals "fe80::1", but compares spelling, not addresses: "::1"
    // differs from "0:0:0:0:0:0:0:1". It stops at the terminator, so leftover bytes don't count.
    return strcasecmp(a, b) == 0;
}

}  // namespace

DeviceNetwork::DeviceNetwork()
{
    reset();
}

// Every byte is copied, also those after a text's terminator, which the
// device ID comparison looks at.
DeviceNetwork::DeviceNetwork(const DeviceNetwork& other) = default;

DeviceNetwork::~DeviceNetwork() = default;

DeviceNetwork& DeviceNetwork::operator=(const DeviceNetwork& other) = default;

bool DeviceNetwork::operator==(const DeviceNetwork& other) const
{
    // The ID is compared byte by byte, with case and past its terminator. Storing "ab" over "wxyz"
    // leaves the "z" behind, so the object differs from a fresh one given "ab".
    return std::memcmp(deviceId, other.deviceId, kDeviceIdSize - 1) == 0 && netId == other.netId &&
           autoGetIp == other.autoGetIp && sameTextAnyCase(localIp, other.localIp) &&
           sameTextAnyCase(localSubnetMask, other.localSubnetMask) &&
           sameTextAnyCase(gateway, other.gateway) && autoGetDNS == other.autoGetDNS &&
           sameTextAnyCase(primaryDNSIp, other.primaryDNSIp) &&
           sameTextAnyCase(spareDNSIp, other.spareDNSIp) && controlPort == other.controlPort &&
           registerPort == other.registerPort && httpPort == other.httpPort &&
           IPProtoVer == other.IPProtoVer && adapterType == other.adapterType;
}

void DeviceNetwork::reset()
{
    // Clears the whole array, not just its first byte, so that no remains of an earlier ID enter
    // the comparison.
    std::memset(deviceId, 0, sizeof deviceId);
    netId = 0;
    autoGetIp = false;
    std::memset(localIp, 0, sizeof localIp);
    std::memset(localSubnetMask, 0, sizeof localSubnetMask);
    std::memset(gateway, 0, sizeof gateway);
    autoGetDNS = false;
    std::memset(primaryDNSIp, 0, sizeof primaryDNSIp);
    std::memset(spareDNSIp, 0, sizeof spareDNSIp);
    controlPort = 0;
    registerPort = 0;
    httpPort = 0;
    // Version 1 is IPv4, so a reset object describes an IPv4 setup.
    IPProtoVer = 1;
    adapterType = 1;
}

bool DeviceNetwork::setDeviceId(const char* id)
{
    // False means null or too long, and the previous ID is then still in place.
    return copyText(deviceId, sizeof deviceId, id);
}
const char* DeviceNetwork::getDeviceId() const
{
    // Points into this object: the text changes with the next set or reset and ends with the
    // object.
    return deviceId;
}
void DeviceNetwork::setNetId(int id)
{
    netId = id;
}
int DeviceNetwork::getNetId() const
{
    return netId;
}
void DeviceNetwork::setAutoGetIpFlag(bool on)
{
    // Leaves the stored addresses alone; they still count in the comparison when the flag is on.
    autoGetIp = on;
}
bool DeviceNetwork::getAutoGetIpFlag() const
{
    return autoGetIp;
}
bool DeviceNetwork::setLocalIp(const char* ip)
{
    // Only null and length are checked, not whether the text is an address.
    return copyText(localIp, sizeof localIp, ip);
}
const char* DeviceNetwork::getLocalIp() const
{
    return localIp;
}
bool DeviceNetwork::setLocalSubnetMask(const char* mask)
{
    return copyText(localSubnetMask, sizeof localSubnetMask, mask);
}
const char* DeviceNetwork::getLocalSubnetMask() const
{
    return localSubnetMask;
}
bool DeviceNetwork::setGateway(const char* text)
{
    return copyText(gateway, sizeof gateway, text);
}
const char* DeviceNetwork::getGateway() const
{
    return gateway;
}
void DeviceNetwork::setAutoGetDNSFlag(bool on)
{
    autoGetDNS = on;
}
bool DeviceNetwork::getAutoGetDNSFlag() const
{
    return autoGetDNS;
}
bool DeviceNetwork::setPrimaryDNSIp(const char* ip)
{
    return copyText(primaryDNSIp, sizeof primaryDNSIp, ip);
}
const char* DeviceNetwork::getPrimaryDNSIp() const
{
    return primaryDNSIp;
}
bool DeviceNetwork::setSpareDNSIp(const char* ip)
{
    return copyText(spareDNSIp, sizeof spareDNSIp, ip);
}
const char* DeviceNetwork::getSpareDNSIp() const
{
    return spareDNSIp;
}
void DeviceNetwork::setControlPort(unsigned short port)
{
    controlPort = port;
}
unsigned short DeviceNetwork::getControlPort() const
{
    return controlPort;
}
void DeviceNetwork::setRegisterPort(unsigned short port)
{
    registerPort = port;
}
unsigned short DeviceNetwork::getRegisterPort() const
{
    return registerPort;
}
void DeviceNetwork::setHttpPort(unsigned short port)
{
    httpPort = port;
}
unsigned short DeviceNetwork::getHttpPort() const
{
    return httpPort;
}
void DeviceNetwork::setIPProtoVer(int version)
{
    // Does not convert or clear the address texts already stored.
    IPProtoVer = version;
}
int DeviceNetwork::getIPProtoVer() const
{
    return IPProtoVer;
}
void DeviceNetwork::setAdapterType(int type)
{
    adapterType = type;
}
int DeviceNetwork::getAdapterType() const
{
    return adapterType;
}
