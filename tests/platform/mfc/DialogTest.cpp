#include "platform/mfc/Dialog.h"

#include <gtest/gtest.h>

#include "platform/mfc/Backend.h"

namespace {

DialogTemplate sample()
{
    DialogTemplate t;
    t.id = 900;
    t.cx = 100;
    t.cy = 80;
    t.items = {
        {10, ControlKind::Edit, "", 0, 0, 40, 12, StyleNone},
        {11, ControlKind::Edit, "", 0, 14, 40, 12, StyleNumber},
        {20, ControlKind::RadioButton, "a", 0, 30, 40, 10, StyleGroup},
        {21, ControlKind::RadioButton, "b", 0, 40, 40, 10, StyleNone},
        {22, ControlKind::RadioButton, "c", 0, 50, 40, 10, StyleGroup},
        {30, ControlKind::PushButton, "Go", 50, 0, 40, 14, StyleDisabled},
        {31, ControlKind::Edit, "", 50, 20, 40, 12, StylePassword},
        {40, ControlKind::ListView, "", 0, 60, 90, 20, StyleNone},
    };
    return t;
}

class Sample : public CDialog {
public:
    Sample() : CDialog(sample()) {}
    ~Sample() override { DestroyWindow(); }
    std::string name = "first";
    int number = 3;
    CListCtrl list;
    std::vector<int> clicks;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 40, list);
        DDX_Text(dx, 10, name);
        DDX_Text(dx, 11, number);
    }
    BOOL OnCommand(int id, int code) override
    {
        if (code == BN_CLICKED)
            clicks.push_back(id);
        return TRUE;
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memoryBackend()->messages.clear();
        dialog.Create(nullptr);
    }
    Sample dialog;
};

TEST_F(DialogTest, DataExchangeMovesTextsAndRefusesANonInteger)
{
    EXPECT_EQ(dialog.GetDlgItemText(10), "first");
    EXPECT_EQ(dialog.GetDlgItemText(11), "3");
    dialog.SetDlgItemText(10, "second");
    dialog.SetDlgItemText(11, " 42 ");
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.name, "second");
    EXPECT_EQ(dialog.number, 42);
    dialog.SetDlgItemText(11, "4x");
    dialog.SetWindowText("Sample tool");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.number, 42);
    ASSERT_EQ(memoryBackend()->messages.size(), 1u);
    EXPECT_EQ(memoryBackend()->messages[0].text, "Please enter an integer.");
    // The box carries the window's title, as the program's other boxes do.
    EXPECT_EQ(memoryBackend()->messages[0].caption, "Sample tool");
}

TEST_F(DialogTest, ControlsComeFromTheTemplate)
{
    EXPECT_EQ(dialog.GetDlgItem(40), &dialog.list);
    EXPECT_FALSE(dialog.GetDlgItem(30)->IsWindowEnabled());
    EXPECT_TRUE(static_cast<CEdit*>(dialog.GetDlgItem(31))->isPassword());
    EXPECT_EQ(dialog.GetDlgItem(99), nullptr);
    // The in-memory conversion: 4 horizontal units per 6 pixels, 8 vertical
    // per 13.
    EXPECT_EQ(dialog.GetDlgItem(30)->GetWindowRect(), CRect(75, 0, 135, 22));
}

TEST_F(DialogTest, AutomaticRadioButtonsCheckOneOfTheirGroup)
{
    dialog.clickButton(22);
    dialog.clickButton(20);
    EXPECT_EQ(dialog.IsDlgButtonChecked(20), 1);
    dialog.clickButton(21);
    EXPECT_EQ(dialog.IsDlgButtonChecked(20), 0);
    EXPECT_EQ(dialog.IsDlgButtonChecked(21), 1);
    EXPECT_EQ(dialog.IsDlgButtonChecked(22), 1);  // a group of its own
    EXPECT_EQ(dialog.clicks, (std::vector<int>{22, 20, 21}));
}

TEST_F(DialogTest, DisabledButtonsIgnoreClicks)
{
    dialog.clickButton(30);
    EXPECT_TRUE(dialog.clicks.empty());
}

TEST_F(DialogTest, ListRowsKeepTextsDataAndSelection)
{
    CListCtrl& list = dialog.list;
    list.InsertColumn(0, "A");
    list.InsertColumn(1, "B");
    EXPECT_EQ(list.InsertItem(0, "r0"), 0);
    EXPECT_EQ(list.InsertItem(1, "r1"), 1);
    EXPECT_EQ(list.InsertItem(5, "bad"), -1);
    EXPECT_TRUE(list.SetItemText(1, 1, "x"));
    EXPECT_FALSE(list.SetItemText(1, 2, "y"));
    list.SetItemData(0, 30);
    list.SetItemData(1, 10);
    EXPECT_EQ(list.FindItemByData(10), 1);
    list.userClickRow(1, false);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a - b); }, 0);
    EXPECT_EQ(list.GetItemText(0, 0), "r1");
    EXPECT_EQ(list.GetItemText(0, 1), "x");
    EXPECT_TRUE(list.IsItemSelected(0));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST(ModalDialog, ScriptDecidesTheResult)
{
    memoryBackend()->setModalScript(900, [](CDialog& d) {
        d.SetDlgItemText(10, "typed");
        d.OnOK();
        return d.getModalResult();
    });
    Sample modal;
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_EQ(modal.name, "typed");
    EXPECT_FALSE(modal.isCreated());
    memoryBackend()->setModalScript(900, [](CDialog&) { return IDCANCEL; });
}

}  // namespace
