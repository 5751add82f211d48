/*
 * Reads and writes a device's network adapter list over a session looked up by handle.
 * SDK_DeviceController forwards each call to DeviceControllerImpl and adds the fixed channel id.
 * bindSession has to succeed first, since both requests return -4 without a session.
 */
#include "protocol/DeviceController.h"

#include <memory>

#include "base/BaseDomain.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "base/ValueClasses.h"
#include "model/device/DeviceBaseInfo.h"
#include "protocol/DeviceSessionManager.h"
#include "protocol/bodies_xml/EtDeviceBodies.h"

IDeviceController::~IDeviceController() = default;

BaseController::~BaseController() = default;

bool DeviceControllerImpl::bindSession(int handle)
{
    return DeviceSessionManager::instance().findSession(handle, session);
}

int DeviceControllerImpl::getHostNetwork(int channelId, std::vector<HostNetwork>& networks)
{
    if (session.isNull())
        return -4;
    CommandBodyList body;
    ChannelId channel;
    channel.setId(channelId);
    addBodyObject(body, channel);
    NetId net;
    // Only the read sends a NetId; setHostNetwork leaves it out.
    net.setId(-1);
    addBodyObject(body, net);
    EtAdapterType adapter;
    adapter.setType(1);
    addBodyObject(body, adapter);

    CommandBodyList answer;
    int result = session->request(kReadHostNetworkCommand, body, answer);
    // The answer is searched only after a request that returned 0.
    if (result != 0)
        return result;
    SafePointer<BaseDomain> found;
    if (!findBodyObject(DOMAIN_LIST_TYPE_ID, HostNetwork::TYPE_ID, answer, found))
        return kSdkUnexpectedAnswer;
    // The cast rests on findBodyObject having matched both the list type and the HostNetwork
    // element type. networks is written only here, so earlier returns leave it alone.
    networks = static_cast<const DomainVectorContainer<HostNetwork>&>(*found).elements;
    return 0;
}

int DeviceControllerImpl::setHostNetwork(int channelId, const std::vector<HostNetwork>& networks)
{
    if (session.isNull())
        return -4;
    CommandBodyList body;
    ChannelId channel;
    channel.setId(channelId);
    addBodyObject(body, channel);
    EtAdapterType adapter;
    adapter.setType(1);
    addBodyObject(body, adapter);
    // The whole list travels as one body object, in the same container type that getHostNetwork
    // expects in its answer.
    body.push_back(holdNew<BaseDomain>(std::make_unique<DomainVectorContainer<HostNetwork> >(networks)));

    CommandBodyList answer;
    // The answer's objects are not looked at; the result code alone tells the outcome.
    return session->request(kWriteHostNetworkCommand, body, answer);
}

SDK_DeviceController::SDK_DeviceController() : impl(std::make_unique<DeviceControllerImpl>()) {}

SDK_DeviceController::~SDK_DeviceController() = default;

bool SDK_DeviceController::bindSession(int handle)
{
    return impl->bindSession(handle);
}

int SDK_DeviceController::getHostNetwork(std::vector<HostNetwork>& networks)
{
    return impl->getHostNetwork(kChannelId, networks);
}

int SDK_DeviceController::setHostNetwork(const std::vector<HostNetwork>& networks)
{
    return impl->setHostNetwork(kChannelId, networks);
}
