#pragma once

#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"

// Receives the devices that a search finds. Used by the SDK discovery
// service and by the announcement listener of older devices.
class IDeviceDiscoveryListener {
public:
    virtual ~IDeviceDiscoveryListener() {}
    // One found device. Called on the search's own thread; the summary lives
    // only for the call, so a listener that keeps it copies it, and a
    // listener that updates a window hands the copy to the window's thread.
    virtual void onDeviceFound(const DeviceSummaryInfo& summary) = 0;
};
SAFE_POINTER_TYPE_NAME(IDeviceDiscoveryListener);
