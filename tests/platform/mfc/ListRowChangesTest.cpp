#include "platform/mfc/Controls.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

typedef std::vector<int> Rows;

TEST(ListRowChanges, APeerLearnsWhichRowsChanged)
{
    CListCtrl list;
    list.InsertColumn(0, "A");
    EXPECT_TRUE(list.takeRowChanges().all) << "a new list is shown whole";
    struct Step {
        const char* what;
        std::function<void(CListCtrl&)> change;
        bool all;
        Rows rows;
    } steps[] = {
        {"nothing", [](CListCtrl&) {}, false, {}},
        {"appends",
         [](CListCtrl& l) {
             l.InsertItem(0, "x");
             l.InsertItem(1, "y");
             l.InsertItem(2, "z");
         },
         false,
         {0, 1, 2}},
        {"texts",
         [](CListCtrl& l) {
             l.SetItemText(2, 0, "z2");
             l.SetItemText(0, 0, "x2");
             l.SetItemText(2, 0, "z3");
         },
         false,
         {0, 2}},
        {"selection", [](CListCtrl& l) { l.SetItemSelected(1, true); }, false, {1}},
        {"an insert in the middle", [](CListCtrl& l) { l.InsertItem(1, "w"); }, true, {}},
        {"a delete",
         [](CListCtrl& l) {
             l.SetItemText(3, 0, "q");
             l.DeleteItem(0);
         },
         true,
         {}},
        {"a sort", [](CListCtrl& l) { l.SortItems([](LPARAM, LPARAM, LPARAM) { return 0; }, 0); }, true, {}},
        {"a text after the sort", [](CListCtrl& l) { l.SetItemText(1, 0, "v"); }, false, {1}},
    };
    for (const Step& s : steps) {
        s.change(list);
        CListCtrl::RowChanges changes = list.takeRowChanges();
        EXPECT_EQ(changes.all, s.all) << s.what;
        if (!s.all) {
            EXPECT_EQ(changes.rows, s.rows) << s.what;
        }
    }
}

TEST(ListRowChanges, ItemDataIsFoundThroughEveryChange)
{
    CListCtrl list;
    list.InsertColumn(0, "A");
    for (int i = 0; i < 5; ++i) {
        list.InsertItem(i, std::to_string(i));
        list.SetItemData(i, 100 + i);
        EXPECT_EQ(list.FindItemByData(100 + i), i);
    }
    EXPECT_EQ(list.FindItemByData(0), -1);
    list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }, 0);
    EXPECT_EQ(list.FindItemByData(104), 0);
    EXPECT_EQ(list.FindItemByData(100), 4);
    list.DeleteItem(0);
    EXPECT_EQ(list.FindItemByData(104), -1);
    EXPECT_EQ(list.FindItemByData(103), 0);
    // Shared item data: the first row holding it, also after it moves on.
    list.SetItemData(1, 7);
    list.SetItemData(3, 7);
    EXPECT_EQ(list.FindItemByData(7), 1);
    list.SetItemData(1, 8);
    EXPECT_EQ(list.FindItemByData(7), 3);
    list.InsertItem(0, "new");
    EXPECT_EQ(list.FindItemByData(7), 4);
    EXPECT_EQ(list.FindItemByData(0), 0);
    list.DeleteAllItems();
    EXPECT_EQ(list.FindItemByData(7), -1);
}

}  // namespace
