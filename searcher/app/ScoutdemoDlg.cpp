/*
 * Lists the devices the search pages find and changes the network settings of the selected one. A
 * find arrives as WM_DEVICE_FOUND and either adds a row or refreshes the device's existing row. A
 * row's item data points at a record owned by the records map, so rows have to go before records.
 * Selecting a row copies its record to selectedDevice and fills the form; OnMotify then sends the
 * form's values to that device through NetworkChange. The edits and their members meet in
 * UpdateData: TRUE reads the edits, FALSE writes them.
 */
#include "searcher/app/ScoutdemoDlg.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "base/ConsoleSink.h"
#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"
#include "platform/mfc/ScreenTrace.h"
#include "searcher/app/AddressCheck.h"
#include "searcher/app/Resource.h"
#include "searcher/app/UserInfoDlg.h"

const char* const kWrongAccountText =
    "For Getting subnet mask and gateway,the device need to fill in the correct user name and password\n";
const char* const kOtherGatewayText =
    "For Getting subnet mask and gateway,the device need to work in the same gateway.\n";
const char* const kNoDeviceSelectedText = "No device is selected: click a device in the list first.";
const char* const kNoBrowserText = "The web page could not be opened: no web browser was found (xdg-open).";

namespace {

// Pixels kept free between the logo and the controls it stands beside.
constexpr int kLogoGap = 4;

// The item data is the pointer appendDeviceRow stored, valid until clearDeviceList empties the
// map. Item data of zero gives null, which the click handlers test for.
SearchDeviceInfo* rowRecord(const CListCtrl& list, int row)
{
    return reinterpret_cast<SearchDeviceInfo*>(list.GetItemData(row));
}

}  // namespace

bool buildWebPageUrl(const std::string& ip, int httpPort, std::string& url)
{
    // A binary IPv6 address takes 16 bytes, so one buffer serves both families. The bytes
    // themselves are not used, only whether inet_pton could parse the text.
    unsigned char address[16];
    std::string host;
    if (inet_pton(AF_INET, ip.c_str(), address) == 1)
        host = ip;
    else if (inet_pton(AF_INET6, ip.c_str(), address) == 1)
        host = "[" + ip + "]";
    else
        return false;
    url = "http://" + host;
    if (httpPort != 0 && httpPort != 80)
        url += ":" + std::to_string(httpPort);
    return true;
}

CScoutdemoDlg::CScoutdemoDlg(std::unique_ptr<IDeviceAccess> deviceAccess)
    : CDialog(scoutdemoTemplate()), access(std::move(deviceAccess))
{
    // The parameter is named differently from the member, so this tests the member after the move
    // and not the emptied parameter.
    if (!access)
        access = makeSdkDeviceAccess();
}

CScoutdemoDlg::~CScoutdemoDlg()
{
    // The searches report to this dialog: they end here; the window itself
    // goes with the base.
    activePage.OnStop();
    multicastPage.OnStop();
}

// One list serves both directions. UpdateData(TRUE) overwrites every text member below with what
// its edit shows, so a member changed in code is lost at the next read unless UpdateData(FALSE)
// has written it out first.
void CScoutdemoDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_DEVICE_LIST, deviceList);
    DDX_Control(dx, IDC_IP_PROTO_VER, ipVersionChoice);
    DDX_Control(dx, IDC_TAB, tab);
    DDX_Text(dx, IDC_GATEWAY, gateway);
    DDX_Text(dx, IDC_SUBNET_MASK, subnetMask);
    DDX_Text(dx, IDC_DEVICE_IP, deviceIp);
    DDX_Text(dx, IDC_DEVICE_ID, deviceIdText);
    DDX_Text(dx, IDC_PRIMARY_DNS, primaryDns);
    DDX_Text(dx, IDC_SPARE_DNS, spareDns);
    DDX_Text(dx, IDC_USER_NAME, userName);
    DDX_Text(dx, IDC_PASSWORD, password);
}

