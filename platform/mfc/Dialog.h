#pragma once

// Dialogs built from templates: controls addressed by their ids, data
// exchange between members and controls, modal and child dialogs.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/Controls.h"

// One control of a dialog template. Positions are in dialog units.
struct DialogItem {
    int id;
    ControlKind kind;
    std::string text;
    int x, y, cx, cy;
    unsigned style;
};

// A dialog template: size in dialog units, caption, font and controls.
struct DialogTemplate {
    int id = 0;
    int cx = 0;
    int cy = 0;
    std::string caption;
    std::string fontName;
    int fontPoints = 8;
    bool child = false;  // a page inside another dialog
    std::vector<DialogItem> items;
};

class CDialog;

// The direction of one data exchange.
class CDataExchange {
public:
    enum Mode { Bind, Save, Load };
    CDataExchange(CDialog* dialog, Mode mode) : m_pDlgWnd(dialog), mode(mode) {}
    // Save reads the controls into the members; Load writes them.
    bool m_bSaveAndValidate() const { return mode == Save; }
    CDialog* m_pDlgWnd;
    Mode mode;
    // A conversion refused during Save; the exchange reports it.
    bool failed = false;
};

// A member control that is the control of id (the dialog's template item).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A text member and the text of control id.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// An integer member: Save refuses a text that is no integer with the message
// "Please enter an integer." and keeps the member's value.
void DDX_Text(CDataExchange* dx, int id, int& value);

class IBackend;

// A menu of the layer. A dialog's system menu has no window-manager
// counterpart here: the screen backend offers its items as the dialog's
// context menu, and choosing one sends its id as a system command.
class CMenu {
public:
    struct Item {
        UINT flags;
        UINT id;
        std::string text;
    };
    // Appends an item: MF_STRING with its id and text ("&" marks the access
    // key), or MF_SEPARATOR. Returns TRUE.
    BOOL AppendMenu(UINT flags, UINT id = 0, const std::string& text = std::string());
    const std::vector<Item>& items() const { return entries; }

private:
    std::vector<Item> entries;
};

// A dialog destroyed while it exists tears its peers down by itself: member
// controls leave it as they are destroyed, pages created inside it go
// before it, and then its own peers go. OnDestroy runs only through
// DestroyWindow (and the end of DoModal): a derived dialog's destructor
// frees its own resources itself.
class CDialog : public CWnd {
public:
    // parentWnd owns a modal dialog: it shows on top of it and through its
    // backend.
    explicit CDialog(const DialogTemplate& dialogTemplate, CWnd* parentWnd = nullptr);
    ~CDialog() override;

    // The backend that shows this dialog, its controls and its pages; set
    // before Create. Not set, a page uses its parent's and any other dialog
    // the process's default (backend()). value must outlive the dialog's
    // window.
    void useBackend(IBackend& value) { ownBackend = &value; }
    IBackend& getBackend() const override;

    // Creates the dialog as a child of parent (a page), without a modal
    // loop: controls, peers, then OnInitDialog. False when it exists.
    BOOL Create(CWnd* parentWnd);
    // Creates the dialog, runs it modally and returns the code given to
    // EndDialog. The dialog is destroyed when this returns. EndDialog
    // called from OnInitDialog ends it before the loop starts: the dialog is
    // never shown.
    int DoModal();
    // Ends the modal loop with code.
    void EndDialog(int code);

    // The system menu (see CMenu); revert is ignored.
    CMenu* GetSystemMenu(BOOL revert);
    // The program icon of the dialog's window, big (title bar, task
    // switcher) or small; returns the previous one. icon must outlive the
    // window.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    // The user chose item id of the system menu.
    void userSysCommand(UINT id);
    // Destroys the controls and peers; OnDestroy runs first.
    void DestroyWindow();
    bool isCreated() const { return hwnd != 0; }
    bool isModal() const { return modal; }
    int getModalResult() const { return modalResult; }

    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const std::string& value);
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    // Save (TRUE) reads the controls into the members; Load (FALSE) writes
    // the members to the controls. False when a conversion was refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    const DialogTemplate& getTemplate() const { return dialogTemplate; }
    // Every control, template order.
    std::vector<CWnd*> controls() const;

    // The user's commands, in the layer's words: a button click by id, an
    // edit that lost focus.
    void clickButton(int id);
    // Runs the command handler of id as the platform would.
    BOOL dispatchCommand(int id, int code);
    LRESULT dispatchNotify(NMHDR& header);
    // The window is to be drawn (the backend calls it on every paint):
    // OnPaint runs.
    void dispatchPaint() { OnPaint(); }

    // DDX_Control's step: the member control stands for the template item.
    void bindMember(int id, CWnd& control);

    // Enter and Escape: the default handlers end the dialog.
    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    // A button click or edit notification; true when handled.
    virtual BOOL OnCommand(int id, int code);
    // A control's notification; true when handled, *result its result.
    virtual BOOL OnNotify(int id, NMHDR& header, LRESULT* result);
    virtual void OnDestroy();
    // A system command; the default ends the dialog as Cancel does on
    // SC_CLOSE and ignores every other.
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    // Draws what the dialog draws itself (pictures); its controls draw
    // themselves. The default draws nothing.
    virtual void OnPaint() {}
    void childGone(CWnd& child) override;

private:
    void createControls();
    void autoRadio(CButton& clicked);
    // Destroys pages, controls' peers and the dialog's own; OnDestroy first
    // when runOnDestroy.
    void tearDown(bool runOnDestroy);

    DialogTemplate dialogTemplate;
    std::vector<std::unique_ptr<CWnd>> owned;
    std::vector<CWnd*> all;
    std::map<int, CWnd*> byId;
    std::map<int, CWnd*> bound;
    bool modal = false;
    bool endedEarly = false;
    int modalResult = 0;
    CWnd* modalOwner = nullptr;
    CMenu systemMenu;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    IBackend* ownBackend = nullptr;
    // The backend the window was created with, until it is destroyed.
    IBackend* usedBackend = nullptr;
    // Pages created inside this dialog, and the dialog this one is a page
    // of.
    std::vector<CDialog*> pages;
    CDialog* owner = nullptr;
};

// The application object: InitInstance runs the program.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    virtual BOOL InitInstance() { return TRUE; }
    CWnd* m_pMainWnd = nullptr;
};
