/*
 * Builds dialogs from templates, moves values between fields and members, and routes clicks to
 * handlers. Create links the dialog to its owner, makes the controls, has the backend make peers
 * and then calls OnInitDialog; tearDown undoes this with pages first. One DoDataExchange serves
 * three passes: binding member controls before they are set up, loading fields and saving them. A
 * click runs from clickButton through dispatchCommand to OnCommand, and from there to OnOK or
 * OnCancel if unhandled. DoModal wraps Create, the backend's loop and DestroyWindow.
 */
#include "platform/mfc/Dialog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"

namespace {

// clickButton and autoRadio cast to CButton by kind alone, so radio buttons and check boxes must
// be made as CButton here, and a member bound to such an item must be one too.
std::unique_ptr<CWnd> makeControl(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Static:
    case ControlKind::Icon: return std::make_unique<CStatic>();
    case ControlKind::Edit: return std::make_unique<CEdit>();
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return std::make_unique<CButton>();
    case ControlKind::ListView: return std::make_unique<CListCtrl>();
    case ControlKind::ComboBox: return std::make_unique<CComboBox>();
    case ControlKind::TabControl: return std::make_unique<CTabCtrl>();
    }
    return std::make_unique<CWnd>();
}

// A whole integer text with optional blanks around it and a sign.
bool parseInteger(const std::string& text, int& out)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would be
    // mistaken for one here.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(begin, &end, 10);
    // long may be wider than int, hence the second range test. " 42 " gives 42, while "4x", "-"
    // and "99999999999" are refused and leave out untouched.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (dx->mode == CDataExchange::Bind)
        dx->m_pDlgWnd->bindMember(id, control);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    // In the bind pass the controls are not set up yet, so there is no text to move.
    if (dx->mode == CDataExchange::Bind)
        return;
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        return;
    if (dx->mode == CDataExchange::Save)
        value = control->GetWindowText();
    else
        control->SetWindowText(value);
}

