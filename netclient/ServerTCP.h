#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "netclient/DevlinkApi.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/TcpListener.h"

class CDevice;
class ChannelTCP;
class ChannelBase;
class CObjectBase;
struct _OPEN_PREVIEW_INFO_S;
struct _REC_FILE_OPEN_S;

// A registered device with a reference on its main channel, dropped when the
// holder goes: while held, the device object is neither parked nor freed.
class DeviceRef {
public:
    DeviceRef() = default;
    DeviceRef(CDevice* device, ChannelBase* channel) : device_(device), channel_(channel) {}
    ~DeviceRef() { Reset(); }
    DeviceRef(DeviceRef&& other) noexcept : device_(other.device_), channel_(other.channel_)
    {
        other.device_ = nullptr;
        other.channel_ = nullptr;
    }
    DeviceRef& operator=(DeviceRef&&) = delete;
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;

    CDevice* operator->() const { return device_; }
    CDevice& operator*() const { return *device_; }
    ChannelBase* Main() const { return channel_; }
    explicit operator bool() const { return device_ != nullptr; }
    void Reset();

private:
    CDevice* device_ = nullptr;
    ChannelBase* channel_ = nullptr;
};

// The center-mode server: devices connect to it, register by ID on their
// main connection, and answer the library's requests by opening further
// connections. It keeps the map of registered devices and runs the requests
// behind the NET_PM_ exports.
class ServerTCP : public CTcpListener, public ICenterStreamHost {
public:
    // Result of a request for a stream that is open already.
    static constexpr int kAlreadyOpen = ERR_ALREADY_OPEN;
    // Result of a request whose wait ended without an object.
    static constexpr int kNoObject = ERR_NO_OBJECT;

    ServerTCP();
    ~ServerTCP() override;

    // Starts listening on address (host order, 0: every interface) and port
    // (0: one the system chooses, see GetPort) in raw mode: 0, or 1.
    int OpenService(NET_CENTER_CHECK_CALLBACK check, uint16_t port, uintptr_t value, uint32_t address = 0);
    // Stops the server: every connection closes, no disconnect handler runs
    // its clean-up or raises a notice, and then every device that was
    // registered is told off line once through the check callback.
    void CloseService();
    bool Closing() const { return closing_.load(); }
    // Whether the service listens with threads of this process (a forked
    // child's copy of its parent's open service does not).
    bool ListensHere() const { return IsListening() && openedIn_.load() == ForkGeneration(); }
    // Whether this process is a forked child of the one that made the
    // server: a thread of the parent's may have held its locks at the fork.
    bool Inherited() const { return madeIn_ != ForkGeneration(); }
    NET_CENTER_CHECK_CALLBACK CheckCallback() const { return check_.load(); }

    CTcpConnection* CreateConnection() override;
    void OnDisconnect(CTcpConnection* connection, int reason) override;
    // Out of descriptors or memory: logged (level 6) once per shortage. Out
    // of descriptors, the accept thread sheds the oldest queued connection:
    // a device that connects meanwhile is refused, not served late, and
    // registers when it connects again.
    void OnAcceptError(int code, int systemError) override;

    // The device map (all under its lock).
    bool AddDevice(uint32_t id, ChannelTCP* entry);
    // Removes the entry when it is still this main channel's.
    void RemoveDevice(uint32_t id, ChannelTCP* entry);
    DeviceRef QueryDeviceObj(uint32_t id);
    size_t DeviceCount();
    // Disconnects the registered device of the ID and removes its objects.
    void RemoveNvsObj(uint32_t id);
    // Takes every object out of the device's slots and closes its connection.
    void RemoveSource(CDevice& device);

    // The requests behind the NET_PM_ exports (see DevlinkApi.h for results).
    int CS_LogonServer(uint32_t id, uintptr_t userValue, void** out);
    int CS_OpenChannel(uint32_t id, const _OPEN_PREVIEW_INFO_S* openInfo, void** out);
    int CS_TalkRequest(uint32_t id, NET_TALK_CALLBACK callback, uintptr_t userValue, void** out);
    int CS_BroadcastAddClient(uint32_t id, void** out);
    int CS_OpenSearchRecInfo(uint32_t id, void** out);
    int CS_OpenFile(uint32_t id, _REC_FILE_OPEN_S* fileInfo, void** out);
    // Tells a device to stop the datagram stream sent to udpPort (no answer
    // is awaited); nothing for a device that is not registered.
    void StopUdpCenterStream(uint32_t id, uint32_t channelWord, uint16_t udpPort);

    // The datagram streams this server made.
    void OnCenterStreamClosing(CUdpPreview& preview, uint16_t localPort) override;
    void OnCenterStreamEnded(CUdpPreview& preview) override;
    bool CenterClosing() const override { return Closing(); }

private:
    struct Ask;
    int AskDevice(CDevice& device, ChannelBase& main, const Ask& ask);
    // CS_OpenChannel over UDP: the stream is made first and its port named
    // in the request.
    int OpenUdpStream(DeviceRef& device, const _OPEN_PREVIEW_INFO_S& settings, void** out);
    void DisconnectObject(CObjectBase* object, ChannelBase* channel, const std::string& peerText);

    std::atomic<NET_CENTER_CHECK_CALLBACK> check_{nullptr};
    std::atomic<uintptr_t> value_{0};
    std::atomic<bool> closing_{false};
    const uint32_t madeIn_ = ForkGeneration();
    std::atomic<uint32_t> openedIn_{0};
    std::mutex mapLock_;
    std::unordered_map<uint32_t, ChannelTCP*> devices_;
};

// The one server of the NET_PM_ exports, made by the first call. The
// library's unload (or the process's exit) destroys it once its service is
// closed; one still listening is left to its threads.
ServerTCP& CenterServer();
