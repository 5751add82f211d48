// Combo notifications, digit-only edits, icons, the system menu and modal
// dialogs that end early or run over their owner.

#include <gtest/gtest.h>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DialogBuilder.h"

namespace {

const DialogTemplate& extrasTemplate()
{
    // Built once, on the first call, and kept until the program ends, so the reference stays valid
    // for every dialog made from it.
    static const DialogTemplate t = DialogBuilder(910, 120, 80)
                                        .caption("Extras")
                                        .comboBox(10, {0, 0, 60, 40})
                                        .edit(11, {0, 20, 60, 12}, StyleNumber)
                                        .edit(12, {0, 34, 60, 12}, StyleNumber | StyleDisabled)
                                        .icon(13, {70, 0, 20, 20})
                                        .build();
    return t;
}

// Records the commands and system commands that reach the dialog, so that tests can compare them,
// and can end itself while it is still being initialised.
class Extras : public CDialog {
public:
    explicit Extras(CWnd* owner = nullptr, bool endAtOnce = false)
        : CDialog(extrasTemplate(), owner), endAtOnce(endAtOnce)
    {
    }
    // The window is torn down here while the object is still an Extras with its vectors in place;
    // in the base destructor, virtual calls would no longer reach these overrides.
    ~Extras() override { DestroyWindow(); }
    std::vector<std::pair<int, int>> commands;
    std::vector<UINT> sysCommands;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (endAtOnce)
            EndDialog(7);
        return TRUE;
    }
    BOOL OnCommand(int id, int code) override
    {
        // The command is reported as handled without asking the base class, so recording is all
        // that happens to it.
        commands.emplace_back(id, code);
        return TRUE;
    }
    void OnSysCommand(UINT id, LPARAM lParam) override
    {
        sysCommands.push_back(id);
        // The base class still gets the command after it is recorded; without this call SC_CLOSE
        // would not cancel the dialog.
        CDialog::OnSysCommand(id, lParam);
    }

private:
    bool endAtOnce;
};

class DialogExtrasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is set before Create so that the window is made on this screen from the
        // start.
        dialog.useBackend(screen);
        dialog.Create(nullptr);
    }
    // Declared before the dialog and so destroyed after it: the dialog's destructor tears its
    // window down while the backend still exists.
    MemoryBackend screen;
    Extras dialog;
};

TEST_F(DialogExtrasTest, PickingAComboItemNotifiesTheDialog)
{
    auto* box = static_cast<CComboBox*>(dialog.GetDlgItem(10));
    box->SetItemData(box->AddString("a"), 100);
    box->SetItemData(box->AddString("b"), 9999);
    EXPECT_TRUE(box->userPick(1));
    EXPECT_EQ(box->GetCurSel(), 1);
    EXPECT_EQ(box->GetItemData(box->GetCurSel()), 9999u);
    // Exactly one entry also shows that adding the items and setting their data sent no
    // notification.
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{10, CBN_SELCHANGE}}));

    // The items are 0 and 1, so 2 is the first index past the end. A refused pick leaves the
    // selection at 1 and sends nothing, hence the single command at the end.
    EXPECT_FALSE(box->userPick(2)) << "no such item";
    box->EnableWindow(FALSE);
    EXPECT_FALSE(box->userPick(0)) << "disabled";
    EXPECT_EQ(box->GetCurSel(), 1);
    EXPECT_EQ(dialog.commands.size(), 1u);
}

TEST_F(DialogExtrasTest, DigitsOnlyEditRefusesOtherCharactersAndDisabledEditsRefuseTyping)
{
    auto* digits = static_cast<CEdit*>(dialog.GetDlgItem(11));
    auto* disabled = static_cast<CEdit*>(dialog.GetDlgItem(12));
    EXPECT_TRUE(digits->isDigitsOnly());
    EXPECT_TRUE(digits->userType("0123"));
    for (const char* text : {"12a", "-1", " 5", "1.5"}) {
        // Typing is taken whole or not at all: "12a" does not leave its 12 behind, and a sign, a
        // blank or a point is refused like a letter.
        EXPECT_FALSE(digits->userType(text)) << text;
        EXPECT_EQ(digits->GetWindowText(), "0123") << text;
    }
    EXPECT_FALSE(disabled->userType("1"));
    EXPECT_EQ(disabled->GetWindowText(), "");
}

TEST_F(DialogExtrasTest, IconsAndTheSystemMenuAreKeptForTheScreen)
{
    static const char* const xpm[] = {"1 1 1 1", "a c #000000", "a"};
    static const CIcon icon{xpm};
    // SetIcon gives back the icon it replaces, which is none the first time. The TRUE and FALSE
    // icons are kept apart, and the same address comes back, so the icon has to outlive its use by
    // the dialog.
    EXPECT_EQ(dialog.SetIcon(&icon, TRUE), nullptr);
    EXPECT_EQ(dialog.GetIcon(TRUE), &icon);
    EXPECT_EQ(dialog.GetIcon(FALSE), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(13)->getKind(), ControlKind::Icon);
    EXPECT_NE(dynamic_cast<CStatic*>(dialog.GetDlgItem(13)), nullptr);

    CMenu* menu = dialog.GetSystemMenu(FALSE);
    // A separator takes its place in the menu but drops the text it is given, so it is item 0 with
    // an empty text.
    menu->AppendMenu(MF_SEPARATOR, 5, "ignored");
    menu->AppendMenu(MF_STRING, 16, "&About");
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[0].text, "");
    dialog.userSysCommand(16);
    EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{16});
    EXPECT_TRUE(dialog.isCreated());
}

TEST_F(DialogExtrasTest, CloseSystemCommandCancelsByDefault)
{
    // The command passes through the override in Extras to the base class, which sets the result
    // even though this dialog was opened with Create and not DoModal.
    dialog.userSysCommand(SC_CLOSE);
    EXPECT_EQ(dialog.getModalResult(), IDCANCEL);
}

TEST_F(DialogExtrasTest, ModalDialogRunsThroughItsOwnersBackend)
{
    int seenCaption = 0;
    // The script is registered for template 910 and stands in for the user. The fixture's dialog
    // has the same number but was opened with Create, so only the child runs it, as the count of
    // one modal run confirms.
    screen.setModalScript(910, [&](CDialog& shown) {
        seenCaption += shown.GetWindowText() == "Extras" ? 1 : 0;
        shown.EndDialog(IDOK);
        return shown.getModalResult();
    });
    // The child is given no backend of its own; its owner is the only link to the screen that
    // holds the script.
    Extras child(&dialog);
    EXPECT_EQ(child.DoModal(), IDOK);
    EXPECT_EQ(seenCaption, 1);
    EXPECT_EQ(screen.modalRuns, 1);
    EXPECT_FALSE(child.isCreated());
}

TEST_F(DialogExtrasTest, EndDialogDuringInitialisationEndsBeforeTheLoop)
{
    Extras child(&dialog, true);
    // OnInitDialog has already called EndDialog(7), so DoModal returns that result without
    // entering the backend's modal run, and still destroys the window.
    EXPECT_EQ(child.DoModal(), 7);
    EXPECT_EQ(screen.modalRuns, 0) << "the dialog is never shown";
    EXPECT_FALSE(child.isCreated());
}

}  // namespace
