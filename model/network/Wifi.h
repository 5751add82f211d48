#pragma once

// A device's Wi-Fi interface: client setup, addressing, a scanned access
// point, the link state and what the hardware offers. Codes and texts are
// carried as the device gives them.

#include "base/DomainEngine.h"

// One signal quality level; it exists only inside the Wi-Fi ability and is
// known to no registry table.
#define SignalQuality_FIELDS(F)  \
    F(Int, Id, "Id")             \
    F(Int, Minlevel, "Minlevel") \
    F(Int, Maxlevel, "Maxlevel")

class SignalQuality : public BaseDomain {
    DOMAIN_MEMBERS(SignalQuality, BaseDomain)
};
DOMAIN_XML_CLASS(SignalQuality)

// What the device's Wi-Fi hardware offers.
#define WifiAbilityParam_FIELDS(F)                                         \
    F(Bool, SupportFlag, "SupportFlag")                                    \
    F(String, WifiDeviceName, "WifiDeviceName")                            \
    F(Int, WifiVersion, "WifiVersion")                                     \
    F(List<SignalQuality>, WifiSignalQualityList, "WifiSignalQualityList") \
    F(Int, Group, "Group")                                                 \
    F(Int, BitPosition, "BitPosition")                                     \
    F(Int, WorkValue, "WorkValue")

class WifiAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(WifiAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(WifiAbilityParam)

// The Wi-Fi client setup.
#define WifiParam_FIELDS(F)                       \
    F(Bool, EnableFlag, "EnableFlag")             \
    F(String, SSID, "SSID")                       \
    F(String, Password, "Password")               \
    F(Bool, UseDynamicIPFlag, "UseDynamicIPFlag") \
    F(String, StaticIP, "StaticIP")               \
    F(String, SubnetMask, "SubnetMask")           \
    F(String, Gateway, "Gateway")                 \
    F(String, DNS, "DNS")

class WifiParam : public BaseDomain {
    DOMAIN_MEMBERS(WifiParam, BaseDomain)
};
DOMAIN_XML_CLASS(WifiParam)

// The addressing of the Wi-Fi interface.
#define WifiNetworkParam_FIELDS(F)      \
    F(String, IP, "IP")                 \
    F(String, SubnetMask, "SubnetMask") \
    F(String, Gateway, "Gateway")       \
    F(String, PrimaryDNS, "PrimaryDNS") \
    F(String, SpareDNS, "SpareDNS")

class WifiNetworkParam : public BaseDomain {
    DOMAIN_MEMBERS(WifiNetworkParam, BaseDomain)
};
DOMAIN_XML_CLASS(WifiNetworkParam)

// One access point as a scan reports it.
#define WifiHotspotParam_FIELDS(F)              \
    F(String, SSID, "SSID")                     \
    F(String, EncryptionType, "EncryptionType") \
    F(Int, SignalQuality, "SignalQuality")

class WifiHotspotParam : public BaseDomain {
    DOMAIN_MEMBERS(WifiHotspotParam, BaseDomain)
};
DOMAIN_XML_CLASS(WifiHotspotParam)

// The connection state and signal quality of the Wi-Fi link.
#define WifiStateParam_FIELDS(F)         \
    F(Int, ConnectState, "ConnectState") \
    F(Int, SignalQuality, "SignalQuality")

class WifiStateParam : public BaseDomain {
    DOMAIN_MEMBERS(WifiStateParam, BaseDomain)
};
DOMAIN_XML_CLASS(WifiStateParam)

// clang-format off
#define WIFI_CLASSES(X) \
    X(WifiAbilityParam) X(WifiParam) X(WifiNetworkParam) X(WifiHotspotParam) X(WifiStateParam)
// clang-format on
// clang-format off
#define WIFI_UNREGISTERED_CLASSES(X) X(SignalQuality)
// clang-format on
