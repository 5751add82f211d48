#pragma once

// Lanscout's main dialog: two search pages on a tab control, the list of
// found devices and the settings form with which the user changes the network
// settings of the device last clicked. Every handler runs on the GUI thread.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/Dialog.h"
#include "searcher/SearchDeviceInfo.h"
#include "searcher/app/ConfigFile.h"
#include "searcher/app/DeviceAccess.h"
#include "searcher/app/ExampleDeviceInfoListener.h"
#include "searcher/app/ListCtrlEx.h"
#include "searcher/app/NetworkChange.h"
#include "searcher/app/SearchPages.h"

// The message that carries a found device to the dialog.
constexpr UINT WM_DEVICE_FOUND = WM_USER + 1000;

// The texts shown when the session path fails.
extern const char* const kWrongAccountText;
extern const char* const kOtherGatewayText;
// Shown when Motify is pressed before a device was clicked, unless the file
// gives "msg_NoDeviceSelected".
extern const char* const kNoDeviceSelectedText;
// Shown when the web page cannot be opened, unless the file gives
// "msg_NoBrowser".
extern const char* const kNoBrowserText;

// The device's web page address for an IPv4 or IPv6 literal (IPv6 in
// brackets), with ":port" unless the port is 0 or 80. False for any other
// text: no page is opened for it.
bool buildWebPageUrl(const std::string& ip, int httpPort, std::string& url);

class CScoutdemoDlg : public CDialog {
public:
    // access: the devices and cards the dialog works with (null: the SDK's).
    explicit CScoutdemoDlg(std::unique_ptr<IDeviceAccess> access = nullptr);
    ~CScoutdemoDlg() override;

    // The configuration file to read (by default the one beside the program);
    // set before the dialog is created.
    void setConfigFilePath(const std::string& path)
    {
        configPath = path;
        configPathSet = true;
    }
    // Presses the multicast page's Start once the dialog is open.
    void setStartSearchOnOpen(bool on) { startSearchOnOpen = on; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Handlers.
    LRESULT OnDeviceFoundMessage(WPARAM wParam, LPARAM lParam);
    void OnCleanAll();
    void OnClickDeviceList();
    void OnDblclkDeviceList();
    void OnMotify();
    void OnAutoGetIp();
    void OnUseIp();
    void OnSelchangeTab();

    // Read access for tests and the program.
    ListCtrlEx& getDeviceList() { return deviceList; }
    MuticastSearch1& getMulticastPage() { return multicastPage; }
    ActiveSearch2& getActivePage() { return activePage; }
    CTabCtrl& getTab() { return tab; }
    const SearchDeviceInfo& getSelectedDevice() const { return selectedDevice; }
    const UITexts& getTexts() const { return texts; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int id, int code) override;
    BOOL OnNotify(int id, NMHDR& header, LRESULT* result) override;
    void OnDestroy() override;
    void OnPaint() override;

private:
    void loadTexts(bool havePath);
    void insertDeviceColumns();
    void loadDefaults(bool havePath);
    void clearForm();
    void clearDeviceList();
    void setFixedAddressEdits(bool enabled);
    void appendDeviceRow(const SearchDeviceInfo& info);
    // The first row whose record has exactly this device ID, or -1.
    int findDeviceRow(const std::string& deviceId) const;
    void updateDeviceRow(const SearchDeviceInfo& info);
    void message(const std::string& text);
    // The form's values as a change request for device.
    NetworkChangeRequest makeRequest(const SearchDeviceInfo& device, bool automatic) const;

    std::unique_ptr<IDeviceAccess> access;
    std::string configPath;
    bool configPathSet = false;
    bool startSearchOnOpen = false;
    // The configuration file asks for the logo ([LOGO] isSupport).
    bool logoShown = false;

    ExampleDeviceInfoListener* listener = nullptr;
    // The record of each listed device by its ID; a row's item data points
    // at its record, so a device's row is found in O(1).
    std::unordered_map<std::string, std::unique_ptr<SearchDeviceInfo>> records;
    SearchDeviceInfo selectedDevice;
    int sessionIpVersion = 1;
    std::string gateway = "192.168.0.1";
    std::string subnetMask = "255.255.255.0";
    std::string deviceIp;
    std::string deviceIdText;
    std::string primaryDns = "192.168.0.1";
    std::string spareDns = "192.168.0.2";
    CComboBox ipVersionChoice;
    ListCtrlEx deviceList;
    std::string userName;
    std::string password;
    UITexts texts;
    CTabCtrl tab;
    // Declared before the active page: destroyed after it, so the listener
    // it owns outlives the active page's plain pointers.
    MuticastSearch1 multicastPage;
    ActiveSearch2 activePage;
};
