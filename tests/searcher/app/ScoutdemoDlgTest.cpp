/*
 * Drives the search dialog without a real screen or device and checks what it shows, sends and
 * opens. A test feeds in devices through the found-device handler, acts on rows, tabs and buttons
 * as a user would, and then looks at the controls, at the calls logged by the fake device access
 * and at the messages and pages kept by the memory backend. A click on a row may itself open a
 * session and log calls, so tests of the change command clear that log between the click and the
 * button press. Web addresses and the version rule are checked as plain functions, with no dialog.
 */
#include "searcher/app/ScoutdemoDlg.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"
#include "searcher/app/Resource.h"
#include "tests/searcher/app/AppTestSupport.h"

namespace {

// The defaults describe a device that a click asks through a session. The model is built from the
// ID (A1 gives IPC-A1), so a row shows which record filled it. The HTTP port is left alone; a test
// that needs one sets it.
SearchDeviceInfo device(const std::string& id, const std::string& ip, const std::string& software = "3.1.0",
                        int type = 1)
{
    SearchDeviceInfo info;
    info.deviceId = id;
    info.deviceType = type;
    info.ipAddress = ip;
    info.controlPort = 30001;
    info.version.setSoftwareVer(software);
    info.productModel = "IPC-" + id;
    return info;
}

HostNetwork adapter(const std::string& ip)
{
    HostNetwork network;
    network.setLocalIp(ip);
    network.setLocalSubnetMask("255.255.255.128");
    network.setGateway("192.168.1.254");
    network.setPrimaryDNSIp("8.8.8.8");
    network.setSpareDNSIp("8.8.4.4");
    return network;
}

// Gives each test a new dialog over a new fake. The members are destroyed in reverse order, so the
// configuration file outlives the dialog that was given its path.
class ScoutdemoDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGuiThread();
        // The backend is not made anew here, so what an earlier test left in its lists has to be
        // dropped.
        backendState().messages.clear();
        backendState().opened.clear();
        auto owned = std::make_unique<FakeDeviceAccess>();
        // The dialog takes ownership in the next step, so the plain pointer must be taken first.
        // It is valid only as long as the dialog lives.
        access = owned.get();
        dialog = std::make_unique<CScoutdemoDlg>(std::move(owned));
        // Has to come before Create, after which the controls already show the texts of the file.
        dialog->setConfigFilePath(config.path);
        ASSERT_TRUE(dialog->Create(nullptr));
    }
    // Destroys the fake together with the dialog, so access must not be used after this.
    void TearDown() override { dialog.reset(); }
    static MemoryBackend& backendState() { return *memoryBackend(); }

    // Calls the handler directly on the test's thread, without a posted message. The pointer often
    // leads to a temporary that dies when the call ends, so the handler must neither keep nor
    // delete it.
    void report(const SearchDeviceInfo& info)
    {
        dialog->OnDeviceFoundMessage(reinterpret_cast<WPARAM>(&info), 0);
    }
    // The false marks a single click, which selects the row and fills the form; a double click is
    // sent with true and opens the web page.
    void click(int row) { dialog->getDeviceList().userClickRow(row, false); }
    // Texts of the messages since the list was last cleared, oldest first. Comparing the whole
    // list also catches a message too many.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> texts;
        for (const auto& m : memoryBackend()->messages)
            texts.push_back(m.text);
        return texts;
    }
    std::string row(int r) const
    {
        ListCtrlEx& list = dialog->getDeviceList();
        std::string text;
        for (int c = 0; c < 6; ++c)
            text += (c ? "|" : "") + list.GetItemText(r, c);
        return text;
    }

    TempConfig config{sampleConfig()};
    FakeDeviceAccess* access = nullptr;
    std::unique_ptr<CScoutdemoDlg> dialog;
};

TEST_F(ScoutdemoDlgTest, OpensWithTheFileTextsAndPresets)
{
    EXPECT_EQ(dialog->GetWindowText(), "Scout");
    EXPECT_EQ(dialog->getTab().GetItemCount(), 2);
    EXPECT_EQ(dialog->getTab().GetItemText(1), "Active");
    EXPECT_EQ(dialog->getDeviceList().GetColumnTitle(0), "NO");
    EXPECT_EQ(dialog->getDeviceList().GetColumnTitle(3), "IP");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_NOTE), "Note:Double click to open device's webserver");  // empty key
    EXPECT_EQ(dialog->GetDlgItemText(IDC_CLEAN_ALL), "");  // missing key: empty caption
    EXPECT_EQ(dialog->GetDlgItemText(IDC_SUBNET_MASK), "255.255.0.0");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_USER_NAME), "admin");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_PASSWORD), "quorv");
    EXPECT_TRUE(static_cast<CEdit*>(dialog->GetDlgItem(IDC_PASSWORD))->isPassword());
    EXPECT_EQ(dialog->IsDlgButtonChecked(IDC_USE_IP), 1);
    EXPECT_EQ(dialog->IsDlgButtonChecked(IDC_AUTO_GET_IP), 0);
    auto* combo = static_cast<CComboBox*>(dialog->GetDlgItem(IDC_IP_PROTO_VER));
    EXPECT_FALSE(combo->IsWindowVisible());
    // The list is hidden, yet it must have a selected item whose data is 1.
    EXPECT_EQ(combo->GetItemData(combo->GetCurSel()), 1u);
    EXPECT_EQ(dialog->getMulticastPage().GetDlgItemText(IDC_MC_START), "Go");
    EXPECT_EQ(dialog->getActivePage().GetDlgItemText(IDC_AS_ADD), "Add");  // the page's own word
    EXPECT_TRUE(dialog->getMulticastPage().IsWindowVisible());
    EXPECT_FALSE(dialog->getActivePage().IsWindowVisible());
    EXPECT_TRUE(backendState().pictures.empty());  // isSupport=FALSE
}

