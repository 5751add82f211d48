/*
 * Runs the two kinds of search, one page for each. Start gives a pair of searchers the network
 * cards, the filter flag and a listener, starts them and swaps the enabled buttons; Stop ends both
 * and swaps the buttons back. Finds go to the listeners and not through the pages. The multicast
 * page owns its listener, while the active page first collects address ranges in a list and hands
 * them to both of its searchers at each start.
 */
#include "searcher/app/SearchPages.h"

#include <vector>

#include "base/NetworkCards.h"
#include "platform/mfc/ScreenTrace.h"
#include "searcher/SearchIPRange.h"
#include "searcher/app/Resource.h"

namespace {

// Used when the configuration file has no words of its own.
const char kSearchStartFailText[] = "The search could not be started.";
const char kInvalidPortText[] = "The port must be a number from 1 to 65535.";

}  // namespace

MuticastSearch1::MuticastSearch1() : CDialog(muticastSearchTemplate()), startFailText(kSearchStartFailText) {}

MuticastSearch1::~MuticastSearch1() = default;

// Takes ownership of value, so the caller must not delete it and keeps at most a plain pointer.
void MuticastSearch1::setDiscoveryListener(IDeviceDiscoveryListener* value)
{
    listener = SafePointer<IDeviceDiscoveryListener>(value);
}

void MuticastSearch1::loadTexts(const UITexts& texts)
{
    SetDlgItemText(IDC_MC_START, texts.get("button_Start"));
    SetDlgItemText(IDC_MC_STOP, texts.get("button_Stop"));
    startFailText = texts.getOr("msg_searchStartFail", kSearchStartFailText);
    caption = texts.get("AppCaption");
}

BOOL MuticastSearch1::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return FALSE;
    if (id == IDC_MC_START) {
        OnStart();
        return TRUE;
    }
    if (id == IDC_MC_STOP) {
        OnStop();
        return TRUE;
    }
    return FALSE;
}

void MuticastSearch1::OnStart()
{
    UpdateData(TRUE);
    std::vector<std::string> names;
    // The cards are listed anew at each start, so one added or removed since the last search is
    // taken into account.
    getNetworkCardNameList(names);
    discoveryService.setNetworkCardNameList(names);
    discoveryService.setDeviceDiscoveryListener(listener);
    discoveryService.setDeviceFilterFlag(true);
    // If the first searcher fails, the second is not started and the buttons stay as they are, so
    // Start can be pressed again.
    if (discoveryService.start() != 0) {
        MessageBox(startFailText, caption, MB_OK);
        return;
    }
    searcherTool.setNetworkCardNameList(names);
    searcherTool.setDeviceFilterFlag(true);
    // The tool gets a plain pointer, which is good for as long as this page's owning pointer keeps
    // the listener.
    searcherTool.setDeviceSearcherListener(listener.get());
    searcherTool.start();
    GetDlgItem(IDC_MC_START)->EnableWindow(FALSE);
    GetDlgItem(IDC_MC_STOP)->EnableWindow(TRUE);
    screenTrace("search started %d", IDD_MUTICAST_SEARCH);
}

void MuticastSearch1::OnStop()
{
    discoveryService.stop();
    searcherTool.stop();
    // The main dialog also calls this from its destructor, when there may be no window. The
    // searchers are stopped in any case, but GetDlgItem would have no button to return.
    if (!isCreated())
        return;
    GetDlgItem(IDC_MC_START)->EnableWindow(TRUE);
    GetDlgItem(IDC_MC_STOP)->EnableWindow(FALSE);
}

ActiveSearch2::ActiveSearch2()
    : CDialog(activeSearchTemplate()), startFailText(kSearchStartFailText), invalidPortText(kInvalidPortText)
{
}

ActiveSearch2::~ActiveSearch2() = default;

void ActiveSearch2::loadTexts(const UITexts& texts, bool withColumns)
{
    std::string begin = texts.getOr("label_BeginIP", "BeginIP");
    std::string end = texts.getOr("label_EndIP", "EndIP");
    std::string port = texts.getOr("label_Port", "Port");
    SetDlgItemText(IDC_AS_LABEL_BEGIN, begin);
    SetDlgItemText(IDC_AS_LABEL_END, end);
    SetDlgItemText(IDC_AS_LABEL_PORT, port);
    SetDlgItemText(IDC_AS_ADD, texts.getOr("button_Add", "Add"));
    SetDlgItemText(IDC_AS_DELETE, texts.getOr("button_Delete", "Delete"));
    SetDlgItemText(IDC_AS_CLEAR, texts.getOr("button_Clear", "Clear"));
    SetDlgItemText(IDC_AS_START, texts.getOr("button_Start", "Start"));
    SetDlgItemText(IDC_AS_STOP, texts.getOr("button_Stop", "Stop"));
    startFailText = texts.getOr("msg_searchStartFail", kSearchStartFailText);
    invalidPortText = texts.getOr("msg_InvalidPort", kInvalidPortText);
    caption = texts.get("AppCaption");
    // Columns are added and never replaced, so only one call may ask for them; a second would give
    // the list six.
    if (!withColumns)
        return;
    rangeList.InsertColumn(0, begin, LVCFMT_LEFT, 140);
    rangeList.InsertColumn(1, end, LVCFMT_LEFT, 140);
    rangeList.InsertColumn(2, port, LVCFMT_LEFT, 65);
    rangeList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_FLATSB);
}

void ActiveSearch2::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_AS_RANGE_LIST, rangeList);
    DDX_Text(dx, IDC_AS_BEGIN_IP, beginIp);
    DDX_Text(dx, IDC_AS_END_IP, endIp);
    DDX_Text(dx, IDC_AS_PORT, searchPort);
}