BOOL CScoutdemoDlg::OnInitDialog()
{
    // The base runs the first data exchange, which binds the list, the combo box and the tab to
    // their windows. The steps below use them, and the pages are created as children of the tab.
    CDialog::OnInitDialog();
    listener = new ExampleDeviceInfoListener();
    listener->setTargetWindow(GetSafeHwnd());
    listener->setMessageId(WM_DEVICE_FOUND);
    multicastPage.Create(&tab);
    activePage.Create(&tab);

    // A path given through setConfigFilePath wins; the lookup is not called then.
    bool havePath = configPathSet || getConfigFilePath(configPath);
    // The texts come before the columns, because insertDeviceColumns takes its headings from them.
    loadTexts(havePath);
    if (havePath)
        insertDeviceColumns();
    loadDefaults(havePath);

    ipVersionChoice.ResetContent();
    // The item data carries the number makeRequest passes on as the local IP version, so the code
    // does not depend on an item's position in the box.
    ipVersionChoice.SetItemData(ipVersionChoice.AddString("IPv4"), 1);
    ipVersionChoice.SetItemData(ipVersionChoice.AddString("IPv6"), 2);
    ipVersionChoice.SetCurSel(0);
    sessionIpVersion = 1;

    CheckDlgButton(IDC_AUTO_GET_IP, 0);
    CheckDlgButton(IDC_USE_IP, 1);
    UpdateData(FALSE);

    // The pages fill the tab's display area, below its strip of items, so
    // that neither the strip nor the tab's edge cuts their controls.
    CRect area;
    tab.GetClientRect(&area);
    tab.AdjustRect(FALSE, &area);
    // Keeps the page just inside the display area: one of 4,24 to 304,224 gives a page of 5,24 to
    // 302,223.
    CRect pageRect(area.left + 1, area.top, area.right - 2, area.bottom - 1);
    multicastPage.MoveWindow(pageRect);
    activePage.MoveWindow(pageRect);
    multicastPage.ShowWindow(SW_SHOW);
    activePage.ShowWindow(SW_HIDE);

    clearDeviceList();
    // From here on the multicast page's owning pointer owns the listener.
    multicastPage.setDiscoveryListener(listener);
    activePage.setSearcherListener(listener);
    activePage.setDiscoveryListener(listener);
    tab.SetCurSel(0);
    if (havePath)
        readLogoSupport(configPath, logoShown);
    // This comes last because the search needs the listener set above, and a failed start shows a
    // message box over a dialog that is already filled.
    if (startSearchOnOpen)
        multicastPage.OnStart();
    return TRUE;
}

void CScoutdemoDlg::loadTexts(bool havePath)
{
    if (!havePath)
        return;
    texts.load(configPath);
    activePage.loadTexts(texts, true);
    multicastPage.loadTexts(texts);
    tab.InsertItem(0, texts.get("Tab_MuticastSearch"));
    tab.InsertItem(1, texts.get("Tab_ActiveSearch"));
    // Pairs of control id and text key. A further translated control needs only a line here.
    static const std::pair<int, const char*> captions[] = {
        {IDC_LABEL_IP_PROTO_VER, "label_LocalIPProtoVer"},
        {IDC_CLEAN_ALL, "button_ClearAll"},
        {IDC_MOTIFY, "button_Motify"},
        {IDC_LABEL_DEVICE_ID, "label_DeviceID"},
        {IDC_LABEL_DEVICE_IP, "label_DeviceIP"},
        {IDC_LABEL_SUBNET_MASK, "label_SubnetMask"},
        {IDC_LABEL_GATEWAY, "label_DefaultGateway"},
        {IDC_LABEL_PRIMARY_DNS, "label_PreferredDNSServer"},
        {IDC_LABEL_SPARE_DNS, "label_AlternateDNSServer"},
        {IDC_LABEL_USER_NAME, "label_UserName"},
        {IDC_LABEL_PASSWORD, "label_Password"},
        {IDC_AUTO_GET_IP, "radiobutton_AutoGetIp"},
        {IDC_USE_IP, "radiobutton_UseIp"},
        {IDC_GROUP_DNS, "groupbox_DNS"},
    };
    for (const auto& caption : captions)
        SetDlgItemText(caption.first, texts.get(caption.second));
    // An empty note text leaves the template's own note standing, unlike the captions above, which
    // are replaced in any case.
    if (!texts.get("label_Note").empty())
        SetDlgItemText(IDC_NOTE, texts.get("label_Note"));
    SetWindowText(texts.get("AppCaption"));
}

