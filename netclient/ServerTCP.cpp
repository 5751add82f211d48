#include "netclient/ServerTCP.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ChannelTCP.h"
#include "netclient/Device.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/Scramble.h"
#include "netclient/base/ThreadCache.h"

void DeviceRef::Reset()
{
    ChannelBase* channel = channel_;
    device_ = nullptr;
    channel_ = nullptr;
    if (channel != nullptr)
        channel->Release();
}

ServerTCP::ServerTCP() = default;

ServerTCP::~ServerTCP()
{
    closing_ = true;
    Stop();
}

namespace {

ServerTCP* g_server = nullptr;

// At the library's unload (and the process's exit), after the threads the
// unload waits for have ended. A server whose service was closed goes with
// all it holds: it would otherwise keep its accept gate's descriptor, and
// each load of the library makes a server of its own. One that still
// listens here is left as it is, since its threads run on (a device's
// receive thread may end while the process exits). In a forked child the
// parent's server is not destroyed, as a thread of the parent's may have
// held its locks at the fork; only the child's copies of its descriptors
// go.
void EndCenterServer()
{
    ServerTCP* server = g_server;
    if (server == nullptr || server->ListensHere())
        return;
    if (server->Inherited()) {
        server->LeaveToParent();
        return;
    }
    g_server = nullptr;
    delete server;
}

}  // namespace

ServerTCP& CenterServer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_server = new ServerTCP;
        threadcache::AtUnloadEnd(EndCenterServer);
    });
    return *g_server;
}

int ServerTCP::OpenService(NET_CENTER_CHECK_CALLBACK check, uint16_t port, uintptr_t value, uint32_t address)
{
    check_ = check;
    value_ = value;
    CTcpSocketConfig options;
    options.address = address;
    options.port = port;
    options.reuseAddress = true;
    options.sendTimeoutMs = ChannelTimes::SendTimeoutMs();
    options.threadStopTimeoutMs = ChannelTimes::ThreadStopTimeoutMs();
    options.keepAliveTimeMs = 60000;
    options.keepAliveIntervalMs = 30000;
    closing_ = false;
    openedIn_ = ForkGeneration();
    return Start(options, true) == 0 ? 0 : int(ERR_FAILURE);
}

void ServerTCP::CloseService()
{
    // What the off-line notices need, copied before the connections close:
    // the device objects leave with them.
    struct Offline {
        uint32_t type, id, param, address, port;
        char idText[kCenterIdField], user[kCenterUserField], password[kCenterPasswordField];
    };
    std::vector<Offline> offline;
    std::vector<DeviceRef> held;
    closing_ = true;
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        for (const auto& entry : devices_) {
            auto* device = static_cast<CDevice*>(entry.second->OwnerObject());
            if (device == nullptr || entry.second->AddRef() <= 0)
                continue;
            held.emplace_back(device, entry.second);
            Offline o{device->DeviceType(),
                      device->GetDeviceId(),
                      device->Param(),
                      device->PeerAddress(),
                      device->PeerPort(),
                      {},
                      {},
                      {}};
            std::memcpy(o.idText, device->IdText(), sizeof o.idText);
            std::memcpy(o.user, device->User(), sizeof o.user);
            std::memcpy(o.password, device->Password(), sizeof o.password);
            offline.push_back(o);
        }
        devices_.clear();
    }
    // Every object of the devices closes quietly (the closing flag is set),
    // also the datagram streams, which are no connections of the listener.
    for (DeviceRef& device : held)
        RemoveSource(*device);
    held.clear();
    Stop();
    NET_CENTER_CHECK_CALLBACK check = check_.load();
    for (Offline& o : offline) {
        if (check != nullptr) {
            try {
                check(0, o.type, o.id, o.param, o.address, o.port, o.idText, o.user, o.password, nullptr);
            } catch (...) {
            }
        }
        WipeSecret(o.password, sizeof o.password);
    }
}

CTcpConnection* ServerTCP::CreateConnection()
{
    try {
        return new ChannelTCP(this);
    } catch (...) {
        LogPrint(6, "CreateTcpSource分配内存异常[%s(%d)]", __FILE__, __LINE__);
        return nullptr;
    }
}