TEST(ScoutdemoDlgLogo, TheLogoIsDrawnOnEveryPaintIntoItsCorner)
{
    setGuiThread();
    std::string text = sampleConfig();
    // 15 is the length of the text replaced. If the sample lacked that text, find would return
    // npos and replace would throw, so the test cannot go on with the logo switched off.
    text.replace(text.find("isSupport=FALSE"), 15, "isSupport=TRUE");
    TempConfig config(text);
    // A backend of its own keeps this dialog's drawings apart. It is declared before the dialog
    // and therefore outlives it.
    MemoryBackend screen;
    CScoutdemoDlg dialog(std::make_unique<FakeDeviceAccess>());
    dialog.useBackend(screen);
    dialog.setConfigFilePath(config.path);
    ASSERT_TRUE(dialog.Create(nullptr));
    // Drops whatever was drawn during Create, so the two pictures counted below come from the two
    // paints alone.
    screen.pictures.clear();
    screen.pictureRects.clear();
    dialog.dispatchPaint();
    dialog.dispatchPaint();
    ASSERT_EQ(screen.pictures.size(), 2u);
    // Compares only the last eight characters, the length of "logo.bmp", because the folder in
    // front depends on where the file is looked for.
    EXPECT_EQ(screen.pictures[0].substr(screen.pictures[0].size() - 8), "logo.bmp");
    // Its corner: from the client area's top and right edges, beside the tabs
    // and above the settings form, never over either.
    CRect client;
    dialog.GetClientRect(&client);
    const CRect tabs = dialog.GetDlgItem(IDC_TAB)->GetWindowRect();
    const CRect form = dialog.GetDlgItem(IDC_GROUP_SETTINGS)->GetWindowRect();
    // The left edge is the one farther right of 662 pixels from the client's left and 4 pixels
    // past the tabs. The bottom is the higher one of 503 pixels above the client's bottom and 4
    // pixels above the form.
    const CRect expected(std::max(client.left + 662, tabs.right + 4), client.top + 10, client.right - 41,
                         std::min(client.bottom - 503, form.top - 4));
    EXPECT_EQ(screen.pictureRects[0], expected);
    EXPECT_GT(expected.Width(), 0);
    EXPECT_GT(expected.bottom, expected.top);
    // Shows that the form decides the bottom edge in this layout; otherwise the check of the
    // rectangle would say nothing about keeping clear of the form.
    EXPECT_LT(expected.bottom, client.bottom - 503) << "the form starts above the designed bottom edge";
    EXPECT_EQ(screen.pictureRects[1], expected);
}

TEST_F(ScoutdemoDlgTest, EnterAndEscapeCloseTheDialog)
{
    // The dialog has no OK or Cancel button; the keys reach it as those
    // commands and end it.
    for (int command : {IDOK, IDCANCEL}) {
        // A dialog already ended by one key cannot show what the other does, so each command gets
        // its own.
        CScoutdemoDlg fresh(std::make_unique<FakeDeviceAccess>());
        fresh.setConfigFilePath(config.path);
        ASSERT_TRUE(fresh.Create(nullptr));
        fresh.dispatchCommand(command, BN_CLICKED);
        EXPECT_EQ(fresh.getModalResult(), command);
    }
}

TEST_F(ScoutdemoDlgTest, APortThatIsNoIntegerIsRefusedUnderTheProgramsCaption)
{
    backendState().messages.clear();
    CDialog& page = dialog->getActivePage();
    page.SetDlgItemText(IDC_AS_PORT, "");
    // UpdateData(TRUE) copies the controls into the page's fields and returns FALSE when a text
    // does not convert. The empty port must stop it with exactly one message.
    EXPECT_FALSE(page.UpdateData(TRUE));
    ASSERT_EQ(backendState().messages.size(), 1u);
    EXPECT_EQ(backendState().messages[0].text, "Please enter an integer.");
    EXPECT_EQ(backendState().messages[0].caption, "Scout");
}