void CScoutdemoDlg::insertDeviceColumns()
{
    // Wide enough for four-digit row numbers (with the sort marker), IDs of
    // 16 characters and any IPv4 address.
    deviceList.InsertColumn(0, "NO", LVCFMT_LEFT, 56);
    // The column order is fixed by appendDeviceRow and updateDeviceRow, which address the cells by
    // number: 3 is the IP address in all three places.
    deviceList.InsertColumn(1, texts.get("listctrl_DeviceID"), LVCFMT_LEFT, 130);
    deviceList.InsertColumn(2, texts.get("listctrl_DevicePort"), LVCFMT_LEFT, 70);
    deviceList.InsertColumn(3, texts.get("listctrl_DeviceIP"), LVCFMT_LEFT, 120);
    deviceList.InsertColumn(4, texts.get("listctrl_ProductModel"), LVCFMT_LEFT, 150);
    deviceList.InsertColumn(5, texts.get("listctrl_SoftwareVer"), LVCFMT_LEFT, 160);
    deviceList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_FLATSB);
}

// Replaces the built-in defaults of the members with those of the configuration file. The edits
// show them only after the closing UpdateData(FALSE).
void CScoutdemoDlg::loadDefaults(bool havePath)
{
    if (!havePath)
        return;
    readDefaultText(configPath, "SubnetMask", kNetworkTextSize, subnetMask);
    readDefaultText(configPath, "Gateway", kNetworkTextSize, gateway);
    readDefaultText(configPath, "PrimaryDNSIp", kNetworkTextSize, primaryDns);
    readDefaultText(configPath, "SpareDNSIp", kNetworkTextSize, spareDns);
    readDefaultText(configPath, "UserName", kAccountTextSize, userName);
    readDefaultText(configPath, "Password", kAccountTextSize, password);
    UpdateData(FALSE);
}

void CScoutdemoDlg::OnPaint()
{
    if (!logoShown)
        return;
    // The logo is looked for beside the configuration file: "/opt/scout/a.ini" leads to
    // "/opt/scout/logo.bmp". A path without a slash gives plain "logo.bmp", relative to the
    // working directory.
    size_t slash = configPath.rfind('/');
    std::string logo =
        (slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1)) + "logo.bmp";
    // The corner above the settings form, drawn anew on every paint. The
    // rectangle is measured from the client area's edges; where the toolkit's
    // font makes the dialog larger than it was designed, that would reach
    // over the tabs and the top of the form and hide their labels, so the
    // logo stops short of both.
    CRect client;
    GetClientRect(&client);
    // In a client area of 1000 by 700 this is 662,10 to 959,197. With the tabs ending at 670 the
    // left edge moves to 674, and with the form starting at 190 the bottom moves up to 186.
    CRect where(client.left + 662, client.top + 10, client.right - 41, client.bottom - 503);
    if (const CWnd* tabs = GetDlgItem(IDC_TAB))
        where.left = std::max(where.left, tabs->GetWindowRect().right + kLogoGap);
    if (const CWnd* form = GetDlgItem(IDC_GROUP_SETTINGS))
        where.bottom = std::min(where.bottom, form->GetWindowRect().top - kLogoGap);
    // The two limits can leave no room at all; nothing is drawn then.
    if (where.Width() <= 0 || where.bottom <= where.top)
        return;
    getBackend().drawBitmapFile(*this, logo, where, 1);
}

LRESULT CScoutdemoDlg::WindowProc(UINT messageId, WPARAM wParam, LPARAM lParam)
{
    // The found-device message is taken before the base sees it; all other messages go on to the
    // base.
    if (messageId == WM_DEVICE_FOUND)
        return OnDeviceFoundMessage(wParam, lParam);
    return CDialog::WindowProc(messageId, wParam, lParam);
}

BOOL CScoutdemoDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
    case IDC_CLEAN_ALL: OnCleanAll(); return TRUE;
    case IDC_MOTIFY: OnMotify(); return TRUE;
    case IDC_AUTO_GET_IP: OnAutoGetIp(); return TRUE;
    case IDC_USE_IP: OnUseIp(); return TRUE;
    }
    return FALSE;
}

// TRUE tells the caller that the notification was handled. A click that also moves the selection
// can bring both NM_CLICK and LVN_ITEMCHANGED, so OnClickDeviceList has to bear being run twice
// for one row.
BOOL CScoutdemoDlg::OnNotify(int id, NMHDR& header, LRESULT* result)
{
    *result = 0;
    if (id == IDC_DEVICE_LIST && header.code == NM_CLICK) {
        OnClickDeviceList();
        return TRUE;
    }
    // A selection moved with the keyboard fills the form as a click does:
    // the form always shows the row the user sees selected.
    if (id == IDC_DEVICE_LIST && header.code == LVN_ITEMCHANGED) {
        OnClickDeviceList();
        return TRUE;
    }
    if (id == IDC_DEVICE_LIST && header.code == NM_DBLCLK) {
        OnDblclkDeviceList();
        return TRUE;
    }
    if (id == IDC_TAB && header.code == TCN_SELCHANGE) {
        OnSelchangeTab();
        return TRUE;
    }
    return FALSE;
}

