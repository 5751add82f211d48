#include "platform/mfc/wx/WxBackend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tglbtn.h>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Messages.h"
#include "platform/mfc/Shell.h"

namespace {

volatile std::sig_atomic_t closeRequested = 0;

void onCloseSignal(int)
{
    closeRequested = 1;
}

wxString toWx(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

std::string fromWx(const wxString& text)
{
    return std::string(text.utf8_str());
}

CDialog* dialogOf(CWnd& control)
{
    return dynamic_cast<CDialog*>(control.GetParent());
}

wxRect toRect(const CRect& r)
{
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

// The common part of every peer: the wx window and the model's plain state.
class Peer : public IWindowPeer {
public:
    Peer(CWnd& model, wxWindow* window) : model(model), window(window) {}
    ~Peer() override {}
    void refresh(Change what) override
    {
        if (window == nullptr)
            return;
        Guard guard(updating);
        switch (what) {
        case Change::Enabled:
            window->Enable(model.IsWindowEnabled() != FALSE);
            break;
        case Change::Visible:
            window->Show(model.IsWindowVisible() != FALSE);
            break;
        case Change::Position:
            window->SetSize(toRect(model.GetWindowRect()));
            break;
        default:
            refreshOwn(what);
        }
    }
    void refreshAll()
    {
        for (Change c : {Change::Text, Change::Columns, Change::Items, Change::Selection, Change::Check,
                         Change::Enabled, Change::Visible, Change::Position})
            refresh(c);
    }
    wxWindow* getWindow() const { return window; }

protected:
    struct Guard {
        explicit Guard(bool& flag) : flag(flag), previous(flag) { flag = true; }
        ~Guard() { flag = previous; }
        bool& flag;
        bool previous;
    };
    virtual void refreshOwn(Change what)
    {
        if (what == Change::Text)
            window->SetLabel(toWx(model.GetWindowText()));
    }

    CWnd& model;
    wxWindow* window;
    bool updating = false;
};

class EditPeer : public Peer {
public:
    EditPeer(CWnd& model, wxTextCtrl* edit) : Peer(model, edit), edit(edit)
    {
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!updating)
                this->model.userSetText(fromWx(this->edit->GetValue()));
        });
        edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            if (CDialog* dialog = dialogOf(this->model))
                dialog->dispatchCommand(this->model.GetDlgCtrlID(), EN_KILLFOCUS);
        });
    }

protected:
    void refreshOwn(Change what) override
    {
        if (what == Change::Text)
            edit->ChangeValue(toWx(model.GetWindowText()));
    }
    wxTextCtrl* edit;
};

class ButtonPeer : public Peer {
public:
    ButtonPeer(CWnd& model, wxWindow* window) : Peer(model, window)
    {
        window->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { click(); });
        window->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { click(); });
    }

protected:
    void click()
    {
        if (updating)
            return;
        if (CDialog* dialog = dialogOf(model))
            dialog->clickButton(model.GetDlgCtrlID());
    }
    void refreshOwn(Change what) override
    {
        if (what == Change::Text)
            window->SetLabel(toWx(model.GetWindowText()));
        if (what == Change::Check)
            if (auto* radio = dynamic_cast<wxRadioButton*>(window))
                radio->SetValue(static_cast<CButton&>(model).GetCheck() != 0);
    }
};

class ComboPeer : public Peer {
public:
    ComboPeer(CWnd& model, wxChoice* choice) : Peer(model, choice), choice(choice)
    {
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            if (!updating)
                static_cast<CComboBox&>(this->model).userSelect(this->choice->GetSelection());
        });
    }

protected:
    void refreshOwn(Change what) override
    {
        CComboBox& combo = static_cast<CComboBox&>(model);
        if (what == Change::Items) {
            choice->Clear();
            for (int i = 0; i < combo.GetCount(); ++i)
                choice->Append(toWx(combo.GetItemText(i)));
        }
        if (what == Change::Items || what == Change::Selection)
            choice->SetSelection(combo.GetCurSel() < 0 ? wxNOT_FOUND : combo.GetCurSel());
    }
    wxChoice* choice;
};

