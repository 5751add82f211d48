#pragma once

// The on-screen peers of the dialog layer's windows: each mirrors one model
// window in a wx control and reports the user's actions back to the model.
// Private to the wx backend.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/valtext.h>

#include "platform/mfc/Dialog.h"
#include "platform/mfc/ScreenTrace.h"

namespace wxpeer {

inline wxString toWx(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

inline std::string fromWx(const wxString& text)
{
    return std::string(text.utf8_str());
}

inline CDialog* dialogOf(CWnd& control)
{
    return dynamic_cast<CDialog*>(control.GetParent());
}

inline wxRect toRect(const CRect& r)
{
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

// The picture of a layer icon; an empty bitmap for none.
inline wxBitmap toBitmap(HICON icon)
{
    if (icon == nullptr || icon->xpm == nullptr)
        return wxBitmap();
    return wxBitmap(icon->xpm);
}

// The common part of every peer: the wx window and the model's plain state.
class Peer : public IWindowPeer {
public:
    Peer(CWnd& model, wxWindow* window) : model(model), window(window) {}
    // The wx window may outlive its peer for a while (it goes with its top
    // window): handlers bound through live() do nothing from then on.
    ~Peer() override {}
    void refresh(Change what) override
    {
        if (window == nullptr)
            return;
        Guard guard(updating);
        switch (what) {
        case Change::Enabled: window->Enable(model.IsWindowEnabled() != FALSE); break;
        case Change::Visible: window->Show(model.IsWindowVisible() != FALSE); break;
        case Change::Position: place(model.GetWindowRect()); break;
        default: refreshOwn(what);
        }
    }
    void refreshAll()
    {
        for (Change c : {Change::Text, Change::Columns, Change::Items, Change::Selection, Change::Check,
                         Change::Enabled, Change::Visible, Change::Position, Change::Icon})
            refresh(c);
    }
    wxWindow* getWindow() const { return window; }

    // Wraps handler so that it runs only while this peer exists; the event
    // goes on to the toolkit's own handling once the peer has gone.
    template <class F>
    auto live(F handler)
    {
        return [token = std::weak_ptr<char>(alive), handler](auto& event) mutable {
            if (token.expired()) {
                event.Skip();
                return;
            }
            handler(event);
        };
    }

    // Runs handler once the current event has been handled, if this peer
    // still exists then.
    template <class F>
    void later(F handler)
    {
        wxTheApp->CallAfter([token = std::weak_ptr<char>(alive), handler]() mutable {
            if (!token.expired())
                handler();
        });
    }

protected:
    virtual void place(const CRect& rect) { window->SetSize(toRect(rect)); }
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

private:
    std::shared_ptr<char> alive = std::make_shared<char>(0);
};

class EditPeer : public Peer {
public:
    EditPeer(CWnd& model, wxTextCtrl* edit) : Peer(model, edit), edit(edit)
    {
        if ((model.getStyle() & StyleNumber) != 0)
            edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        edit->Bind(wxEVT_TEXT, live([this](wxCommandEvent&) {
                       if (!updating)
                           this->model.userSetText(fromWx(this->edit->GetValue()));
                   }));
        // The command runs just after the toolkit's focus-out handling, not
        // inside it: a message box opened in there (a refused value) leaves
        // the toolkit with a pointer device that has gone once the box
        // closes ("gdk_device_get_source: assertion failed").
        edit->Bind(wxEVT_KILL_FOCUS, live([this](wxFocusEvent& event) {
                       event.Skip();
                       later([this] {
                           if (CDialog* dialog = dialogOf(this->model))
                               dialog->dispatchCommand(this->model.GetDlgCtrlID(), EN_KILLFOCUS);
                       });
                   }));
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
        window->Bind(wxEVT_BUTTON, live([this](wxCommandEvent&) { click(); }));
        window->Bind(wxEVT_RADIOBUTTON, live([this](wxCommandEvent&) { click(); }));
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
        choice->Bind(wxEVT_CHOICE, live([this](wxCommandEvent&) {
                         if (!updating)
                             static_cast<CComboBox&>(this->model).userPick(this->choice->GetSelection());
                     }));
    }

protected:
    // A combo's template height is that of its open list: the closed
    // control keeps its own height.
    void place(const CRect& rect) override
    {
        window->SetSize(rect.left, rect.top, rect.Width(), wxDefaultCoord);
    }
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
        list->Bind(wxEVT_LIST_COL_CLICK, live([this](wxListEvent& event) {
                       static_cast<CListCtrl&>(this->model).userColumnClick(event.GetColumn());
                   }));
        list->Bind(wxEVT_LIST_ITEM_SELECTED, live([this](wxListEvent& event) { select(event, true); }));
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, live([this](wxListEvent& event) { select(event, false); }));
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, live([this](wxListEvent& event) {
                       if (!updating)
                           static_cast<CListCtrl&>(this->model)
                               .userNotifyClick(static_cast<int>(event.GetIndex()), true);
                   }));
        // A click is told on the button's release, when the list has
        // selected the row (on the press), also when the row was selected
        // already. Clicks beside the rows (and on the header) are not told.
        for (wxWindow* child : list->GetChildren()) {
            if (static_cast<void*>(child) != static_cast<void*>(list->m_mainWin))
                continue;  // the header window
            child->Bind(wxEVT_LEFT_DOWN, live([this](wxMouseEvent& event) {
                            event.Skip();
                            mousePressed = true;
                        }));
            child->Bind(
                wxEVT_LEFT_UP, live([this](wxMouseEvent& event) {
                    event.Skip();
                    mousePressed = false;
                    int flags = 0;
                    long row = this->list->HitTest(event.GetPosition(), flags);
                    if (!updating && row != wxNOT_FOUND)
                        static_cast<CListCtrl&>(this->model).userNotifyClick(static_cast<int>(row), false);
                }));
        }
    }

protected:
    // A row selected while no mouse button is down was reached with the
    // keyboard: the dialog hears of it as of a click.
    void select(wxListEvent& event, bool selected)
    {
        if (updating)
            return;
        CListCtrl& rows = static_cast<CListCtrl&>(model);
        int row = static_cast<int>(event.GetIndex());
        if (selected && !mousePressed)
            rows.userKeySelect(row);
        else
            rows.userSetSelected(row, selected);
        traceRows();
    }
    void refreshOwn(Change what) override
    {
        CListCtrl& rows = static_cast<CListCtrl&>(model);
        if (what == Change::Columns)
            refreshColumns(rows);
        if (what == Change::Items || what == Change::Selection) {
            applyRowChanges(rows);
            traceRows();
        }
    }
    void refreshColumns(CListCtrl& rows)
    {
        if (list->GetColumnCount() != rows.GetColumnCount()) {
            list->DeleteAllColumns();
            for (int c = 0; c < rows.GetColumnCount(); ++c)
                list->InsertColumn(c, toWx(rows.GetColumnTitle(c)), wxLIST_FORMAT_LEFT,
                                   rows.GetColumnWidth(c));
            rows.takeRowChanges();
            rebuildRows(rows);
            return;
        }
        for (int c = 0; c < rows.GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            column.SetText(toWx(rows.GetColumnTitle(c)));
            list->SetColumn(c, column);
        }
    }
    // Only the rows that changed are written: filling n rows costs O(n)
    // toolkit calls, a sort one rewrite of the rows.
    void applyRowChanges(CListCtrl& rows)
    {
        if (list->GetColumnCount() == 0)
            return;  // the changes wait for the columns
        CListCtrl::RowChanges changes = rows.takeRowChanges();
        if (changes.all) {
            rebuildRows(rows);
            return;
        }
        for (int r : changes.rows) {
            if (r >= rows.GetItemCount())
                continue;
            while (list->GetItemCount() <= r)
                list->InsertItem(list->GetItemCount(), wxString());
            writeRow(rows, r);
        }
    }
    void rebuildRows(CListCtrl& rows)
    {
        if (list->GetColumnCount() == 0)
            return;
        list->Freeze();
        list->DeleteAllItems();
        for (int r = 0; r < rows.GetItemCount(); ++r) {
            list->InsertItem(r, wxString());
            writeRow(rows, r);
        }
        list->Thaw();
    }
    void writeRow(CListCtrl& rows, int r)
    {
        const int columns = std::max(1, rows.GetColumnCount());
        for (int c = 0; c < columns; ++c)
            list->SetItem(r, c, toWx(rows.GetItemText(r, c)));
        list->SetItemState(r, rows.IsItemSelected(r) ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }

public:
    // With the screen trace on: the rows the list shows, where its first row
    // is on the screen (a row's height apart from the next) and which rows
    // it shows selected.
    void traceRows()
    {
        if (!screenTraceOn())
            return;
        CDialog* dialog = dialogOf(model);
        wxRect first;
        if (list->GetItemCount() > 0 && list->GetItemRect(0, first))
            first.SetPosition(list->ClientToScreen(first.GetPosition()));
        std::string selected;
        for (long r = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r != -1;
             r = list->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected += (selected.empty() ? "" : ",") + std::to_string(r);
        char line[160];
        std::snprintf(line, sizeof line, "rows %d %d %d %d %d %d %d selected ",
                      dialog == nullptr ? 0 : dialog->getTemplate().id, model.GetDlgCtrlID(),
                      list->GetItemCount(), first.x, first.y, first.width, first.height);
        std::string record = line + (selected.empty() ? std::string("-") : selected);
        // Each cell written is a change: only what differs from the last
        // line is told again.
        if (record == lastRows)
            return;
        lastRows = record;
        screenTrace("%s", record.c_str());
    }

protected:
    wxListCtrl* list;
    bool mousePressed = false;
    std::string lastRows;
};

// The tab control: a row of toggle buttons over a panel that holds the pages.
class TabPeer : public Peer {
public:
    TabPeer(CWnd& model, wxPanel* panel) : Peer(model, panel), panel(panel) {}
    // The strip of buttons with a small gap below it.
    int stripHeight() const
    {
        int height = wxButton::GetDefaultSize().GetHeight();
        for (wxToggleButton* button : buttons)
            height = std::max(height, button->GetSize().GetHeight());
        return height + 4;
    }
    const std::vector<wxToggleButton*>& items() const { return buttons; }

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
            button->Bind(wxEVT_TOGGLEBUTTON, live([this, i](wxCommandEvent&) {
                             static_cast<CTabCtrl&>(this->model).userSelect(i);
                             refresh(Change::Selection);
                         }));
            x += button->GetSize().GetWidth() + 2;
            buttons.push_back(button);
        }
    }
    wxPanel* panel;
    std::vector<wxToggleButton*> buttons;
};

