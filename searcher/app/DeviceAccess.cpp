/*
 * Forwards the dialog's device requests to the SDK's free functions, its controller and its two
 * multicast modifiers. Construction registers the message domains and the TCP and UDP transfers,
 * which later sessions depend on. A session caller logs in, binds the returned handle, and only
 * then reads or writes host networks through the controller kept here. The multicast and network
 * card calls need neither a login nor a bound controller.
 */
#include "searcher/app/DeviceAccess.h"

#include "base/NetworkCards.h"
#include "protocol/DeviceController.h"
#include "protocol/Login.h"
#include "protocol/TransferFactoryMap.h"
#include "registration/AllDomains.h"
#include "searcher/DeviceMulticastModifier.h"
#include "searcher/older/CMSOldDeviceModifyer.h"

namespace {

class SdkDeviceAccess : public IDeviceAccess {
public:
    // Sessions read their answers through the registry and connect through
    // the registered transfer factories: both are set up before the first use.
    SdkDeviceAccess()
    {
        registerAllDomains();
        registerTCPTransferFactory();
        registerUDPTransferFactory();
    }
    int loginDevice(const DeviceInfoEx& info, int timeoutMs, int* handle) override
    {
        // The leading :: is needed: without it the name would resolve to this member, which would
        // call itself without end.
        return ::loginDevice(info, timeoutMs, handle);
    }
    int logoutDevice(int handle) override { return ::logoutDevice(handle); }
    bool bindSession(int handle) override
    {
        // Each bind replaces the previous controller, so later requests go to the newest session.
        // The controller stays in place even when its bind fails, so callers must check the
        // result.
        controller = std::make_unique<SDK_DeviceController>();
        return controller->bindSession(handle);
    }
    int getHostNetwork(std::vector<HostNetwork>& networks) override
    {
        // Before the first bindSession there is no controller, and the request ends with -4.
        return controller ? controller->getHostNetwork(networks) : -4;
    }
    int setHostNetwork(const std::vector<HostNetwork>& networks) override
    {
        return controller ? controller->setHostNetwork(networks) : -4;
    }
    int multicastSetHostNetwork(const InetAddr& local, const HostNetwork& network, const User& user,
                                const DeviceId& deviceId, const std::string& cardName) override
    {
        DeviceMulticastModifier modifier;
        return modifier.setHostNetwork(local, network, user, deviceId, cardName);
    }
    int oldMulticastSetHostNetwork(InetAddr& local, DeviceNetwork& network,
                                   const std::string& cardName) override
    {
        CMSOldDeviceModifyer modifier;
        return modifier.setHostNetwork(local, network, cardName.c_str());
    }
    void getNetworkCardNameList(std::vector<std::string>& names) override { ::getNetworkCardNameList(names); }
    void getNetworkCardIPList(const std::string& cardName, std::vector<std::string>& ips) override
    {
        ::getNetworkCardIPList(cardName, ips);
    }

private:
    std::unique_ptr<SDK_DeviceController> controller;
};

}  // namespace

std::unique_ptr<IDeviceAccess> makeSdkDeviceAccess()
{
    return std::make_unique<SdkDeviceAccess>();
}