TEST_F(ScoutdemoDlgTest, RowsAreAppendedOrUpdatedByDeviceId)
{
    report(device("A1", "10.0.0.5"));
    report(device("B2", "10.0.0.6"));
    // The second report of A1 changes address, version and model at once, which separates the
    // column that is refreshed from those that keep the first report's text.
    SearchDeviceInfo moved = device("A1", "10.0.0.50", "9.9");
    moved.productModel = "Other";
    report(moved);
    ASSERT_EQ(dialog->getDeviceList().GetItemCount(), 2);
    EXPECT_EQ(row(0), "1|A1|30001|10.0.0.50|IPC-A1|3.1.0");  // only the address column changes
    EXPECT_EQ(row(1), "2|B2|30001|10.0.0.6|IPC-B2|3.1.0");
    dialog->getDeviceList().SetItemSelected(0, true);
    click(0);
    EXPECT_EQ(dialog->getSelectedDevice().productModel, "Other");  // the stored record is the new one
    report(device("a1", "10.0.0.7"));                              // IDs compare with case
    EXPECT_EQ(dialog->getDeviceList().GetItemCount(), 3);
}

TEST_F(ScoutdemoDlgTest, CleanAllRestartsTheNumbering)
{
    report(device("A1", "10.0.0.5"));
    report(device("B2", "10.0.0.6"));
    dialog->clickButton(IDC_CLEAN_ALL);
    EXPECT_EQ(dialog->getDeviceList().GetItemCount(), 0);
    // The new row must get number 1, not 3: the count starts again along with the list.
    report(device("C3", "10.0.0.7"));
    EXPECT_EQ(row(0), "1|C3|30001|10.0.0.7|IPC-C3|3.1.0");
}

TEST_F(ScoutdemoDlgTest, ModifyAfterCleanAllHasNoTarget)
{
    report(device("A1", "10.0.0.5"));
    click(0);
    dialog->clickButton(IDC_CLEAN_ALL);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_DEVICE_ID), "");
    EXPECT_EQ(dialog->getDeviceList().GetNextItem(-1, LVNI_SELECTED), -1);
    // Drops the calls of the click's own session, so that anything logged later comes from the
    // change command.
    access->calls.clear();
    access->multicastCode = 0;
    // Address and mask are valid and multicast would succeed, so the missing selection is the only
    // reason left for a refusal.
    dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
    dialog->SetDlgItemText(IDC_SUBNET_MASK, "255.255.255.0");
    backendState().messages.clear();
    dialog->clickButton(IDC_MOTIFY);
    EXPECT_EQ(shown(), std::vector<std::string>{"pick one"});
    EXPECT_TRUE(access->calls.empty()) << "the device clicked before Clean All was not changed";
}

TEST_F(ScoutdemoDlgTest, SelectionByKeyboardFillsTheFormAndIsTheTarget)
{
    report(device("A1", "10.0.0.5"));
    report(device("B2", "10.0.0.6"));
    click(0);
    // The arrow key moves the selection to the next row.
    dialog->getDeviceList().userKeySelect(1);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_DEVICE_ID), "B2");
    EXPECT_EQ(dialog->getSelectedDevice().deviceId, "B2");
    // With the log emptied and multicast succeeding on the first card, the change leaves exactly
    // one call to look at.
    access->calls.clear();
    access->multicastCode = 0;
    dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
    dialog->SetDlgItemText(IDC_SUBNET_MASK, "255.255.255.0");
    dialog->clickButton(IDC_MOTIFY);
    ASSERT_EQ(access->calls.size(), 1u);
    // The spaces on both sides make the search match the whole ID field of the call, not a part of
    // some other word.
    EXPECT_NE(access->calls[0].find(" B2 "), std::string::npos) << access->calls[0];
}

TEST_F(ScoutdemoDlgTest, SortingKeepsOneSelectedRow)
{
    report(device("A1", "10.0.0.5"));
    report(device("B2", "10.0.0.6"));
    report(device("C3", "10.0.0.7"));
    ListCtrlEx& list = dialog->getDeviceList();
    // Row 1 is selected first and row 2 after it. The later one, C3, must replace the earlier one
    // and stay the only selected row through the sort.
    click(1);
    list.userSetSelected(2, true);  // the screen tried to extend the selection
    list.userColumnClick(1);
    std::vector<int> selected;
    // Each search starts after the row found last and -1 ends the walk. The row is then identified
    // by its ID, because the descending sort has moved C3 from row 2 to row 0.
    for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED))
        selected.push_back(r);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(list.GetItemText(selected[0], 1), "C3");
}

