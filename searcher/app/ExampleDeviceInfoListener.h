#pragma once

// The dialog's found-device listener: every search reports to it on its own
// thread; it drops devices without a model, builds a SearchDeviceInfo and
// posts an owned copy to the dialog's window, where the window's handler
// lists it on the GUI thread. Only that handler touches the device list.
//
// A search marks a device as reported before it calls here and does not
// report it again, so a device handed over must reach the list however long
// the window's thread is busy (at start-up the search runs before the window
// is on the screen, and the X server may keep the thread waiting for
// seconds): the copy waits in the window's queue until the window takes it
// or empties its list. What waits there is bounded (HandOverLimits); when
// it is full, the search thread waits for room up to the limits' wait and
// then drops the device, so that a window that takes nothing cannot hold a
// search, and with it the stop of the search, for ever.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/mfc/Afx.h"
#include "searcher/IDeviceDiscoveryListener.h"
#include "searcher/SearchDeviceInfo.h"

// How much of the found devices waits for the window at most: records and
// their bytes (the record and its texts), and how long a search thread
// waits for room when that is full.
struct HandOverLimits {
    size_t records = 4096;
    size_t bytes = 8 * 1024 * 1024;
    unsigned roomWaitMs = 1000;
};

class ExampleDeviceInfoListener : public IDeviceSearcherListener, public IDeviceDiscoveryListener {
public:
    // The internal recorder model text that is listed by its customer name.
    static const char* const kInternalRecorderModel;
    static const char* const kCustomerRecorderModel;

    ExampleDeviceInfoListener() = default;
    ~ExampleDeviceInfoListener() override = default;

    void setTargetWindow(HWND window) { targetWindow = window; }
    void setMessageId(UINT id) { messageId = id; }
    // Set before the searches start.
    void setHandOverLimits(const HandOverLimits& value) { limits = value; }

    // From the unicast search's thread.
    void onDeviceFound(const SearchDeviceInfo& info) override;
    // From the discovery service's and the announcement listeners' threads.
    void onDeviceFound(const DeviceSummaryInfo& summary) override;

    // The record the dialog lists for a summary: its ID, type, address,
    // control port, versions and model; no HTTP port.
    static SearchDeviceInfo toSearchDeviceInfo(const DeviceSummaryInfo& summary);
    // What a record counts against HandOverLimits::bytes.
    static size_t handOverBytes(const SearchDeviceInfo& info);

private:
    // What of this listener waits in the window's queue; shared with the
    // copies there, which give their room back when they go (handled or
    // removed), also after the listener.
    struct Waiting {
        std::mutex mutex;
        std::condition_variable roomFreed;
        size_t records = 0;
        size_t bytes = 0;
    };
    struct Copy;

    void handOver(const SearchDeviceInfo& info);
    // Waits for room for a record of that size and takes it; false when
    // there was none within the limits' wait.
    bool takeRoom(size_t bytes);

    HWND targetWindow = 0;
    UINT messageId = 0;
    HandOverLimits limits;
    std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
};