namespace {

// The title of the window a page or control sits in: the caption the
// program's other message boxes carry, so that the box of a refused value
// is recognisably the program's own.
std::string topLevelTitle(CWnd* window)
{
    // The step limit ends the walk even if the parent chain should loop.
    for (int depth = 0; window->GetParent() != nullptr && depth < 64; ++depth)
        window = window->GetParent();
    return window->GetWindowText();
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    if (dx->mode == CDataExchange::Bind)
        return;
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        return;
    if (dx->mode == CDataExchange::Load) {
        control->SetWindowText(std::to_string(value));
        return;
    }
    int parsed = 0;
    // A refused text leaves value as it was, but other fields of the same pass are still stored,
    // so a failed UpdateData can have changed some members.
    if (parseInteger(control->GetWindowText(), parsed)) {
        value = parsed;
        return;
    }
    // Only the first bad field of a pass shows a box; later ones just keep the pass failed.
    if (!dx->failed)
        dx->m_pDlgWnd->MessageBox("Please enter an integer.", topLevelTitle(dx->m_pDlgWnd), MB_OK);
    dx->failed = true;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text)
{
    entries.push_back(Item{flags, id, (flags & MF_SEPARATOR) != 0 ? std::string() : text});
    return TRUE;
}

CDialog::CDialog(const DialogTemplate& templ, CWnd* parentWnd) : dialogTemplate(templ), modalOwner(parentWnd)
{
    kind = ControlKind::Static;
}

CDialog::~CDialog()
{
    // OnDestroy is left out because a derived class's part is already gone when this destructor
    // runs, so its override could not be reached.
    tearDown(false);
}

IBackend& CDialog::getBackend() const
{
    if (usedBackend != nullptr)
        return *usedBackend;
    if (ownBackend != nullptr)
        return *ownBackend;
    return CWnd::getBackend();
}

// Takes every pointer to child out of the three tables, so that neither lookups nor tearDown touch
// a control that no longer exists.
void CDialog::childGone(CWnd& child)
{
    for (auto it = all.begin(); it != all.end();)
        it = *it == &child ? all.erase(it) : it + 1;
    for (auto it = byId.begin(); it != byId.end();)
        it = it->second == &child ? byId.erase(it) : std::next(it);
    for (auto it = bound.begin(); it != bound.end();)
        it = it->second == &child ? bound.erase(it) : std::next(it);
}

void CDialog::bindMember(int id, CWnd& control)
{
    bound[id] = &control;
}

void CDialog::createControls()
{
    // The bind pass comes first: it fills bound with the dialog's own member controls, and only
    // template items without such a member get a control made and owned here.
    CDataExchange bind(this, CDataExchange::Bind);
    DoDataExchange(&bind);
    for (const DialogItem& item : dialogTemplate.items) {
        CWnd* control = nullptr;
        auto member = bound.find(item.id);
        if (member != bound.end()) {
            control = member->second;
        } else {
            owned.push_back(makeControl(item.kind));
            control = owned.back().get();
        }
        // The template gives position and size, a rectangle wants edges: x 10 with cx 30 runs from
        // 10 to 40.
        CRect units(item.x, item.y, item.x + item.cx, item.y + item.cy);
        control->initControl(this, item.id, item.kind, item.text, units, item.style);
        control->MoveWindow(getBackend().dialogUnitsToPixels(*this, units));
        all.push_back(control);
        // Items with an id of 0 or below cannot be looked up, and of several items sharing an id
        // the first one is found.
        if (item.id > 0 && byId.find(item.id) == byId.end())
            byId[item.id] = control;
    }
}

BOOL CDialog::Create(CWnd* parentWnd)
{
    if (isCreated())
        return FALSE;
    parent = parentWnd;
    usedBackend = &getBackend();
    owner = nullptr;
    // The nearest dialog going up from parentWnd, itself included, becomes the owner and destroys
    // this page along with itself.
    for (CWnd* up = parentWnd; up != nullptr && owner == nullptr; up = up->GetParent())
        owner = dynamic_cast<CDialog*>(up);
    if (owner != nullptr)
        owner->pages.push_back(this);
    text = dialogTemplate.caption;
    registerHandle();
    rect = usedBackend->dialogUnitsToPixels(*this, CRect(0, 0, dialogTemplate.cx, dialogTemplate.cy));
    createControls();
    // Peers are made once all controls exist, and OnInitDialog runs after that, so it may fill
    // controls that are already on the backend.
    usedBackend->dialogCreated(*this);
    OnInitDialog();
    return TRUE;
}

int CDialog::DoModal()
{
    // Set before Create, so an EndDialog from within OnInitDialog is already treated as ending a
    // modal dialog.
    modal = true;
    endedEarly = false;
    modalResult = IDCANCEL;
    if (!Create(modalOwner))
        return -1;
    // If OnInitDialog ended the dialog, the loop is skipped and the code given there is returned.
    int code = endedEarly ? modalResult : getBackend().runModal(*this);
    DestroyWindow();
    modal = false;
    return code;
}

void CDialog::EndDialog(int code)
{
    modalResult = code;
    endedEarly = true;
    // This can reach the backend before runModal was called, when OnInitDialog ends the dialog. On
    // a modeless dialog only the code is noted and the window stays.
    if (modal)
        getBackend().endModal(*this, code);
}

CMenu* CDialog::GetSystemMenu(BOOL)
{
    // The menu is a member of the dialog: the pointer is not the caller's to delete and lasts as
    // long as the dialog does.
    return &systemMenu;
}

HICON CDialog::SetIcon(HICON icon, BOOL big)
{
    HICON& slot = big ? bigIcon : smallIcon;
    HICON previous = slot;
    slot = icon;
    changed(Change::Icon);
    return previous;
}

HICON CDialog::GetIcon(BOOL big) const
{
    return big ? bigIcon : smallIcon;
}

void CDialog::userSysCommand(UINT id)
{
    if (isCreated())
        OnSysCommand(id, 0);
}

void CDialog::OnSysCommand(UINT id, LPARAM)
{
    // Closing by the close box counts as Cancel. Other ids do nothing here.
    if (id == SC_CLOSE)
        OnCancel();
}

void CDialog::DestroyWindow()
{
    tearDown(true);
}

void CDialog::tearDown(bool runOnDestroy)
{
    if (!isCreated())
        return;
    // Pages live inside this dialog's window: they go first, while their
    // parent's peers still exist.
    while (!pages.empty())
        pages.back()->DestroyWindow();
    // The controls and their peers are still there, so OnDestroy can read fields one last time.
    if (runOnDestroy)
        OnDestroy();
    usedBackend->dialogDestroying(*this);
    // Member controls belong to the dialog's class and are only detached; those in owned are
    // destroyed below, after the tables pointing at them are emptied.
    for (CWnd* control : all)
        control->detachWindow();
    all.clear();
    byId.clear();
    bound.clear();
    owned.clear();
    if (owner != nullptr) {
        auto& siblings = owner->pages;
        for (auto it = siblings.begin(); it != siblings.end();)
            it = *it == this ? siblings.erase(it) : it + 1;
        owner = nullptr;
    }
    detachWindow();
    // Cleared last, as the steps above need it; a later Create chooses the backend anew.
    usedBackend = nullptr;
}

std::vector<CWnd*> CDialog::controls() const
{
    return all;
}

CWnd* CDialog::GetDlgItem(int id) const
{
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

void CDialog::SetDlgItemText(int id, const std::string& value)
{
    if (CWnd* control = GetDlgItem(id))
        control->SetWindowText(value);
}

std::string CDialog::GetDlgItemText(int id) const
{
    CWnd* control = GetDlgItem(id);
    return control == nullptr ? std::string() : control->GetWindowText();
}

void CDialog::CheckDlgButton(int id, int state)
{
    // dynamic_cast gives null for a missing control as well as for one that is not a button, so
    // both are ignored.
    if (CButton* button = dynamic_cast<CButton*>(GetDlgItem(id)))
        button->SetCheck(state);
}

int CDialog::IsDlgButtonChecked(int id) const
{
    CButton* button = dynamic_cast<CButton*>(GetDlgItem(id));
    return button == nullptr ? 0 : button->GetCheck();
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate ? CDataExchange::Save : CDataExchange::Load);
    DoDataExchange(&dx);
    return dx.failed ? FALSE : TRUE;
}

void CDialog::autoRadio(CButton& clicked)
{
    // The radio buttons of one group stand next to each other in the
    // template; a group ends at any other control or at a group start.
    size_t at = 0;
    while (at < all.size() && all[at] != &clicked)
        ++at;
    if (at == all.size())
        return;
    // For radio buttons A (group start), B, C (group start), D, a click on B walks back to A and
    // stops there; the loop forward then sets A to 0 and B to 1 and ends at C.
    size_t first = at;
    while (first > 0 && (all[first]->getStyle() & StyleGroup) == 0 &&
           all[first - 1]->getKind() == ControlKind::RadioButton)
        --first;
    for (size_t i = first; i < all.size() && all[i]->getKind() == ControlKind::RadioButton; ++i) {
        // The first button usually carries the group style itself, so only a later one ends the
        // group.
        if (i > first && (all[i]->getStyle() & StyleGroup) != 0)
            break;
        static_cast<CButton*>(all[i])->SetCheck(all[i] == &clicked ? 1 : 0);
    }
}

void CDialog::clickButton(int id)
{
    CWnd* control = GetDlgItem(id);
    if (control == nullptr || !control->IsWindowEnabled())
        return;
    // Radio and check states change before the command goes out, so OnCommand reads the new state.
    if (control->getKind() == ControlKind::RadioButton)
        autoRadio(*static_cast<CButton*>(control));
    if (control->getKind() == ControlKind::CheckBox) {
        CButton* box = static_cast<CButton*>(control);
        box->SetCheck(box->GetCheck() ? 0 : 1);
    }
    dispatchCommand(id, BN_CLICKED);
}

BOOL CDialog::dispatchCommand(int id, int code)
{
    // OnCommand is asked first: returning TRUE for IDOK or IDCANCEL keeps OnOK or OnCancel from
    // running.
    if (OnCommand(id, code))
        return TRUE;
    if (code != BN_CLICKED)
        return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::dispatchNotify(NMHDR& header)
{
    LRESULT result = 0;
    // The return value of OnNotify is not passed on; a handler answers through result, which stays
    // 0 otherwise.
    OnNotify(header.idFrom, header, &result);
    return result;
}

void CDialog::OnOK()
{
    // A field that fails to parse keeps the dialog open, so the user can correct it.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnInitDialog()
{
    // Puts the members' values into the fields; an override that does not call this must load them
    // itself.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(int, int)
{
    return FALSE;
}

BOOL CDialog::OnNotify(int, NMHDR&, LRESULT*)
{
    return FALSE;
}

void CDialog::OnDestroy() {}

CWinApp::CWinApp() = default;
CWinApp::~CWinApp() = default;