TEST_F(ScoutdemoDlgTest, ListenerHandsTheRecordOverFromAnotherThread)
{
    ExampleDeviceInfoListener listener;
    listener.setTargetWindow(dialog->GetSafeHwnd());
    listener.setMessageId(WM_DEVICE_FOUND);
    DeviceSummaryInfo summary;
    summary.setDeviceId("S1");
    summary.setDeviceIP("10.1.1.1");
    summary.setDevicePort(31000);
    summary.setProductModel(ExampleDeviceInfoListener::kInternalRecorderModel);
    summary.setSoftWareInfo("V3.0");
    // A copy that differs in its ID and empty model. It must be dropped; a row for it would show
    // up as a second item.
    DeviceSummaryInfo noModel = summary;
    noModel.setDeviceId("S2");
    noModel.setProductModel("");
    // The thread uses the listener and both summaries by reference, so it has to be joined before
    // they go out of scope. The summary to be dropped goes first, ahead of the one the wait below
    // looks for.
    std::thread searcher([&] {
        listener.onDeviceFound(noModel);
        listener.onDeviceFound(summary);
    });
    ASSERT_TRUE(pumpMessagesUntil([&] { return dialog->getDeviceList().GetItemCount() == 1; }, 10000));
    searcher.join();
    // Handles whatever the thread posted up to its end, so an unwanted extra row would be in the
    // list before it is counted.
    pumpMessages();
    ASSERT_EQ(dialog->getDeviceList().GetItemCount(), 1);
    // The internal model name must have been replaced by the customer's one on the way to the
    // list, while ID, port, address and version pass unchanged.
    EXPECT_EQ(row(0), std::string("1|S1|31000|10.1.1.1|") +
                          ExampleDeviceInfoListener::kCustomerRecorderModel + "|V3.0");
}

TEST_F(ScoutdemoDlgTest, ColumnClicksSortWithMarkers)
{
    report(device("A", "192.168.1.9"));
    report(device("B", "192.168.1.10"));
    report(device("C", "10.0.0.1"));
    ListCtrlEx& list = dialog->getDeviceList();
    list.userColumnClick(3);
    EXPECT_EQ(list.GetColumnTitle(3), std::string("IP") + ListCtrlEx::kDownMarker);
    EXPECT_EQ(list.GetItemText(0, 3), "192.168.1.10");
    list.userColumnClick(3);
    EXPECT_EQ(list.GetColumnTitle(3), std::string("IP") + ListCtrlEx::kUpMarker);
    EXPECT_EQ(list.GetItemText(0, 3), "10.0.0.1");
    EXPECT_EQ(list.GetItemText(2, 3), "192.168.1.10");
    EXPECT_EQ(list.GetItemText(0, 0), "3");  // numbers are not renumbered
    list.userColumnClick(3);
    EXPECT_EQ(list.GetColumnTitle(3), std::string("IP") + ListCtrlEx::kDownMarker);
    // Sorting by another column takes the marker off the old one and starts with descending again,
    // whatever direction the old column had.
    list.userColumnClick(1);
    EXPECT_EQ(list.GetColumnTitle(3), "IP");
    EXPECT_EQ(list.GetColumnTitle(1), std::string("ID") + ListCtrlEx::kDownMarker);
    EXPECT_EQ(list.GetItemText(0, 1), "C");
}

TEST_F(ScoutdemoDlgTest, TheNumberColumnSortsByNumberAndTheMarkerFollowsTheSort)
{
    // Twelve rows are needed to bring in numbers of two digits: sorted as text, 9 would head the
    // descending order and 10 would follow 1 in the ascending one.
    for (int i = 0; i < 12; ++i)
        report(device("D" + std::to_string(i), "10.0.0." + std::to_string(i + 1)));
    ListCtrlEx& list = dialog->getDeviceList();
    list.userColumnClick(0);  // descending
    EXPECT_EQ(list.GetColumnTitle(0), std::string("NO") + ListCtrlEx::kDownMarker);
    EXPECT_EQ(list.GetItemText(0, 0), "12");
    EXPECT_EQ(list.GetItemText(11, 0), "1");
    list.userColumnClick(0);  // ascending
    EXPECT_EQ(list.GetColumnTitle(0), std::string("NO") + ListCtrlEx::kUpMarker);
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(list.GetItemText(r, 0), std::to_string(r + 1));
    // All devices here have port 30001, so this step checks only that the marker moves.
    list.userColumnClick(2);  // the port column, descending
    EXPECT_EQ(list.GetColumnTitle(0), "NO");
    EXPECT_EQ(list.GetColumnTitle(2), std::string("Port") + ListCtrlEx::kDownMarker);
}

TEST_F(ScoutdemoDlgTest, SearchPagesLieInsideTheTabsDisplayArea)
{
    CTabCtrl& tab = dialog->getTab();
    CRect area;
    tab.GetClientRect(&area);
    // With FALSE, AdjustRect turns the control's whole rectangle into the display area by taking
    // off the strip of items and the borders. The pages have to lie within what is left.
    tab.AdjustRect(FALSE, &area);
    EXPECT_GT(area.top, 0) << "below the strip of items";
    CDialog* pages[] = {&dialog->getMulticastPage(), &dialog->getActivePage()};
    for (CDialog* page : pages) {
        const CRect r = page->GetWindowRect();
        EXPECT_GE(r.top, area.top);
        EXPECT_GE(r.left, area.left);
        EXPECT_LE(r.right, area.right);
        EXPECT_LE(r.bottom, area.bottom);
        for (CWnd* control : page->controls()) {
            const CRect c = control->GetWindowRect();
            // A control's rectangle is counted from its page's corner, so that corner is added
            // before comparing with the tab's area.
            EXPECT_LE(r.left + c.right, area.right) << "control " << control->GetDlgCtrlID();
            EXPECT_LE(r.top + c.bottom, area.bottom) << "control " << control->GetDlgCtrlID();
        }
    }
}