class ListPeer : public Peer {
public:
    ListPeer(CWnd& model, wxListCtrl* list) : Peer(model, list), list(list)
    {
        list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
            static_cast<CListCtrl&>(this->model).userColumnClick(event.GetColumn());
        });
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { select(event, true); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) { select(event, false); });
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
            if (!updating)
                static_cast<CListCtrl&>(this->model).userNotifyClick(static_cast<int>(event.GetIndex()), true);
        });
        // A click is told on the button's release, when the list has
        // selected the row (on the press), also when the row was selected
        // already. Clicks beside the rows (and on the header) are not told.
        for (wxWindow* child : list->GetChildren()) {
            if (static_cast<void*>(child) != static_cast<void*>(list->m_mainWin))
                continue;  // the header window
            child->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
                event.Skip();
                int flags = 0;
                long row = this->list->HitTest(event.GetPosition(), flags);
                if (!updating && row != wxNOT_FOUND)
                    static_cast<CListCtrl&>(this->model).userNotifyClick(static_cast<int>(row), false);
            });
        }
    }

protected:
    void select(wxListEvent& event, bool selected)
    {
        if (!updating)
            static_cast<CListCtrl&>(model).userSetSelected(static_cast<int>(event.GetIndex()), selected);
    }
    void refreshOwn(Change what) override
    {
        CListCtrl& rows = static_cast<CListCtrl&>(model);
        if (what == Change::Columns)
            refreshColumns(rows);
        if (what == Change::Items)
            refreshRows(rows);
        if (what == Change::Items || what == Change::Selection)
            for (int i = 0; i < rows.GetItemCount(); ++i)
                list->SetItemState(i, rows.IsItemSelected(i) ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    void refreshColumns(CListCtrl& rows)
    {
        if (list->GetColumnCount() != rows.GetColumnCount()) {
            list->DeleteAllColumns();
            for (int c = 0; c < rows.GetColumnCount(); ++c)
                list->InsertColumn(c, toWx(rows.GetColumnTitle(c)), wxLIST_FORMAT_LEFT, rows.GetColumnWidth(c));
            refreshRows(rows);
            return;
        }
        for (int c = 0; c < rows.GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            column.SetText(toWx(rows.GetColumnTitle(c)));
            list->SetColumn(c, column);
        }
    }
    void refreshRows(CListCtrl& rows)
    {
        int columns = std::max(1, rows.GetColumnCount());
        if (list->GetColumnCount() == 0)
            return;
        while (list->GetItemCount() > rows.GetItemCount())
            list->DeleteItem(list->GetItemCount() - 1);
        for (int r = 0; r < rows.GetItemCount(); ++r) {
            if (r >= list->GetItemCount())
                list->InsertItem(r, toWx(rows.GetItemText(r, 0)));
            for (int c = 0; c < columns; ++c)
                if (fromWx(list->GetItemText(r, c)) != rows.GetItemText(r, c))
                    list->SetItem(r, c, toWx(rows.GetItemText(r, c)));
        }
    }
    wxListCtrl* list;
};

// The tab control: a row of toggle buttons over a panel that holds the pages.
class TabPeer : public Peer {
public:
    TabPeer(CWnd& model, wxPanel* panel) : Peer(model, panel), panel(panel) {}

protected:
    void refreshOwn(Change what) override
    {
        CTabCtrl& tabs = static_cast<CTabCtrl&>(model);
        if (what == Change::Items && static_cast<int>(buttons.size()) != tabs.GetItemCount())
            rebuild(tabs);
        if (what == Change::Items || what == Change::Selection)
            for (size_t i = 0; i < buttons.size(); ++i) {
                buttons[i]->SetLabel(toWx(tabs.GetItemText(static_cast<int>(i))));
                buttons[i]->SetValue(static_cast<int>(i) == tabs.GetCurSel());
            }
    }
    void rebuild(CTabCtrl& tabs)
    {
        for (wxToggleButton* button : buttons)
            button->Destroy();
        buttons.clear();
        int x = 2;
        for (int i = 0; i < tabs.GetItemCount(); ++i) {
            auto* button = new wxToggleButton(panel, wxID_ANY, toWx(tabs.GetItemText(i)), wxPoint(x, 0));
            button->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) {
                static_cast<CTabCtrl&>(this->model).userSelect(i);
                refresh(Change::Selection);
            });
            x += button->GetSize().GetWidth() + 2;
            buttons.push_back(button);
        }
    }
    wxPanel* panel;
    std::vector<wxToggleButton*> buttons;
};