// An icon control: its own icon, or its dialog's big icon.
class IconPeer : public Peer {
public:
    IconPeer(CWnd& model, wxStaticBitmap* picture) : Peer(model, picture), picture(picture) {}

protected:
    void refreshOwn(Change what) override
    {
        if (what != Change::Icon)
            return;
        HICON icon = static_cast<CStatic&>(model).GetIcon();
        if (icon == nullptr)
            if (CDialog* dialog = dialogOf(model))
                icon = dialog->GetIcon(TRUE);
        picture->SetBitmap(toBitmap(icon));
    }
    wxStaticBitmap* picture;
};

// The peer of a dialog: a wx dialog (top level) or a panel (a page). A top
// level dialog offers its system menu as its context menu.
class DialogPeer : public Peer {
public:
    DialogPeer(CDialog& model, wxWindow* window) : Peer(model, window)
    {
        if (dynamic_cast<wxDialog*>(window) != nullptr)
            window->Bind(wxEVT_CONTEXT_MENU, live([this](wxContextMenuEvent&) { popUpSystemMenu(); }));
    }
    ~DialogPeer() override
    {
        if (window != nullptr)
            window->Destroy();
    }

protected:
    void refreshOwn(Change what) override
    {
        Peer::refreshOwn(what);
        if (what != Change::Icon)
            return;
        CDialog& dialog = static_cast<CDialog&>(model);
        if (auto* top = dynamic_cast<wxDialog*>(window)) {
            wxIconBundle icons;
            for (BOOL big : {TRUE, FALSE})
                if (HICON icon = dialog.GetIcon(big)) {
                    wxIcon picture;
                    picture.CopyFromBitmap(toBitmap(icon));
                    icons.AddIcon(picture);
                }
            top->SetIcons(icons);
        }
        for (CWnd* control : dialog.controls())
            if (control->getKind() == ControlKind::Icon && control->getPeer() != nullptr)
                control->getPeer()->refresh(Change::Icon);
    }

    void popUpSystemMenu()
    {
        CDialog& dialog = static_cast<CDialog&>(model);
        const std::vector<CMenu::Item>& items = dialog.GetSystemMenu(FALSE)->items();
        if (items.empty())
            return;
        wxMenu menu;
        for (size_t i = 0; i < items.size(); ++i) {
            if ((items[i].flags & MF_SEPARATOR) != 0)
                menu.AppendSeparator();
            else
                menu.Append(wxID_HIGHEST + 1 + static_cast<int>(i), toWx(items[i].text));
        }
        int chosen = window->GetPopupMenuSelectionFromUser(menu);
        if (chosen == wxID_NONE)
            return;
        size_t index = static_cast<size_t>(chosen - wxID_HIGHEST - 1);
        if (index < items.size())
            dialog.userSysCommand(items[index].id);
    }
};

}  // namespace wxpeer