TEST_F(ScoutdemoDlgTest, ColumnsAreWideEnoughForTheirTexts)
{
    // About 6 pixels a character plus the cell's margins: four-digit row
    // numbers, IDs of 16 characters, addresses of 15.
    const struct {
        int column;
        int characters;
    } needs[] = {{0, 4}, {1, 16}, {2, 5}, {3, 15}};
    // Seven pixels a character and 12 for the margins, slightly more than the estimate above: 4
    // characters need 40 pixels, 16 need 124, 5 need 47 and 15 need 117.
    for (const auto& n : needs)
        EXPECT_GE(dialog->getDeviceList().GetColumnWidth(n.column), n.characters * 7 + 12)
            << "column " << n.column;
}

TEST_F(ScoutdemoDlgTest, ClickReadsTheSettingsThroughASession)
{
    // The device's address is in the second entry, so the read has to look past the first one to
    // find the settings.
    access->networks = {adapter("10.9.9.9"), adapter("10.0.0.5")};
    report(device("A1", "10.0.0.5"));
    click(0);
    // A click only reads: the log has a "get" but no "set", and the session is closed afterwards.
    EXPECT_EQ(access->calls, (std::vector<std::string>{"login 10.0.0.5:30001 v1 admin 5000", "bind 42", "get",
                                                       "logout 42"}));
    EXPECT_EQ(dialog->GetDlgItemText(IDC_DEVICE_ID), "A1");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_DEVICE_IP), "10.0.0.5");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_SUBNET_MASK), "255.255.255.128");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_GATEWAY), "192.168.1.254");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_SPARE_DNS), "8.8.4.4");
    EXPECT_TRUE(shown().empty());
}

TEST_F(ScoutdemoDlgTest, ClickLogsOutOnEveryFailedRead)
{
    // The cases break the read one step later each time: login with a wrong account, login for
    // another reason, bind, get, and finally the search for the address. A logout is expected only
    // once a login has succeeded, and a message only for the wrong account.
    struct Case {
        int loginCode;
        bool bindOk;
        int getCode;
        std::vector<std::string> calls;
        bool wrongAccount;
    } cases[] = {
        {-502, true, 0, {"login"}, true},
        {-213, true, 0, {"login"}, false},
        {0, false, 0, {"login", "bind 42", "logout 42"}, false},
        {0, true, -212, {"login", "bind 42", "get", "logout 42"}, false},
        {0, true, 0, {"login", "bind 42", "get", "logout 42"}, false},  // no adapter with the address
    };
    report(device("A1", "10.0.0.5"));
    for (const Case& c : cases) {
        access->calls.clear();
        backendState().messages.clear();
        access->loginCode = c.loginCode;
        access->bindOk = c.bindOk;
        access->getCode = c.getCode;
        access->networks = {adapter("10.9.9.9")};
        click(0);
        // The table holds shortened calls such as "login", so the number of calls is compared
        // first and then only the beginning of the last one.
        ASSERT_EQ(access->calls.size(), c.calls.size()) << c.loginCode << c.bindOk << c.getCode;
        EXPECT_EQ(access->calls.back().substr(0, c.calls.back().size()), c.calls.back());
        EXPECT_EQ(dialog->GetDlgItemText(IDC_SUBNET_MASK), "255.255.255.0");
        EXPECT_EQ(dialog->GetDlgItemText(IDC_GATEWAY), "");
        EXPECT_EQ(shown(),
                  c.wrongAccount ? std::vector<std::string>{kWrongAccountText} : std::vector<std::string>{});
    }
}

TEST_F(ScoutdemoDlgTest, OlderDevicesAreNotAskedThroughASession)
{
    // V1.2 counts as an older version, so the click must fill the form with the same mask as a
    // failed read, without a login.
    report(device("OLD", "10.0.0.5", "V1.2"));
    click(0);
    EXPECT_TRUE(access->calls.empty());
    EXPECT_EQ(dialog->GetDlgItemText(IDC_SUBNET_MASK), "255.255.255.0");
}

