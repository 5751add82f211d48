#pragma once

// What the main dialog asks of the devices and of the machine: sessions and
// their host network requests, the multicast modifiers of both protocol
// generations, and the local Ethernet cards. The program uses the SDK's
// implementation; tests hand in their own.

#include <memory>
#include <string>
#include <vector>

#include "base/InetAddr.h"
#include "model/device/DeviceIdentity.h"
#include "model/network/HostNetwork.h"
#include "searcher/older/DeviceNetwork.h"

// The device's answer to a login with a wrong user name or password.
constexpr int kWrongAccountCode = -502;

class IDeviceAccess {
public:
    virtual ~IDeviceAccess() {}
    // loginDevice and logoutDevice of the session layer.
    virtual int loginDevice(const DeviceInfoEx& info, int timeoutMs, int* handle) = 0;
    virtual int logoutDevice(int handle) = 0;
    // Binds a fresh device controller to the session of handle; false when
    // the handle is not registered.
    virtual bool bindSession(int handle) = 0;
    // The bound controller's host network requests.
    virtual int getHostNetwork(std::vector<HostNetwork>& networks) = 0;
    virtual int setHostNetwork(const std::vector<HostNetwork>& networks) = 0;
    // The SDK multicast configuration command on one card.
    virtual int multicastSetHostNetwork(const InetAddr& local, const HostNetwork& network, const User& user,
                                        const DeviceId& deviceId, const std::string& cardName) = 0;
    // The older configuration command on one card.
    virtual int oldMulticastSetHostNetwork(InetAddr& local, DeviceNetwork& network,
                                           const std::string& cardName) = 0;
    // Names of the Ethernet cards; IPv4 addresses of one of them.
    virtual void getNetworkCardNameList(std::vector<std::string>& names) = 0;
    virtual void getNetworkCardIPList(const std::string& cardName, std::vector<std::string>& ips) = 0;
};

// The SDK's sessions, controller, modifiers and the kernel's card list.
std::unique_ptr<IDeviceAccess> makeSdkDeviceAccess();
