#pragma once

#include <cstdint>
#include <string>

#include "model/device/DeviceIdentity.h"

// The record of one found device that the searches report and the dialog
// lists. A plain value: copies are independent.
class SearchDeviceInfo {
public:
    SearchDeviceInfo() = default;

    // Every field compared in order; the version by both of its texts.
    bool operator==(const SearchDeviceInfo& other) const;
    bool operator!=(const SearchDeviceInfo& other) const { return !(*this == other); }

    void setDeviceId(const std::string& id) { deviceId = id; }
    void setControlPort(uint16_t port) { controlPort = port; }
    uint16_t getControlPort() const { return controlPort; }
    uint16_t getHttpPort() const { return httpPort; }
    void setVersion(const Version& v) { version = v; }

    std::string deviceId;
    int deviceType = 0;
    std::string ipAddress;
    uint16_t controlPort = 0;
    uint16_t httpPort = 0;
    Version version;
    std::string productModel;
};

// Receives the records of the unicast search.
class IDeviceSearcherListener {
public:
    virtual ~IDeviceSearcherListener() {}
    // One found device, called on the search's thread; the record lives only
    // for the call.
    virtual void onDeviceFound(const SearchDeviceInfo& info) = 0;
};

// The record of a device that answered from sourceAddress: the summary's ID,
// type, model and version texts, the source address as the device's address,
// controlPort as its control port and no HTTP port.
SearchDeviceInfo makeSearchDeviceInfo(const DeviceSummaryInfo& summary, const std::string& sourceAddress,
                                      uint16_t controlPort);