TEST_F(ScoutdemoDlgTest, EmptyAccountAsksTheUserFirst)
{
    report(device("A1", "10.0.0.5"));
    dialog->SetDlgItemText(IDC_USER_NAME, "");
    // The script plays the user while the account dialog is open. It must be set before the click,
    // because the click opens that dialog and continues only when it has closed.
    memoryBackend()->setModalScript(IDD_USER_INFO, [](CDialog& ask) {
        ask.clickButton(IDC_UI_OK);  // both empty: refused, stays open
        EXPECT_FALSE(memoryBackend()->messages.empty());
        EXPECT_EQ(memoryBackend()->messages.back().text, "test");
        ask.SetDlgItemText(IDC_UI_USER_NAME, "operator");
        ask.SetDlgItemText(IDC_UI_PASSWORD, "secret");
        ask.clickButton(IDC_UI_OK);
        // Passes on the result of the accepted OK; the name and password typed here then go into
        // the form and the login.
        return ask.getModalResult();
    });
    click(0);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_USER_NAME), "operator");
    EXPECT_EQ(access->calls.front(), "login 10.0.0.5:30001 v1 operator 5000");
    memoryBackend()->setModalScript(IDD_USER_INFO, [](CDialog&) { return IDCANCEL; });
    dialog->SetDlgItemText(IDC_USER_NAME, "");
    access->calls.clear();
    click(0);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_USER_NAME), "");  // cancelled: unchanged, still read
    // The two spaces before 5000 enclose the empty user name: the login is still tried after a
    // cancel.
    EXPECT_EQ(access->calls.front(), "login 10.0.0.5:30001 v1  5000");
}

