/*
 * Runs the main dialog: it logs in, reads channel 0's encoding record, shows one stream type at a
 * time and writes the record back on "Save". m_record holds the edits of all stream types, while
 * the controls hold only those of m_currentStream. They must therefore be stored before another
 * type is shown or the record is sent. EncodingModel decides the contents and the checks; each
 * bit-rate fill leaves its bounds and doubled frame rate in members for the next store.
 */
#include "channeltool/TallysetDlg.h"

#include <cstdio>

#include "channeltool/AboutDlg.h"
#include "channeltool/DeviceLogin.h"
#include "channeltool/LoginDlg.h"
#include "channeltool/ProgramIcon.h"
#include "channeltool/Resource.h"

namespace {

// The tool keeps no state about a lost connection: the next read or save
// fails and says so.
void onDisconnect(int32_t, const char*, int32_t, uint32_t) {}

}  // namespace

CTallysetDlg::CTallysetDlg(const ToolCommandLine& commandLine, const ToolSettings& settings)
    : CDialog(tallysetTemplate()), m_commandLine(commandLine), m_settings(settings)
{
}

// Virtual calls made from here still reach this class's OnDestroy, which they no longer would from
// the base class's destructor.
CTallysetDlg::~CTallysetDlg()
{
    DestroyWindow();
}

// The cast is unchecked, so id must name a combo box of the template.
CComboBox& CTallysetDlg::combo(int id) const
{
    return *static_cast<CComboBox*>(GetDlgItem(id));
}

void CTallysetDlg::showMessage(const char* text)
{
    MessageBox(text, "Tallyset", MB_OK);
}

BOOL CTallysetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    std::string about = IDS_ABOUTBOX;
    if (!about.empty()) {
        // FALSE asks for the window's own copy of the system menu, which can be changed; TRUE
        // would reset it.
        CMenu* menu = GetSystemMenu(FALSE);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
    SetIcon(ProgramIcon(), TRUE);
    SetIcon(ProgramIcon(), FALSE);

    // The SDK has to be initialised before logIn uses it; OnDestroy has the matching cleanup.
    NetSdk_Init(onDisconnect, 0);
    m_loginHandle = 0;
    m_frameRateValue = 0;
    m_currentStream = 0;

    m_loginHandle = logIn();
    // A cancelled login dialog also gives 0 and ends here, as a refused login does.
    if (m_loginHandle == 0) {
        showMessage(EncodingModel::kFailLogin);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The boxes need their items before showStreamType can select any.
    fillCombos();
    if (!readRecord()) {
        showMessage(EncodingModel::kFailGetConfig);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    showStreamType(0);
    return TRUE;
}

// An address on the command line skips the login dialog, and the other command-line values are
// then used as they are, even when empty.
int32_t CTallysetDlg::logIn()
{
    if (!m_commandLine.address.empty())
        return logInTo(m_commandLine.address, m_commandLine.port, m_commandLine.user, m_commandLine.password);
    CLoginDlg login(m_settings.presetPassword, this);
    if (login.DoModal() != IDOK)
        return 0;
    return logInTo(login.m_address, login.m_port, login.m_user, login.m_password);
}

int32_t CTallysetDlg::logInTo(const std::string& address, int port, const std::string& user,
                              const std::string& password)
{
    int32_t error = NETSDK_OK;
    const int32_t handle = LoginToDevice(address, port, user, password, &m_deviceInfo, &error);
    // The box says only "Fail to login!!"; the cause goes to standard error.
    if (handle == 0)
        std::fprintf(stderr, "tallyset: cannot log in to %s:%d as %s: %s\n", address.c_str(), port,
                     user.c_str(), LoginFailureCause(error));
    return handle;
}

bool CTallysetDlg::readRecord()
{
    // A failed read leaves a zeroed record, since the local copy replaces it only after both
    // checks.
    m_record = EncodingRecord();
    EncodingRecord read;
    uint32_t returned = 0;
    if (NetSdk_GetConfig(m_loginHandle, kEncodingConfigCommand, kEncodingChannel, read.bytes.data(),
                         static_cast<uint32_t>(read.bytes.size()), &returned, kConfigWaitMs) == 0)
        return false;
    // A short record would leave bytes the device never sent, and "Save"
    // would write them back: it counts as a failed read.
    if (returned != read.bytes.size())
        return false;
    m_record = read;
    return true;
}

// Items are added in the order EncodingModel numbers them, because the selected index is what its
// functions take: resolution item 2 must be 720P, and frame-rate item 0 must be 1.
void CTallysetDlg::fillCombos()
{
    CComboBox& streams = combo(IDC_STREAM_TYPE);
    for (const char* text : EncodingModel::streamTypeTexts())
        streams.AddString(text);
    for (const char* text : EncodingModel::resolutionTexts())
        combo(IDC_RESOLUTION).AddString(text);
    for (const std::string& text : EncodingModel::frameRateTexts())
        combo(IDC_FRAME_RATE).AddString(text);
    streams.SetCurSel(0);
}

void CTallysetDlg::fillBitRates(int resolutionItem, int frameRateItem)
{
    BitRateFill fill = EncodingModel::fillBitRates(resolutionItem, frameRateItem);
    CComboBox& rates = combo(IDC_BIT_RATE);
    rates.ResetContent();
    // The rate travels as item data, so the store need not parse the text; "Customized" carries
    // kCustomized.
    for (const BitRateItem& item : fill.items)
        rates.SetItemData(rates.AddString(item.text), static_cast<uintptr_t>(item.data));
    rates.SetCurSel(fill.selected);
    // storeStreamType checks a custom rate against these bounds, so they must belong to the list
    // now in the box.
    m_lowestBitRate = fill.lowest;
    m_highestBitRate = fill.highest;
    m_rangeText = fill.rangeText;
    m_frameRateValue = fill.frameRateValue;
    SetDlgItemText(IDC_BIT_RATE_RANGE, m_rangeText);
}

// The stored rate is selected after the fill, which selects the preselected one. For 720P at 25
// frames per second with 4096 stored, the fill picks 1792 at index 1 and the later call moves to
// index 3.
void CTallysetDlg::showStreamType(int s)
{
    StreamShown shown = EncodingModel::showStream(m_record, s);
    combo(IDC_RESOLUTION).SetCurSel(shown.resolutionItem);
    combo(IDC_FRAME_RATE).SetCurSel(shown.frameRateItem);
    fillBitRates(shown.resolutionItem, shown.frameRateItem);
    combo(IDC_BIT_RATE).SetCurSel(shown.bitRateItem);
    SetDlgItemText(IDC_CUSTOM_BIT_RATE, shown.customText);
    GetDlgItem(IDC_CUSTOM_BIT_RATE)->EnableWindow(shown.customEnabled ? TRUE : FALSE);
}

// Writes the controls into the record only; nothing goes to the device. On false the message has
// already been shown, so callers just stop.
bool CTallysetDlg::storeStreamType(int s)
{
    CComboBox& rates = combo(IDC_BIT_RATE);
    StreamChoice choice;
    choice.resolutionItem = combo(IDC_RESOLUTION).GetCurSel();
    choice.frameRateItem = combo(IDC_FRAME_RATE).GetCurSel();
    choice.bitRateData = static_cast<int>(rates.GetItemData(rates.GetCurSel()));
    choice.customText = GetDlgItemText(IDC_CUSTOM_BIT_RATE);
    choice.lowest = m_lowestBitRate;
    choice.highest = m_highestBitRate;
    choice.frameRateValue = m_frameRateValue;
    if (EncodingModel::storeStream(m_record, s, choice))
        return true;
    showMessage(EncodingModel::kInvalidCustom);
    return false;
}

BOOL CTallysetDlg::OnCommand(int id, int code)
{
    // Notifications not handled here return FALSE, which leaves the "Close" button to CDialog.
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_STREAM_TYPE: OnSelchangeStreamType(); return TRUE;
        case IDC_RESOLUTION:
        case IDC_FRAME_RATE: OnSelchangeResolutionOrFrameRate(); return TRUE;
        case IDC_BIT_RATE: OnSelchangeBitRate(); return TRUE;
        }
        return FALSE;
    }
    if (id == IDC_SAVE && code == BN_CLICKED) {
        OnSave();
        return TRUE;
    }
    return FALSE;
}