// The peer of a dialog: a wx dialog (top level) or a panel (a page).
class DialogPeer : public Peer {
public:
    DialogPeer(CDialog& model, wxWindow* window) : Peer(model, window) {}
    ~DialogPeer() override
    {
        if (window != nullptr)
            window->Destroy();
    }
};

class WxBackend : public IBackend {
public:
    void dialogCreated(CDialog& dialog) override;
    void dialogDestroying(CDialog& dialog) override;
    int runModal(CDialog& dialog) override;
    void endModal(CDialog& dialog, int code) override;
    int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override;
    void wakeGui() override
    {
        if (wxTheApp != nullptr)
            wxTheApp->CallAfter([] { pumpMessages(); });
    }
    CRect dialogUnitsToPixels(const CDialog& dialog, const CRect& units) override;
    bool shellOpen(const std::string& target) override { return spawnOpener(target); }
    bool drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode) override;

    void checkCloseRequest();

private:
    wxFont fontOf(const DialogTemplate& t) const;
    wxWindow* parentWindow(CWnd* parent) const;
    void createPeer(CWnd& control, wxWindow* parent);

    std::vector<CDialog*> modalStack;
};

wxFont WxBackend::fontOf(const DialogTemplate& t) const
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (t.fontPoints > 0)
        font.SetPointSize(t.fontPoints);
    return font;
}

CRect WxBackend::dialogUnitsToPixels(const CDialog& dialog, const CRect& units)
{
    // The toolkit's dialog-unit base: the average width of the 52 ASCII
    // letters and the character height of the dialog's font.
    wxMemoryDC dc;
    dc.SetFont(fontOf(dialog.getTemplate()));
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    int baseX = (width / 26 + 1) / 2;
    int baseY = height;
    auto x = [&](int v) { return v * baseX / 4; };
    auto y = [&](int v) { return v * baseY / 8; };
    return CRect(x(units.left), y(units.top), x(units.right), y(units.bottom));
}

wxWindow* WxBackend::parentWindow(CWnd* parent) const
{
    if (parent == nullptr || parent->getPeer() == nullptr)
        return nullptr;
    return static_cast<Peer*>(parent->getPeer())->getWindow();
}

