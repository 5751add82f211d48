#pragma once

#include "base/Export.h"

// The network settings of one device as the older multicast protocol carries
// them and as the older network modifier sends them. A plain value without a
// lock. Every text field is zero-terminated within its array: the setters
// refuse a null text or one that does not fit (device ID at most 32
// characters, the address texts at most 48) and leave the field unchanged.
class LANSCOUT_EXPORT DeviceNetwork {
public:
    static constexpr int kDeviceIdSize = 33;
    static constexpr int kAddressSize = 49;

    DeviceNetwork();
    DeviceNetwork(const DeviceNetwork& other);
    ~DeviceNetwork();
    DeviceNetwork& operator=(const DeviceNetwork& other);
    // Device IDs compare byte for byte over all 32 bytes (also after the
    // terminator), address texts without regard to letter case, the rest by
    // value.
    bool operator==(const DeviceNetwork& other) const;

    // All texts zero, numbers 0, flags false; IP protocol version 1 and
    // adapter type 1.
    void reset();

    bool setDeviceId(const char* id);
    const char* getDeviceId() const;
    void setNetId(int id);
    int getNetId() const;
    void setAutoGetIpFlag(bool on);
    bool getAutoGetIpFlag() const;
    bool setLocalIp(const char* ip);
    const char* getLocalIp() const;
    bool setLocalSubnetMask(const char* mask);
    const char* getLocalSubnetMask() const;
    bool setGateway(const char* gateway);
    const char* getGateway() const;
    void setAutoGetDNSFlag(bool on);
    bool getAutoGetDNSFlag() const;
    bool setPrimaryDNSIp(const char* ip);
    const char* getPrimaryDNSIp() const;
    bool setSpareDNSIp(const char* ip);
    const char* getSpareDNSIp() const;
    void setControlPort(unsigned short port);
    unsigned short getControlPort() const;
    void setRegisterPort(unsigned short port);
    unsigned short getRegisterPort() const;
    void setHttpPort(unsigned short port);
    unsigned short getHttpPort() const;
    // 1 IPv4, 2 IPv6.
    void setIPProtoVer(int version);
    int getIPProtoVer() const;
    void setAdapterType(int type);
    int getAdapterType() const;

private:
    char deviceId[kDeviceIdSize];
    int netId;
    bool autoGetIp;
    char localIp[kAddressSize];
    char localSubnetMask[kAddressSize];
    char gateway[kAddressSize];
    bool autoGetDNS;
    char primaryDNSIp[kAddressSize];
    char spareDNSIp[kAddressSize];
    unsigned short controlPort;
    unsigned short registerPort;
    unsigned short httpPort;
    int IPProtoVer;
    int adapterType;
};
