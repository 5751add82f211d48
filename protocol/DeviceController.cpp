#include "protocol/DeviceController.h"

#include <memory>

#include "base/BaseDomain.h"
#include "base/ValueDomains.h"
#include "model/device/DeviceBaseInfo.h"
#include "protocol/DeviceSessionManager.h"
#include "protocol/EtDeviceBodies.h"
#include "protocol/HoldNew.h"

IDeviceController::~IDeviceController() = default;

BaseController::~BaseController() = default;

bool DeviceControllerImpl::bindSession(int handle)
{
    if (!DeviceSessionManager::instance().findSession(handle, session)) return false;
    sessionHandle = handle;
    return true;
}

int DeviceControllerImpl::getHostNetwork(int channelId, std::vector<HostNetwork>& networks)
{
    CommandBodyList body;
    ChannelId channel;
    channel.setId(channelId);
    addBodyObject(body, channel);
    NetId net;
    net.setId(-1);
    addBodyObject(body, net);
    EtAdapterType adapter;
    adapter.setType(1);
    addBodyObject(body, adapter);
    if (session.isNull()) return -4;

    CommandBodyList answer;
    int result = session->request(kReadHostNetworkCommand, body, answer);
    if (result != 0) return result;
    SafePointer<BaseDomain> found;
    if (!findBodyObject(DOMAIN_LIST_TYPE_ID, HostNetwork::TYPE_ID, answer, found)) return -501;
    networks = static_cast<const DomainVectorContainer<HostNetwork>&>(*found).elements;
    return 0;
}

int DeviceControllerImpl::setHostNetwork(int channelId, const std::vector<HostNetwork>& networks)
{
    CommandBodyList body;
    ChannelId channel;
    channel.setId(channelId);
    addBodyObject(body, channel);
    EtAdapterType adapter;
    adapter.setType(1);
    addBodyObject(body, adapter);
    body.push_back(holdNew<BaseDomain>(std::make_unique<DomainVectorContainer<HostNetwork> >(networks)));
    if (session.isNull()) return -4;

    CommandBodyList answer;
    return session->request(kWriteHostNetworkCommand, body, answer);
}

SDK_DeviceController::SDK_DeviceController() : impl(new DeviceControllerImpl) {}

SDK_DeviceController::~SDK_DeviceController()
{
    delete impl;
}

bool SDK_DeviceController::bindSession(int handle)
{
    return impl != nullptr && impl->bindSession(handle);
}

int SDK_DeviceController::getHostNetwork(std::vector<HostNetwork>& networks)
{
    if (impl == nullptr) return -4;
    return impl->getHostNetwork(channelId, networks);
}

int SDK_DeviceController::setHostNetwork(const std::vector<HostNetwork>& networks)
{
    if (impl == nullptr) return -4;
    return impl->setHostNetwork(channelId, networks);
}