void WxBackend::createPeer(CWnd& control, wxWindow* parent)
{
    wxRect where = toRect(control.GetWindowRect());
    wxString label = toWx(control.GetWindowText());
    switch (control.getKind()) {
    case ControlKind::Static:
        control.setPeer(std::make_unique<Peer>(control, new wxStaticText(parent, wxID_ANY, label, where.GetPosition(),
                                                                         where.GetSize())));
        break;
    case ControlKind::Edit: {
        long style = (control.getStyle() & StylePassword) ? wxTE_PASSWORD : 0;
        auto* edit = new wxTextCtrl(parent, wxID_ANY, label, where.GetPosition(), where.GetSize(), style);
        control.setPeer(std::make_unique<EditPeer>(control, edit));
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        control.setPeer(std::make_unique<ButtonPeer>(
            control, new wxButton(parent, wxID_ANY, label, where.GetPosition(), where.GetSize())));
        break;
    case ControlKind::RadioButton: {
        long style = (control.getStyle() & StyleGroup) ? wxRB_GROUP : 0;
        control.setPeer(std::make_unique<ButtonPeer>(
            control, new wxRadioButton(parent, wxID_ANY, label, where.GetPosition(), where.GetSize(), style)));
        break;
    }
    case ControlKind::GroupBox:
        control.setPeer(std::make_unique<Peer>(control, new wxStaticBox(parent, wxID_ANY, label, where.GetPosition(),
                                                                        where.GetSize())));
        break;
    case ControlKind::ListView: {
        auto* list = new wxListCtrl(parent, wxID_ANY, where.GetPosition(), where.GetSize(),
                                    wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
        control.setPeer(std::make_unique<ListPeer>(control, list));
        break;
    }
    case ControlKind::ComboBox: {
        auto* choice = new wxChoice(parent, wxID_ANY, where.GetPosition(), wxSize(where.GetWidth(), -1));
        control.setPeer(std::make_unique<ComboPeer>(control, choice));
        break;
    }
    case ControlKind::TabControl: {
        auto* panel = new wxPanel(parent, wxID_ANY, where.GetPosition(), where.GetSize(), wxBORDER_SIMPLE);
        control.setPeer(std::make_unique<TabPeer>(control, panel));
        break;
    }
    }
    static_cast<Peer*>(control.getPeer())->refreshAll();
}

void WxBackend::dialogCreated(CDialog& dialog)
{
    const DialogTemplate& t = dialog.getTemplate();
    wxWindow* parent = parentWindow(dialog.GetParent());
    CRect size = dialog.GetWindowRect();
    wxWindow* window = nullptr;
    if (t.child && parent != nullptr) {
        window = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(size.Width(), size.Height()));
    } else {
        auto* top = new wxDialog(parent, wxID_ANY, toWx(dialog.GetWindowText()), wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
        top->SetClientSize(size.Width(), size.Height());
        top->Bind(wxEVT_CLOSE_WINDOW, [&dialog](wxCloseEvent&) { dialog.OnCancel(); });
        window = top;
    }
    window->SetFont(fontOf(t));
    dialog.setPeer(std::make_unique<DialogPeer>(dialog, window));
    for (CWnd* control : dialog.controls())
        createPeer(*control, window);
}

void WxBackend::dialogDestroying(CDialog& dialog)
{
    for (CWnd* control : dialog.controls())
        control->setPeer(nullptr);  // the wx children go with the dialog's window
    dialog.setPeer(nullptr);
}

bool WxBackend::drawBitmapFile(CWnd& window, const std::string& file, const CRect& rect, int mode)
{
    wxWindow* parent = parentWindow(&window);
    wxImage image;
    if (parent == nullptr || !wxFileExists(toWx(file)) || !image.LoadFile(toWx(file)))
        return false;
    if (mode == 1 && rect.Width() > 0 && rect.Height() > 0)
        image.Rescale(rect.Width(), rect.Height(), wxIMAGE_QUALITY_HIGH);
    new wxStaticBitmap(parent, wxID_ANY, wxBitmap(image), wxPoint(rect.left, rect.top));
    return true;
}

int WxBackend::runModal(CDialog& dialog)
{
    auto* peer = static_cast<Peer*>(dialog.getPeer());
    auto* top = dynamic_cast<wxDialog*>(peer->getWindow());
    if (top == nullptr)
        return -1;
    top->Centre();
    modalStack.push_back(&dialog);
    top->ShowModal();
    modalStack.pop_back();
    return dialog.getModalResult();
}

void WxBackend::endModal(CDialog& dialog, int code)
{
    auto* peer = static_cast<Peer*>(dialog.getPeer());
    if (auto* top = peer == nullptr ? nullptr : dynamic_cast<wxDialog*>(peer->getWindow()))
        if (top->IsModal())
            top->EndModal(code);
}

int WxBackend::messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT)
{
    wxWindow* parent = owner == nullptr ? nullptr : parentWindow(owner);
    wxMessageBox(toWx(text), toWx(caption), wxOK, parent);
    return IDOK;
}

void WxBackend::checkCloseRequest()
{
    if (closeRequested == 0 || modalStack.empty())
        return;
    closeRequested = 0;
    for (auto it = modalStack.rbegin(); it != modalStack.rend(); ++it)
        (*it)->OnCancel();
}

// Drops wx's own handling of ctrl-c, so that our handler ends the dialog.
class LayerApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int runWxApplication(CWinApp& app, int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        std::fprintf(stderr,
                     "lanscout: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set). "
                     "Start it on a desktop, or under xvfb-run.\n");
        return 2;
    }
    wxApp::SetInstance(new LayerApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "lanscout: cannot open the display \"%s\".\n", display != nullptr ? display : "");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    auto* owned = new WxBackend();
    setBackend(std::unique_ptr<IBackend>(owned));
    setGuiThread();
    std::signal(SIGTERM, onCloseSignal);
    std::signal(SIGINT, onCloseSignal);
    wxTimer closeTimer;
    closeTimer.Bind(wxEVT_TIMER, [owned](wxTimerEvent&) { owned->checkCloseRequest(); });
    closeTimer.Start(100);
    app.InitInstance();
    closeTimer.Stop();
    pumpMessages();
    setBackend(nullptr);
    wxEntryCleanup();
    return 0;
}
