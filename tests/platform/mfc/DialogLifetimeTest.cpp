/*
 * Checks that dialogs, their controls and the pages shown in them tear down in the right order,
 * whichever object goes first, and that a dialog's messages go to its own backend. A recording
 * backend gives windows counted peers when a dialog is created and drops them when it is
 * destroyed; the tests then compare the captions it noted and the number of peers left. The
 * backend has to outlive its dialogs, since their destructors report to it. A last test checks the
 * templates that such dialogs are built from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DialogBuilder.h"

namespace {

// A backend that gives every window a peer and records, by caption, which
// dialogs it made and tore down, and how many peers are alive.
class RecordingBackend : public MemoryBackend {
public:
    // Counts itself in for as long as it lives. The count belongs to the backend and is held by
    // reference, so a peer must be gone before its backend is.
    struct CountedPeer : IWindowPeer {
        explicit CountedPeer(int& live) : live(live) { ++live; }
        ~CountedPeer() override { --live; }
        void refresh(Change) override {}
        int& live;
    };
    void dialogCreated(CDialog& dialog) override
    {
        // The caption is copied as text, so the record can still be read after the dialog is gone.
        created.push_back(dialog.GetWindowText());
        dialog.setPeer(std::make_unique<CountedPeer>(livePeers));
        for (CWnd* control : dialog.controls())
            control->setPeer(std::make_unique<CountedPeer>(livePeers));
    }
    void dialogDestroying(CDialog& dialog) override
    {
        destroyed.push_back(dialog.GetWindowText());
        for (CWnd* control : dialog.controls()) {
            EXPECT_NE(control->GetSafeHwnd(), 0u);  // a live control, not a destroyed member
            // Setting the peer to null destroys the old one and lowers the count. The controls let
            // go of theirs first, then the dialog.
            control->setPeer(nullptr);
        }
        dialog.setPeer(nullptr);
    }
    std::vector<std::string> created;
    std::vector<std::string> destroyed;
    int livePeers = 0;
};

DialogTemplate mainTemplate()
{
    // Only items 4 and 3 are bound to members of Main; the edit and the OK button have none, so
    // both kinds of control are present at teardown.
    return DialogBuilder(700, 200, 120)
        .caption("main")
        .tabControl(4, {0, 0, 150, 80})
        .edit(2, {0, 90, 40, 12})
        .listView(3, {50, 90, 100, 20})
        .button(IDOK, "OK", {160, 90, 30, 14});
}

DialogTemplate pageTemplate()
{
    return DialogBuilder(701, 100, 60).caption("page").child().button(10, "Start", {4, 4, 40, 14});
}

class Page : public CDialog {
public:
    Page() : CDialog(pageTemplate()) {}
};

// A dialog whose destructor does nothing about its window: the base tears
// it down, after its member controls have gone.
class Main : public CDialog {
public:
    Main() : CDialog(mainTemplate()) {}
    CTabCtrl tab;
    CListCtrl list;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        // Makes the member the control for that item, so the numbers must match those in
        // mainTemplate(). From then on a control in the dialog's list can be a member that is
        // destroyed before the base class destructor runs.
        DDX_Control(dx, 4, tab);
        DDX_Control(dx, 3, list);
    }
};

TEST(DialogLifetime, DestroyedDialogTearsDownItsPeersWithoutDestroyWindow)
{
    RecordingBackend screen;
    {
        // The inner block ends the dialog's life while the backend is still there to be asked what
        // it saw.
        Main dialog;
        dialog.useBackend(screen);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(dialog.controls().size(), 4u);
        EXPECT_EQ(screen.livePeers, 5);  // the dialog and its four controls
    }
    // A single entry shows that the dialog was torn down once, not once for each level of its
    // destruction.
    EXPECT_EQ(screen.destroyed, (std::vector<std::string>{"main"}));
    EXPECT_EQ(screen.livePeers, 0);
}

TEST(DialogLifetime, PagesGoBeforeTheDialogTheyLiveIn)
{
    RecordingBackend screen;
    Page page;  // outlives the dialog it is shown in
    {
        Main dialog;
        dialog.useBackend(screen);
        dialog.Create(nullptr);
        // The page is given no backend; it finds the one of its dialog through the tab control it
        // is created in.
        ASSERT_TRUE(page.Create(&dialog.tab));
        EXPECT_EQ(&page.getBackend(), &screen);  // a page shows where its dialog shows
    }
    // The page object still exists here, but its window went with the dialog, and ahead of it in
    // the record.
    EXPECT_FALSE(page.isCreated());
    EXPECT_EQ(screen.destroyed, (std::vector<std::string>{"page", "main"}));
    EXPECT_EQ(screen.livePeers, 0);
}

TEST(DialogLifetime, APageDestroyedFirstLeavesItsDialog)
{
    RecordingBackend screen;
    Main dialog;
    dialog.useBackend(screen);
    dialog.Create(nullptr);
    {
        Page page;
        page.Create(&dialog.tab);
    }
    // The page object is already gone, so the dialog must have dropped it from its own records by
    // now. A second "page" in the list would mean it was torn down twice.
    dialog.DestroyWindow();
    EXPECT_EQ(screen.destroyed, (std::vector<std::string>{"page", "main"}));
}

TEST(DialogLifetime, EachDialogTalksToItsOwnBackend)
{
    RecordingBackend first;
    RecordingBackend second;
    MemoryBackend* fallback = memoryBackend();
    ASSERT_NE(fallback, nullptr);
    // The fallback backend is shared by the whole process, so messages left by earlier tests are
    // cleared before it is expected to stay empty.
    fallback->messages.clear();
    Main a;
    Main b;
    a.useBackend(first);
    b.useBackend(second);
    a.Create(nullptr);
    b.Create(nullptr);
    a.MessageBox("to a", "");
    // Sent from a control and not from the dialog, to show that a control also uses the backend of
    // the dialog it belongs to.
    b.list.MessageBox("to b", "");
    a.SetDlgItemText(2, "x");
    // The size is asserted first because the next line reads element 0. It also shows that setting
    // an item's text on a sent no message.
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(first.messages[0].text, "to a");
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text, "to b");
    EXPECT_TRUE(fallback->messages.empty());
}

TEST(DialogBuilder, BuildsTheTemplateInTheOrderGiven)
{
    DialogTemplate t = DialogBuilder(5, 100, 50)
                           .caption("Ask")
                           .font("MS Shell Dlg", 8)
                           .label(11, "Name:", {1, 2, 30, 8})
                           .edit(12, {33, 2, 60, 12}, StylePassword)
                           .radio(13, "a", {1, 20, 30, 10}, StyleGroup)
                           .checkBox(14, "c", {1, 32, 30, 10})
                           .groupBox("box", {0, 0, 100, 50})
                           .comboBox(15, {40, 20, 50, 30});
    EXPECT_EQ(t.id, 5);
    EXPECT_EQ(t.caption, "Ask");
    EXPECT_EQ(t.fontName, "MS Shell Dlg");
    EXPECT_FALSE(t.child);
    ASSERT_EQ(t.items.size(), 6u);
    const DialogItem& edit = t.items[1];
    EXPECT_EQ(edit.id, 12);
    EXPECT_EQ(edit.kind, ControlKind::Edit);
    // The four numbers are compared as one sum, 107, which would not notice two of them being
    // swapped.
    EXPECT_EQ(edit.x + edit.y + edit.cx + edit.cy, 33 + 2 + 60 + 12);
    EXPECT_EQ(edit.style, StylePassword);
    // groupBox() takes no number and its item gets -1; it was the fifth call that added an item,
    // so it is found at index 4.
    EXPECT_EQ(t.items[4].id, -1);
    EXPECT_EQ(t.items[4].kind, ControlKind::GroupBox);
    EXPECT_EQ(t.items[5].kind, ControlKind::ComboBox);
}

}  // namespace