LRESULT CScoutdemoDlg::OnDeviceFoundMessage(WPARAM wParam, LPARAM)
{
    if (wParam == 0)
        return 0;
    // wParam is the address of the found device's data. The handler works on its own copy from
    // here on.
    SearchDeviceInfo info = *reinterpret_cast<const SearchDeviceInfo*>(wParam);
    // The device ID decides what counts as the same device: a known ID with a new address changes
    // its row and adds none.
    if (findDeviceRow(info.deviceId) >= 0)
        updateDeviceRow(info);
    else
        appendDeviceRow(info);
    return 0;
}

// The map tells whether the device is listed, and the record's address then finds its row. The row
// number itself is not stored, since sorting or deleting would make it wrong.
int CScoutdemoDlg::findDeviceRow(const std::string& deviceId) const
{
    auto found = records.find(deviceId);
    if (found == records.end())
        return -1;
    return deviceList.FindItemByData(reinterpret_cast<LPARAM>(found->second.get()));
}

void CScoutdemoDlg::updateDeviceRow(const SearchDeviceInfo& info)
{
    int row = findDeviceRow(info.deviceId);
    if (row < 0)
        return;
    // Only the address cell is rewritten, while the record takes over all of info. The record is
    // assigned in place, so the row's pointer to it stays valid.
    deviceList.SetItemText(row, 3, info.ipAddress);
    *rowRecord(deviceList, row) = info;
    screenTrace("row %s at %s", info.deviceId.c_str(), info.ipAddress.c_str());
}

// The caller has made sure that the device has no row yet. A second call for the same ID would
// free the record to which the first row still points.
void CScoutdemoDlg::appendDeviceRow(const SearchDeviceInfo& info)
{
    int count = deviceList.GetItemCount();
    // The shown number counts from one: with four rows listed, the new one goes in at index 4 as
    // "5".
    int row = deviceList.InsertItem(count, std::to_string(count + 1));
    deviceList.SetItemText(row, 1, info.deviceId);
    deviceList.SetItemText(row, 2, std::to_string(info.controlPort));
    deviceList.SetItemText(row, 3, info.ipAddress);
    deviceList.SetItemText(row, 4, info.productModel);
    deviceList.SetItemText(row, 5, info.version.getSoftwareVer());
    std::unique_ptr<SearchDeviceInfo>& record = records[info.deviceId];
    // The record has its own place on the heap, so its address, kept in the row, does not change
    // when the map grows.
    record.reset(new SearchDeviceInfo(info));
    deviceList.SetItemData(row, reinterpret_cast<LPARAM>(record.get()));
    // On the console for whoever watches the program (the end-to-end test
    // does); a host may take the lines through its own console sink.
    consolePrintf("Lanscout: listed device %s at %s\n", info.deviceId.c_str(), info.ipAddress.c_str());
    // Output to a pipe or file is buffered in blocks; the flush passes the line on at once.
    std::fflush(stdout);
}

// User name and password are kept, so they need not be typed again for the next device. The edits
// change only when the caller runs UpdateData(FALSE).
void CScoutdemoDlg::clearForm()
{
    deviceIdText.clear();
    deviceIp.clear();
    gateway.clear();
    subnetMask.clear();
    primaryDns.clear();
    spareDns.clear();
}

void CScoutdemoDlg::clearDeviceList()
{
    // The rows go first: their item data points into records and would dangle if the map were
    // emptied before them.
    deviceList.DeleteAllItems();
    records.clear();
    // The devices found before, still on their way to the list, go with it:
    // the list fills again only with what the searches report from here on.
    RemovePostedMessages(GetSafeHwnd(), WM_DEVICE_FOUND);
    // With its row gone the device is no longer the target of Modify.
    selectedDevice = SearchDeviceInfo();
}

void CScoutdemoDlg::message(const std::string& text)
{
    MessageBox(text, texts.get("AppCaption"), MB_OK);
}

