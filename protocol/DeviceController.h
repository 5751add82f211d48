#pragma once

#include <memory>
#include <vector>

#include "base/SafePointer.h"
#include "model/network/HostNetwork.h"
#include "protocol/CommandIds.h"
#include "protocol/SDKSession.h"

// Root of the device controllers.
class IDeviceController {
public:
    virtual ~IDeviceController();
};

// Holds the session a controller works on.
class BaseController {
public:
    virtual ~BaseController();

protected:
    SafePointer<SDKSession> session;
};

// The requests behind SDK_DeviceController.
class DeviceControllerImpl : public BaseController {
public:
    // Shares the session of handle from the session manager: false, with
    // the controller unchanged, when the handle is not registered.
    bool bindSession(int handle);
    int getHostNetwork(int channelId, std::vector<HostNetwork>& networks);
    int setHostNetwork(int channelId, const std::vector<HostNetwork>& networks);
};

// Reads and writes a logged-in device's host network settings (the list of
// its network adapters). Used on one thread at a time; its requests take the
// session's lock, so they never mix with the keep-alive's.
class SDK_DeviceController : public IDeviceController {
public:
    SDK_DeviceController();
    ~SDK_DeviceController() override;
    SDK_DeviceController(const SDK_DeviceController&) = delete;
    SDK_DeviceController& operator=(const SDK_DeviceController&) = delete;

    // Binds to the session of a handle from loginDevice. False when the
    // handle is not registered; the controller then keeps what it had. The
    // controller keeps the session even after a logout (requests on it then
    // fail with the transfer's code).
    bool bindSession(int handle);
    // Replaces networks by the device's list: 0, -4 (no session bound), -501
    // (the answer holds no HostNetwork list), the device's code or a request
    // error. On failure networks is unchanged.
    int getHostNetwork(std::vector<HostNetwork>& networks);
    // Writes networks to the device: 0, -4, the device's code or a request
    // error.
    int setHostNetwork(const std::vector<HostNetwork>& networks);

    // The controller kind: 4 for this class.
    int getKind() const { return kKind; }

private:
    static constexpr int kKind = 4;
    // The channel id every request carries; it never changes.
    static constexpr int kChannelId = -1;

    // Made by the constructor, so never null.
    std::unique_ptr<DeviceControllerImpl> impl;
};
