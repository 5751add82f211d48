#pragma once

// Windows of the dialog layer. A window is a model object that holds every
// state the dialog code reads and writes (text, enabled, shown, position,
// check state, list rows); a backend mirrors that state on the screen through
// a peer and reports the user's actions back as commands and notifications.
// Without a screen backend the model alone is the window, which is how tests
// drive the dialogs: set texts, click by id, read list rows.
//
// Windows belong to the GUI thread: create, change, and destroy them there.

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/Afx.h"

class CWnd;
class CDialog;
class IBackend;

// What changed in a window, for its peer.
enum class Change {
    Text,
    Enabled,
    Visible,
    Position,
    Check,
    Items,      // list rows, combo items, tab items or their selection
    Columns,    // list columns or their titles
    Selection,  // selected row, combo item or tab
    Icon,       // a dialog's program icon or an icon control's picture
    Menu        // a dialog's system menu
};

// The on-screen side of one window, made by the backend.
class IWindowPeer {
public:
    virtual ~IWindowPeer() {}
    // The model changed; the peer brings the screen up to date.
    virtual void refresh(Change what) = 0;
};

// The kinds of controls a dialog template can hold.
// Icon: a static that shows an icon (its dialog's program icon unless it is
// given one).
enum class ControlKind {
    Static,
    Edit,
    PushButton,
    RadioButton,
    CheckBox,
    GroupBox,
    ListView,
    ComboBox,
    TabControl,
    Icon
};

// Styles of template items.
enum ControlStyle : unsigned {
    StyleNone = 0,
    StyleHidden = 0x1,
    StyleDisabled = 0x2,
    StylePassword = 0x4,  // edit: shows masks in place of the characters
    StyleNumber = 0x8,    // edit: digits only (the user cannot type other characters)
    StyleGroup = 0x10,    // radio button: starts a new group
    StyleReadOnly = 0x20,
    StyleSingleSelection = 0x40,  // list view: at most one row selected
};

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The handle, 0 before creation and after destruction.
    HWND GetSafeHwnd() const { return hwnd; }
    int GetDlgCtrlID() const { return ctrlId; }
    CWnd* GetParent() const { return parent; }

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const { return text; }
    void EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const { return enabled; }
    void ShowWindow(int command);
    BOOL IsWindowVisible() const { return visible; }
    // The position in pixels, relative to the parent's client area.
    void MoveWindow(const CRect& rect);
    CRect GetWindowRect() const { return rect; }
    // The client area: (0, 0) to the window's size.
    void GetClientRect(CRect* out) const;

    // The backend that shows this window: its dialog's (see
    // CDialog::useBackend), else the process's default.
    virtual IBackend& getBackend() const;

    // Shows a message box owned by this window; returns the button pressed.
    int MessageBox(const std::string& text, const std::string& caption, UINT type = MB_OK);

    // Handles a message sent by SendMessageTimeout. The default returns 0.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A notification reflected to the control itself before the parent sees
    // it; true when handled.
    virtual bool OnReflectedNotify(NMHDR& header, LRESULT* result);

    // Layer internals: the peer, the control's id and template kind.
    void setPeer(std::unique_ptr<IWindowPeer> value);
    IWindowPeer* getPeer() const { return peer.get(); }
    ControlKind getKind() const { return kind; }
    unsigned getStyle() const { return style; }
    // The template position in dialog units.
    CRect getTemplateRect() const { return templateRect; }
    void initControl(CWnd* parentWnd, int id, ControlKind k, const std::string& caption, const CRect& units,
                     unsigned styleBits);
    // The user typed: the model takes the text without refreshing the peer.
    void userSetText(const std::string& value) { text = value; }
    // Drops the peer and the handle: the window no longer exists.
    void detachWindow();

protected:
    // A created child window is being destroyed while this window still
    // exists: forget it.
    virtual void childGone(CWnd&) {}
    void registerHandle();
    void unregisterHandle();
    void changed(Change what);

    HWND hwnd = 0;
    int ctrlId = 0;
    CWnd* parent = nullptr;
    std::string text;
    bool enabled = true;
    bool visible = true;
    CRect rect;
    CRect templateRect;
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;

private:
    std::unique_ptr<IWindowPeer> peer;
};

// The window behind a handle, or null when it has gone. GUI thread only.
CWnd* windowFromHandle(HWND handle);
