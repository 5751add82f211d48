#pragma once

// The dialog's found-device listener: every search reports to it on its own
// thread; it drops devices without a model, builds a SearchDeviceInfo and
// hands an owned copy to the dialog's window with a synchronous message
// (1000 ms at most). Only the window's handler touches the device list.

#include "platform/mfc/Afx.h"
#include "searcher/IDeviceDiscoveryListener.h"
#include "searcher/SearchDeviceInfo.h"

class ExampleDeviceInfoListener : public IDeviceSearcherListener, public IDeviceDiscoveryListener {
public:
    static constexpr UINT kSendTimeoutMs = 1000;
    // The internal recorder model text that is listed by its customer name.
    static const char* const kInternalRecorderModel;
    static const char* const kCustomerRecorderModel;

    ExampleDeviceInfoListener() = default;
    ~ExampleDeviceInfoListener() override = default;

    void setTargetWindow(HWND window) { targetWindow = window; }
    void setMessageId(UINT id) { messageId = id; }

    // From the unicast search's thread.
    void onDeviceFound(const SearchDeviceInfo& info) override;
    // From the discovery service's and the announcement listeners' threads.
    void onDeviceFound(const DeviceSummaryInfo& summary) override;

    // The record the dialog lists for a summary: its ID, type, address,
    // control port, versions and model; no HTTP port.
    static SearchDeviceInfo toSearchDeviceInfo(const DeviceSummaryInfo& summary);

private:
    void handOver(const SearchDeviceInfo& info);

    HWND targetWindow = 0;
    UINT messageId = 0;
};