void ServerTCP::OnDisconnect(CTcpConnection* connection, int reason)
{
    try {
        static_cast<ChannelTCP*>(connection)->OnChannelDisconnected(reason);
    } catch (...) {
        LogPrint(6, "OnSourceDisConnected异常[%s(%d)]", __FILE__, __LINE__);
    }
}

void ServerTCP::OnAcceptError(int code, int systemError)
{
    // Once per shortage. Devices that connect meanwhile are refused when
    // descriptors are short (the oldest queued is shed) and wait in the
    // queue when memory is.
    LogPrint(6, "center server cannot accept devices (%d, %s), accepting paused[%s(%d)]", code,
             std::strerror(systemError), __FILE__, __LINE__);
}

bool ServerTCP::AddDevice(uint32_t id, ChannelTCP* entry)
{
    if (entry == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(mapLock_);
    return devices_.emplace(id, entry).second;
}

void ServerTCP::RemoveDevice(uint32_t id, ChannelTCP* entry)
{
    LogPrint(3, "device(%d) remove from map[%s(%d)]", int(id), __FILE__, __LINE__);
    std::lock_guard<std::mutex> guard(mapLock_);
    auto found = devices_.find(id);
    // A device that registered again since has an entry of its own.
    if (found != devices_.end() && found->second == entry)
        devices_.erase(found);
}

DeviceRef ServerTCP::QueryDeviceObj(uint32_t id)
{
    std::lock_guard<std::mutex> guard(mapLock_);
    auto found = devices_.find(id);
    if (found == devices_.end())
        return DeviceRef();
    ChannelTCP* main = found->second;
    auto* device = static_cast<CDevice*>(main->OwnerObject());
    // The entry leaves the map before its connection lets go of it, so a
    // mapped channel still holds its own reference.
    if (device == nullptr || main->AddRef() <= 0)
        return DeviceRef();
    return DeviceRef(device, main);
}

size_t ServerTCP::DeviceCount()
{
    std::lock_guard<std::mutex> guard(mapLock_);
    return devices_.size();
}

void ServerTCP::RemoveNvsObj(uint32_t id)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device)
        return;
    const std::string peer = device.Main()->GetPeerText();
    LogPrint(2, "QueryDeviceObj(%d),addr=%s[%s(%d)]", int(id), peer.c_str(), __FILE__, __LINE__);
    const int rc = Disconnect(peer, 0);
    if (rc != 0)
        LogPrint(4, "RemoveNvsObj return=%d,addr=%s[%s(%d)]", rc, peer.c_str(), __FILE__, __LINE__);
    RemoveSource(*device);
}

void ServerTCP::DisconnectObject(CObjectBase* object, ChannelBase* channel, const std::string& peerText)
{
    try {
        object->SetOpen(false);
        object->SetReceiving(0);
        // A datagram stream is no connection of the listener: its channel
        // closes itself.
        if (peerText.empty()) {
            channel->DisconnectChannel();
        } else {
            const int rc = Disconnect(peerText, 0);
            if (rc != 0)
                LogPrint(4, "RemoveSource(%s) return=%d,id=%d[%s(%d)]", peerText.c_str(), rc,
                         int(object->GetDeviceId()), __FILE__, __LINE__);
        }
    } catch (...) {
    }
    channel->Release();
}

void ServerTCP::RemoveSource(CDevice& device)
{
    std::string peer;
    ChannelBase* channel = nullptr;
    for (int slot = 0; slot < CDevice::kSlotCount; ++slot) {
        if (CObjectBase* object = device.Acquire(CDevice::Slot(slot), peer, &channel)) {
            device.ClearIf(CDevice::Slot(slot), object);
            DisconnectObject(object, channel, peer);
        }
    }
    for (int second = 0; second < 2; ++second) {
        for (uint32_t number = 0; number < 4; ++number) {
            if (CObjectBase* object = device.AcquirePreview(number, second != 0, peer, &channel)) {
                object->SetDevice(nullptr);
                device.ClearPreview(object, second != 0);
                DisconnectObject(object, channel, peer);
            }
        }
    }
}