// Copies the members as they stand, so the caller has to bring them up to date first, with
// UpdateData(TRUE) or by setting them itself. Only the IP version choice is read directly from its
// control.
NetworkChangeRequest CScoutdemoDlg::makeRequest(const SearchDeviceInfo& device, bool automatic) const
{
    NetworkChangeRequest request;
    request.device = device;
    request.automatic = automatic;
    int choice = ipVersionChoice.GetCurSel();
    // GetCurSel gives -1 when nothing is chosen; the request then falls back to 1, the IPv4 entry.
    request.localIpVersion = choice < 0 ? 1 : static_cast<int>(ipVersionChoice.GetItemData(choice));
    request.sessionIpVersion = sessionIpVersion;
    request.deviceIp = deviceIp;
    request.subnetMask = subnetMask;
    request.gateway = gateway;
    request.primaryDns = primaryDns;
    request.spareDns = spareDns;
    request.userName = userName;
    request.password = password;
    return request;
}

// Makes the selected row the target of OnMotify and fills the form for it. The device's address
// and ID come from its record; mask, gateway and DNS come from readHostNetwork, or from fallback
// values if that fails.
void CScoutdemoDlg::OnClickDeviceList()
{
    // Reads first, so that a user name or password just typed counts in the test below and is not
    // overwritten by the final UpdateData(FALSE).
    UpdateData(TRUE);
    int row = deviceList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || rowRecord(deviceList, row) == nullptr)
        return;
    if (userName.empty() || password.empty()) {
        CUserInfoDlg ask;
        ask.setUserName(userName);
        ask.setPassword(password);
        // Cancel keeps the two fields as they were, and the selection carries on with them.
        if (ask.DoModal() == IDOK) {
            userName = ask.getUserName();
            password = ask.getPassword();
        }
    }
    // A copy and not a pointer, so selectedDevice does not depend on the life of the row's record.
    selectedDevice = *rowRecord(deviceList, row);
    deviceIp = selectedDevice.ipAddress;
    deviceIdText = selectedDevice.deviceId;
    HostNetwork network;
    NetworkChange change(*access);
    // Devices whose software version isSdkVersion does not accept are not queried. Code 1 sends
    // them straight to the fallback values.
    int code = isSdkVersion(selectedDevice.version.getSoftwareVer())
                   ? change.readHostNetwork(makeRequest(selectedDevice, false), network)
                   : 1;
    if (code == 0) {
        gateway = network.getGateway();
        subnetMask = network.getLocalSubnetMask();
        primaryDns = network.getPrimaryDNSIp();
        spareDns = network.getSpareDNSIp();
    } else {
        // Values left from the device selected before must not stay in the form, where OnMotify
        // would send them to this one.
        gateway.clear();
        subnetMask = "255.255.255.0";
        primaryDns.clear();
        spareDns.clear();
        // Of the failures, only a wrong account is reported; after any other the fallback values
        // appear without a message.
        if (code == kWrongAccountCode)
            message(kWrongAccountText);
    }
    CheckDlgButton(IDC_AUTO_GET_IP, 0);
    CheckDlgButton(IDC_USE_IP, 1);
    // Automatic addressing chosen for an earlier device had disabled these edits, so they are
    // enabled again along with the reset buttons.
    setFixedAddressEdits(true);
    UpdateData(FALSE);
    screenTrace("form %s ip %s mask %s", selectedDevice.deviceId.c_str(), deviceIp.c_str(),
                subnetMask.c_str());
}