void CTallysetDlg::OnSelchangeStreamType()
{
    CComboBox& streams = combo(IDC_STREAM_TYPE);
    if (!storeStreamType(m_currentStream)) {
        // The controls still show the old type, so the box goes back to it and the user can
        // correct the rate.
        streams.SetCurSel(m_currentStream);
        return;
    }
    int s = streams.GetCurSel();
    // Only General's resolution can be chosen, because storeStream gives the other types General's
    // code.
    GetDlgItem(IDC_RESOLUTION)->EnableWindow(s == 0 ? TRUE : FALSE);
    showStreamType(s);
    m_currentStream = s;
}

// The old rate may be outside the new range, so the list is rebuilt and its preselected rate
// chosen.
void CTallysetDlg::OnSelchangeResolutionOrFrameRate()
{
    fillBitRates(combo(IDC_RESOLUTION).GetCurSel(), combo(IDC_FRAME_RATE).GetCurSel());
}

void CTallysetDlg::OnSelchangeBitRate()
{
    CComboBox& rates = combo(IDC_BIT_RATE);
    bool custom = static_cast<int>(rates.GetItemData(rates.GetCurSel())) == EncodingModel::kCustomized;
    GetDlgItem(IDC_CUSTOM_BIT_RATE)->EnableWindow(custom ? TRUE : FALSE);
}

// The type on screen may have edits that are not yet in the record, so it is stored first; an
// invalid custom rate stops the save before anything is sent.
void CTallysetDlg::OnSave()
{
    if (!storeStreamType(m_currentStream))
        return;
    if (NetSdk_SetConfig(m_loginHandle, kEncodingConfigCommand, kEncodingChannel, m_record.bytes.data(),
                         static_cast<uint32_t>(m_record.bytes.size()), kConfigWaitMs) == 0)
        showMessage(EncodingModel::kFailSaveConfig);
}

void CTallysetDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x0013
    // becomes 0x0010 and matches.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CTallysetDlg::OnDestroy()
{
    CDialog::OnDestroy();
    NetSdk_Cleanup();
}