BOOL ActiveSearch2::OnCommand(int id, int code)
{
    if (id == IDC_AS_BEGIN_IP && code == EN_KILLFOCUS) {
        // Reading and writing back at once makes the edits show the values as the members hold
        // them.
        UpdateData(TRUE);
        UpdateData(FALSE);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
    case IDC_AS_ADD: OnAdd(); return TRUE;
    case IDC_AS_DELETE: OnDelete(); return TRUE;
    case IDC_AS_CLEAR: OnClear(); return TRUE;
    case IDC_AS_START: OnStart(); return TRUE;
    case IDC_AS_STOP: OnStop(); return TRUE;
    }
    return FALSE;
}

void ActiveSearch2::OnAdd()
{
    addRange();
    screenTrace("ranges %d", rangeList.GetItemCount());
}

// Adds a row only if the range and the port both pass; otherwise the list is unchanged and a
// message tells why.
void ActiveSearch2::addRange()
{
    UpdateData(TRUE);
    uint32_t first = 0;
    uint32_t last = 0;
    // Only the status matters here. The numeric bounds in first and last are not used further, as
    // the list keeps the addresses as text.
    SearchIPRangeList::Status status = SearchIPRangeList::checkRange(beginIp, endIp, first, last);
    if (status != SearchIPRangeList::kAdded) {
        MessageBox(describeRangeStatus(status, beginIp, endIp), caption, MB_OK);
        return;
    }
    if (!checkPort())
        return;
    // A range is a duplicate if both texts match exactly, whatever its port, and it is skipped
    // without a message.
    for (int row = 0; row < rangeList.GetItemCount(); ++row)
        if (rangeList.GetItemText(row, 0) == beginIp && rangeList.GetItemText(row, 1) == endIp)
            return;
    int row = rangeList.InsertItem(rangeList.GetItemCount(), beginIp);
    rangeList.SetItemText(row, 1, endIp);
    rangeList.SetItemText(row, 2, std::to_string(searchPort));
    // The counter only goes up, so a new row does not get the number of a deleted one.
    rangeList.SetItemData(row, nextRowData++);
}

void ActiveSearch2::OnDelete()
{
    int row = rangeList.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
        rangeList.DeleteItem(row);
}

void ActiveSearch2::OnClear()
{
    rangeList.DeleteAllItems();
}

// Everything that can be refused is checked before a searcher starts. An empty range list ends the
// call without a message.
void ActiveSearch2::OnStart()
{
    UpdateData(TRUE);
    if (rangeList.GetItemCount() == 0 || !checkPort())
        return;
    // The new tool stays local until the unicast search has started, so a refused range or a
    // failed start leaves the previous tool in place.
    auto tool = std::make_unique<CMSDeviceSearcherTool>();
    if (!giveRanges(*tool))
        return;
    unicastSearcher.setDeviceSearcherListener(searcherListener);
    // checkPort has passed by now, so the cast loses nothing; 65536, for one, would have become 0.
    unicastSearcher.setSearchPort(static_cast<uint16_t>(searchPort));
    unicastSearcher.setSearchCount(1);
    unicastSearcher.setDeviceFilterFlag(true);
    if (unicastSearcher.start() != 0) {
        MessageBox(startFailText, caption, MB_OK);
        return;
    }
    // The previous listener (stopped by Stop) goes with its ranges.
    searcherTool = std::move(tool);
    std::vector<std::string> names;
    getNetworkCardNameList(names);
    searcherTool->setNetworkCardNameList(names);
    searcherTool->setDeviceFilterFlag(true);
    searcherTool->setDeviceSearcherListener(discoveryListener);
    searcherTool->start();
    setRangeButtons(false);
}

bool ActiveSearch2::giveRanges(CMSDeviceSearcherTool& tool)
{
    // The unicast searcher is kept from one start to the next and would otherwise search the old
    // ranges again. The tool is new at each start and needs no clearing.
    unicastSearcher.clearSearchDeviceIPRange();
    for (int row = 0; row < rangeList.GetItemCount(); ++row) {
        std::string first = rangeList.GetItemText(row, 0);
        std::string last = rangeList.GetItemText(row, 1);
        // Both searchers have to accept each range. One that the first refuses is not offered to
        // the second, and the start is given up.
        if (!unicastSearcher.addSearchDeviceIPRange(first, last) ||
            !tool.addSearchDeviceIPRange(first.c_str(), last.c_str())) {
            MessageBox(unicastSearcher.getLastRangeError(), caption, MB_OK);
            return false;
        }
    }
    return true;
}

void ActiveSearch2::OnStop()
{
    unicastSearcher.stop();
    // There is no tool before the first successful start, yet the main dialog calls this on every
    // change to the multicast page and when it closes.
    if (searcherTool)
        searcherTool->stop();
    if (isCreated())
        setRangeButtons(true);
}

bool ActiveSearch2::checkPort()
{
    if (searchPort >= 1 && searchPort <= 65535)
        return true;
    MessageBox(invalidPortText, caption, MB_OK);
    return false;
}

// While a search runs only Stop can be pressed, so the buttons cannot change the list under it.
void ActiveSearch2::setRangeButtons(bool enabled)
{
    for (int id : {IDC_AS_START, IDC_AS_ADD, IDC_AS_CLEAR, IDC_AS_DELETE})
        GetDlgItem(id)->EnableWindow(enabled ? TRUE : FALSE);
    GetDlgItem(IDC_AS_STOP)->EnableWindow(enabled ? FALSE : TRUE);
}