// Checks run from the form to the device: required fields, then the selected row, then the
// addresses. Each failed check shows its message and returns before anything is sent.
void CScoutdemoDlg::OnMotify()
{
    UpdateData(TRUE);
    // The mode is read from the fixed-address button alone, which OnAutoGetIp and OnUseIp keep
    // opposite to the other one.
    bool automatic = IsDlgButtonChecked(IDC_USE_IP) == 0;
    if (!automatic && deviceIp.empty()) {
        message(texts.get("msg_DeviceIPNull"));
        return;
    }
    if (!automatic && subnetMask.empty()) {
        message(texts.get("msg_DeviceSubnetMaskNull"));
        return;
    }
    // The target is the device of the row the user sees selected, whose
    // settings the form shows; without one there is nothing to address.
    int row = deviceList.GetNextItem(-1, LVNI_SELECTED);
    const SearchDeviceInfo* shownRecord = row < 0 ? nullptr : rowRecord(deviceList, row);
    // The form can belong to a device other than the selected row, or to none after the list was
    // cleared. Comparing the IDs prevents sending one device's settings to another.
    if (selectedDevice.deviceId.empty() || shownRecord == nullptr ||
        shownRecord->deviceId != selectedDevice.deviceId) {
        message(texts.getOr("msg_NoDeviceSelected", kNoDeviceSelectedText));
        return;
    }
    NetworkChangeRequest request = makeRequest(selectedDevice, automatic);
    // A fixed address no device could use would cut the device off the
    // network: it is refused here. Automatic addressing sends the fields
    // unread.
    if (!automatic) {
        FixedAddressing fields{deviceIp, subnetMask, gateway, primaryDns, spareDns};
        // The result is a text key naming the refused field, or empty if all are accepted. The
        // same key picks the message from the file or, failing that, the built-in one.
        std::string refused = refusedAddressField(fields, request.localIpVersion);
        if (!refused.empty()) {
            message(texts.getOr(refused, defaultAddressMessage(refused)));
            return;
        }
    }
    screenTrace("modify %s ip %s mask %s gateway %s automatic %d", selectedDevice.deviceId.c_str(),
                deviceIp.c_str(), subnetMask.c_str(), gateway.c_str(), automatic ? 1 : 0);
    NetworkChange change(*access);
    NetworkChangeOutcome outcome = change.run(request);
    screenTrace("modify result %d", outcome.code);
    if (outcome.code != 0) {
        // Every failure other than a wrong account gets the gateway text.
        message(outcome.code == kWrongAccountCode ? kWrongAccountText : kOtherGatewayText);
        return;
    }
    selectedDevice.ipAddress = deviceIp;
    // In the other case the row keeps the old address until a search reports the device again and
    // OnDeviceFoundMessage updates it.
    if (outcome.bySession)
        updateDeviceRow(selectedDevice);
    message(texts.get("msg_motifySuccess"));
}

void CScoutdemoDlg::OnDblclkDeviceList()
{
    UpdateData(TRUE);
    int row = deviceList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || rowRecord(deviceList, row) == nullptr)
        return;
    // The page is opened at the address in the row's record, not at what the user may have typed
    // into the form.
    const SearchDeviceInfo& record = *rowRecord(deviceList, row);
    std::string url;
    // An address that is neither IPv4 nor IPv6 ends here without a message; the one below is for a
    // browser that could not be opened.
    if (!buildWebPageUrl(record.ipAddress, record.httpPort, url))
        return;
    if (!getBackend().shellOpen(url))
        message(texts.getOr("msg_NoBrowser", kNoBrowserText));
}

// The DNS edits are not in the list, so they stay editable in both modes.
void CScoutdemoDlg::setFixedAddressEdits(bool enabled)
{
    for (int id : {IDC_DEVICE_IP, IDC_SUBNET_MASK, IDC_GATEWAY})
        GetDlgItem(id)->EnableWindow(enabled ? TRUE : FALSE);
}

void CScoutdemoDlg::OnAutoGetIp()
{
    // Both buttons are set by hand, here and in OnUseIp, so that exactly one of them is checked
    // whichever way the handler was reached.
    CheckDlgButton(IDC_AUTO_GET_IP, 1);
    CheckDlgButton(IDC_USE_IP, 0);
    setFixedAddressEdits(false);
}

void CScoutdemoDlg::OnUseIp()
{
    CheckDlgButton(IDC_USE_IP, 1);
    CheckDlgButton(IDC_AUTO_GET_IP, 0);
    setFixedAddressEdits(true);
}

// Running searches are not stopped: the list fills again with whatever they report next.
void CScoutdemoDlg::OnCleanAll()
{
    clearForm();
    clearDeviceList();
    UpdateData(FALSE);
}

void CScoutdemoDlg::OnSelchangeTab()
{
    // The other page's search stops before the list is emptied, so that
    // what it found until it ended goes with the list.
    const bool multicast = tab.GetCurSel() == 0;
    if (multicast) {
        activePage.OnStop();
        // The entered ranges are dropped on the way back to the multicast page, so the active page
        // starts empty at its next turn.
        activePage.OnClear();
    } else {
        multicastPage.OnStop();
    }
    clearForm();
    clearDeviceList();
    multicastPage.ShowWindow(multicast ? SW_SHOW : SW_HIDE);
    activePage.ShowWindow(multicast ? SW_HIDE : SW_SHOW);
    UpdateData(FALSE);
}

// Runs while the controls still exist, so the pages can reset their buttons and the list can be
// emptied. The destructor's later calls to OnStop then find no windows and only stop the
// searchers.
void CScoutdemoDlg::OnDestroy()
{
    activePage.OnStop();
    multicastPage.OnStop();
    clearForm();
    clearDeviceList();
}