// Ports 0 and 80 are left out of the address, other ports are appended, and IPv6 addresses are put
// in brackets. Host names, extra text after an address and IPv6 zones such as %eth0 are refused.
TEST(WebPageUrl, OnlyAddressLiteralsMakeAUrl)
{
    struct Case {
        const char* ip;
        int port;
        const char* url;  // null: refused
    } cases[] = {
        {"192.168.1.5", 0, "http://192.168.1.5"},
        {"192.168.1.5", 80, "http://192.168.1.5"},
        {"192.168.1.5", 8080, "http://192.168.1.5:8080"},
        {"fe80::1", 0, "http://[fe80::1]"},
        {"2001:db8::5", 8443, "http://[2001:db8::5]:8443"},
        {"", 0, nullptr},
        {"example.com", 0, nullptr},
        {"1.2.3.4; rm -rf /", 0, nullptr},
        {"1.2.3.4/evil", 0, nullptr},
        {"fe80::1%eth0", 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string url;
        bool made = buildWebPageUrl(c.ip, c.port, url);
        EXPECT_EQ(made, c.url != nullptr) << c.ip;
        // The output text is compared only when a URL was made; what it holds after a refusal is
        // not laid down here.
        if (c.url != nullptr) {
            EXPECT_EQ(url, c.url);
        }
    }
}

TEST_F(ScoutdemoDlgTest, DoubleClickOpensTheWebPageOfAnAddressOnly)
{
    SearchDeviceInfo web = device("A1", "10.0.0.5");
    web.httpPort = 8080;
    report(web);
    // Double-clicking this row must open nothing, so the list of opened pages ends up with the
    // first device's page alone.
    report(device("B2", "not-an-address"));
    dialog->getDeviceList().userClickRow(0, true);
    dialog->getDeviceList().userClickRow(1, true);
    EXPECT_EQ(backendState().opened, std::vector<std::string>{"http://10.0.0.5:8080"});
}

TEST_F(ScoutdemoDlgTest, DoubleClickWithoutABrowserSaysSo)
{
    report(device("A1", "10.0.0.5"));
    backendState().shellOpenSucceeds = false;
    dialog->getDeviceList().userClickRow(0, true);
    // SetUp does not restore this flag, so it is put back here before the checks. The failed
    // attempt is still recorded as opened, which shows that the page was tried before the message
    // appeared.
    backendState().shellOpenSucceeds = true;
    EXPECT_EQ(backendState().opened, std::vector<std::string>{"http://10.0.0.5"});
    EXPECT_EQ(shown(), std::vector<std::string>{kNoBrowserText});
}

// In these cases a version is older when it starts with V or T in either case, followed by 1 or 2
// and at least one more character. So "v1x" is older without a dot, while "V1" is too short and
// counts as an SDK version.
TEST(VersionRule, OlderDevicesAreRecognisedByTheirVersionText)
{
    struct Case {
        const char* version;
        bool sdk;
    } cases[] = {{"V1.2", false}, {"t2.0", false}, {"v1x", false}, {"T1.0.5", false}, {"V3.0", true},
                 {"x1.5", true},  {"V1", true},    {"v", true},    {"", true},        {"1.2.3", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isSdkVersion(c.version), c.sdk) << c.version;
}

TEST_F(ScoutdemoDlgTest, MotifyWithoutASelectedDeviceIsRefused)
{
    // The address is filled in and the mask has its preset, so only the missing device can cause
    // the refusal.
    dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
    dialog->clickButton(IDC_MOTIFY);
    EXPECT_EQ(shown(), std::vector<std::string>{"pick one"});
    EXPECT_TRUE(access->calls.empty());
}

TEST_F(ScoutdemoDlgTest, FixedAddressingNeedsAddressAndMask)
{
    // With V1.0 the click opens no session, so the call log can be checked at the end without
    // clearing it. The click also fills in a mask, which leaves the address as the only gap at the
    // first press.
    report(device("A1", "10.0.0.5", "V1.0"));
    click(0);
    dialog->SetDlgItemText(IDC_DEVICE_IP, "");
    dialog->clickButton(IDC_MOTIFY);
    dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
    dialog->SetDlgItemText(IDC_SUBNET_MASK, "");
    dialog->clickButton(IDC_MOTIFY);
    EXPECT_EQ(shown(), (std::vector<std::string>{"no ip", "no mask"}));
    EXPECT_TRUE(access->calls.empty());
}

TEST_F(ScoutdemoDlgTest, FixedAddressingRefusesAddressesNoDeviceCouldUse)
{
    report(device("A1", "10.0.0.5", "V3.0"));
    click(0);
    access->calls.clear();
    access->multicastCode = 0;
    struct Case {
        int field;
        const char* text;
        const char* shown;
    } cases[] = {
        {IDC_DEVICE_IP, "abc", "The device IP is not a valid address."},
        {IDC_SUBNET_MASK, "255.0.255.0", "The subnet mask is not a valid mask (ones followed by zeros)."},
        {IDC_GATEWAY, "10.0.0.300", "The default gateway is not a valid address."},
        {IDC_SPARE_DNS, "dns", "A DNS server is not a valid address."},
    };
    for (const Case& c : cases) {
        dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
        dialog->SetDlgItemText(IDC_SUBNET_MASK, "255.255.255.0");
        dialog->SetDlgItemText(IDC_GATEWAY, "");
        dialog->SetDlgItemText(IDC_PRIMARY_DNS, "");
        dialog->SetDlgItemText(IDC_SPARE_DNS, "");
        dialog->SetDlgItemText(c.field, c.text);
        backendState().messages.clear();
        dialog->clickButton(IDC_MOTIFY);
        EXPECT_EQ(shown(), std::vector<std::string>{c.shown}) << c.text;
    }
    EXPECT_TRUE(access->calls.empty()) << "nothing reached the device";
    // Empty gateway and DNS are allowed.
    dialog->SetDlgItemText(IDC_SPARE_DNS, "");
    // Only the spare DNS still held a bad text after the last case. With it emptied, the same form
    // goes through, which shows that the refusals came from the contents.
    backendState().messages.clear();
    dialog->clickButton(IDC_MOTIFY);
    EXPECT_EQ(shown(), std::vector<std::string>{"changed"});
}

TEST_F(ScoutdemoDlgTest, AutomaticAddressingSendsWithEmptyFields)
{
    report(device("A1", "10.0.0.5", "V3.0"));
    click(0);
    access->calls.clear();
    access->multicastCode = 0;
    dialog->clickButton(IDC_AUTO_GET_IP);
    EXPECT_FALSE(dialog->GetDlgItem(IDC_DEVICE_IP)->IsWindowEnabled());
    // Under fixed addressing these empty fields would be refused with "no ip"; with the box
    // checked they must not hold up the change.
    dialog->SetDlgItemText(IDC_DEVICE_IP, "");
    dialog->SetDlgItemText(IDC_SUBNET_MASK, "");
    dialog->clickButton(IDC_MOTIFY);
    // The two spaces after A1 enclose the empty new address; "dhcp" takes the place of a fixed
    // one.
    EXPECT_EQ(access->calls, std::vector<std::string>{"sdk eth0 10.0.0.9 A1  dhcp"});
    EXPECT_EQ(shown(), std::vector<std::string>{"changed"});
}

TEST_F(ScoutdemoDlgTest, NetworkChangeTakesTheRoadOfTheDeviceGeneration)
{
    struct Case {
        const char* version;
        int type;
        const char* firstCall;
    } cases[] = {
        {"V1.2", 1, "old eth0 0.0.0.0 A1 10.0.0.8"},       {"t2.0", 1, "old eth0 0.0.0.0 A1 10.0.0.8"},
        {"V3.0", 1, "sdk eth0 10.0.0.9 A1 10.0.0.8"},      {"V1", 1, "sdk eth0 10.0.0.9 A1 10.0.0.8"},
        {"V1.2", 5, "login 10.0.0.5:30001 v1 admin 5000"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty list, so A1 is added as a new row 0 with its own version
        // and type.
        dialog->OnCleanAll();
        report(device("A1", "10.0.0.5", c.version, c.type));
        access->loginCode = -1;  // keep the click's session read short
        click(0);
        access->calls.clear();
        backendState().messages.clear();
        access->multicastCode = 0;
        dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
        dialog->clickButton(IDC_MOTIFY);
        ASSERT_FALSE(access->calls.empty()) << c.version;
        EXPECT_EQ(access->calls.front(), c.firstCall) << c.version << " type " << c.type;
        // The type 5 case is left out because its login fails with the -1 set above, so no change
        // is made. A multicast that succeeds on the first card ends after one call.
        if (c.type != 5) {
            EXPECT_EQ(access->calls.size(), 1u);
            EXPECT_EQ(shown(), std::vector<std::string>{"changed"});
            // The stored record takes the new address at once, so a further change starts from it
            // although the row still shows the old one.
            EXPECT_EQ(dialog->getSelectedDevice().ipAddress, "10.0.0.8");
            EXPECT_EQ(dialog->getDeviceList().GetItemText(0, 3), "10.0.0.5");  // the row waits for a report
        }
    }
}

TEST_F(ScoutdemoDlgTest, FailedMulticastFallsBackToTheSessionOnEveryCard)
{
    // The multicast code is left as the fake sets it, which is a failure, so both cards are tried
    // before the login.
    access->networks = {adapter("10.0.0.5")};
    report(device("A1", "10.0.0.5", "V3.0"));
    click(0);
    access->calls.clear();
    dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
    dialog->clickButton(IDC_MOTIFY);
    EXPECT_EQ(access->calls,
              (std::vector<std::string>{"sdk eth0 10.0.0.9 A1 10.0.0.8", "sdk eth1 10.0.0.9 A1 10.0.0.8",
                                        "login 10.0.0.5:30001 v1 admin 5000", "bind 42", "get", "set",
                                        "logout 42"}));
    ASSERT_EQ(access->written.size(), 1u);
    EXPECT_EQ(access->written[0].getLocalIp(), "10.0.0.8");
    // Unlike after a multicast, the row changes at once here, because the session has confirmed
    // that the settings were written.
    EXPECT_EQ(dialog->getDeviceList().GetItemText(0, 3), "10.0.0.8");
    EXPECT_EQ(dialog->getSelectedDevice().ipAddress, "10.0.0.8");
    EXPECT_EQ(shown(), std::vector<std::string>{"changed"});
}

TEST_F(ScoutdemoDlgTest, SessionChangeLogsOutOnEveryFailure)
{
    // The failures come in the order of the session's steps: login, bind, get, no adapter with the
    // device's address, set. Only the wrong account has its own text; the others share one
    // message. After a failed login there is no session, so the last call is the login itself.
    struct Case {
        int loginCode;
        bool bindOk;
        int getCode;
        int setCode;
        const char* adapterIp;
        const char* lastCall;
        const char* text;
    } cases[] = {
        {-502, true, 0, 0, "10.0.0.5", "login", kWrongAccountText},
        {0, false, 0, 0, "10.0.0.5", "logout 42", kOtherGatewayText},
        {0, true, -213, 0, "10.0.0.5", "logout 42", kOtherGatewayText},
        {0, true, 0, 0, "10.7.7.7", "logout 42", kOtherGatewayText},
        {0, true, 0, -1, "10.0.0.5", "logout 42", kOtherGatewayText},
    };
    report(device("A1", "10.0.0.5", "V3.0", 5));
    // Makes the click's own read fail at the login; each case below sets its own codes before
    // pressing the button.
    access->loginCode = -1;
    click(0);
    for (const Case& c : cases) {
        access->calls.clear();
        backendState().messages.clear();
        access->loginCode = c.loginCode;
        access->bindOk = c.bindOk;
        access->getCode = c.getCode;
        access->setCode = c.setCode;
        access->networks = {adapter(c.adapterIp)};
        dialog->SetDlgItemText(IDC_DEVICE_IP, "10.0.0.8");
        dialog->clickButton(IDC_MOTIFY);
        ASSERT_FALSE(access->calls.empty());
        EXPECT_EQ(access->calls.back().substr(0, std::string(c.lastCall).size()), c.lastCall);
        EXPECT_EQ(shown(), std::vector<std::string>{c.text});
        // A failed change must leave the row at the old address, which is also the one the next
        // case logs in to.
        EXPECT_EQ(dialog->getDeviceList().GetItemText(0, 3), "10.0.0.5");
    }
}

TEST_F(ScoutdemoDlgTest, TabSwitchEmptiesTheListAndTheRanges)
{
    report(device("A1", "10.0.0.5"));
    ActiveSearch2& page = dialog->getActivePage();
    // Changing the tab must drop the devices found so far, as they belong to the other kind of
    // search.
    dialog->getTab().userSelect(1);
    EXPECT_EQ(dialog->getDeviceList().GetItemCount(), 0);
    EXPECT_TRUE(page.IsWindowVisible());
    page.SetDlgItemText(IDC_AS_BEGIN_IP, "10.0.0.1");
    page.SetDlgItemText(IDC_AS_END_IP, "10.0.0.9");
    page.clickButton(IDC_AS_ADD);
    EXPECT_EQ(page.getRangeList().GetItemCount(), 1);
    // Going back must empty the range list too, so the range added above does not return with the
    // next visit to this page.
    dialog->getTab().userSelect(0);
    EXPECT_EQ(page.getRangeList().GetItemCount(), 0);
    EXPECT_FALSE(page.IsWindowVisible());
}

}  // namespace
