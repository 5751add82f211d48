#pragma once

// The two search pages of the main dialog's tab control. The multicast page
// runs the SDK discovery and the announcement listener on every Ethernet
// card; the active page runs the unicast search over its list of IPv4 ranges
// and the announcement listener restricted to them. A page is idle (Start
// enabled) or searching; Stop (also called by the main dialog) returns it to
// idle.

#include <memory>
#include <string>

#include "base/SafePointer.h"
#include "platform/mfc/Dialog.h"
#include "searcher/CMSDeviceSearcherTool.h"
#include "searcher/DeviceDiscoveryServiceImpl.h"
#include "searcher/UnicastSearcher.h"
#include "searcher/app/ConfigFile.h"
#include "searcher/app/ListCtrlEx.h"

class MuticastSearch1 : public CDialog {
public:
    MuticastSearch1();
    ~MuticastSearch1() override;

    // Takes ownership of the listener (shared with the discovery service). A
    // null pointer is the owning-pointer misuse that throws QKRuntimeError.
    void setDiscoveryListener(IDeviceDiscoveryListener* value);
    // The captions of Start and Stop, and the words shown when a search
    // does not start.
    void loadTexts(const UITexts& texts);

    void OnStart();
    void OnStop();

protected:
    BOOL OnCommand(int id, int code) override;

private:
    SafePointer<IDeviceDiscoveryListener> listener;
    DeviceDiscoveryService discoveryService;
    CMSDeviceSearcherTool searcherTool;
    std::string startFailText;
    std::string invalidPortText;
    std::string caption;
};

class ActiveSearch2 : public CDialog {
public:
    ActiveSearch2();
    ~ActiveSearch2() override;

    // Neither is owned; both must outlive the page's searches.
    void setSearcherListener(IDeviceSearcherListener* value) { searcherListener = value; }
    void setDiscoveryListener(IDeviceDiscoveryListener* value) { discoveryListener = value; }
    // Captions, with the page's own words where the file has none; the range
    // list's columns; the words shown when a search does not start.
    void loadTexts(const UITexts& texts, bool withColumns);

    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnStart();
    void OnStop();

    ListCtrlEx& getRangeList() { return rangeList; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int id, int code) override;

private:
    // Add's work: the form's range as a new row, or a message saying why not.
    void addRange();
    void setRangeButtons(bool enabled);
    // False, with a message, for a port outside 1-65535.
    bool checkPort();
    // Gives every row's range to the unicast search and to tool: false, with
    // the reason shown, when one is refused.
    bool giveRanges(CMSDeviceSearcherTool& tool);

    std::string beginIp = "192.168.0.1";
    std::string endIp = "192.168.255.255";
    int searchPort = 30001;
    UnicastSearcher unicastSearcher;
    ListCtrlEx rangeList;
    IDeviceSearcherListener* searcherListener = nullptr;
    IDeviceDiscoveryListener* discoveryListener = nullptr;
    // The announcement listener of the running search, made anew by each
    // Start so that it filters by the current rows only (it cannot forget a
    // range once given).
    std::unique_ptr<CMSDeviceSearcherTool> searcherTool;
    std::string startFailText;
    std::string invalidPortText;
    std::string caption;
    // Item data of the next range row, so that the range list sorts.
    LPARAM nextRowData = 1;
};
