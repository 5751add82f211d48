#pragma once

// The controls of the dialog layer: buttons, edits, combo box, list view in
// report mode and tab control. Each holds its state in the model; its peer
// (if any) mirrors it.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/Window.h"

class CStatic : public CWnd {
public:
    // The picture of an icon control; returns the previous one.
    HICON SetIcon(HICON value);
    HICON GetIcon() const { return icon; }

private:
    HICON icon = nullptr;
};

class CEdit : public CWnd {
public:
    bool isPassword() const { return (style & StylePassword) != 0; }
    bool isDigitsOnly() const { return (style & StyleNumber) != 0; }
    // The user typed value into the edit: refused (false, text unchanged)
    // when the edit is disabled or read-only, or when it takes digits only
    // and value holds another character.
    bool userType(const std::string& value);
};

// Push button, radio button, check box or group box, by its template kind.
class CButton : public CWnd {
public:
    void SetCheck(int state);
    int GetCheck() const { return checked; }

private:
    int checked = 0;
};

class CComboBox : public CWnd {
public:
    // Appends an item; returns its index.
    int AddString(const std::string& item);
    int GetCount() const { return static_cast<int>(items.size()); }
    // -1 for an index out of range.
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    std::string GetItemText(int index) const;
    // -1 selects nothing; returns the selection or -1 for a bad index.
    int SetCurSel(int index);
    int GetCurSel() const { return current; }
    void ResetContent();
    // The user picked an item: the model follows without refreshing the peer.
    void userSelect(int index)
    {
        if (index >= -1 && index < GetCount())
            current = index;
    }
    // The user picked item index of an enabled combo: it is selected and the
    // parent dialog gets CBN_SELCHANGE. False when refused.
    bool userPick(int index);

private:
    struct Item {
        std::string text;
        uintptr_t data = 0;
    };
    std::vector<Item> items;
    int current = -1;
};

class CTabCtrl : public CWnd {
public:
    // Inserts an item before index (appends when index is the count); returns
    // its index or -1.
    int InsertItem(int index, const std::string& label);
    int GetItemCount() const { return static_cast<int>(labels.size()); }
    std::string GetItemText(int index) const;
    // Selects an item without notifying; returns the previous one.
    int SetCurSel(int index);
    int GetCurSel() const { return current; }
    // The user picked an item: it is selected and the parent gets
    // TCN_SELCHANGE.
    void userSelect(int index);
    // larger FALSE: turns a rectangle of the control (its client area, in
    // its own pixels) into the display area where pages go, below the strip
    // of items; TRUE: the reverse.
    void AdjustRect(BOOL larger, CRect* rect) const;

private:
    std::vector<std::string> labels;
    int current = -1;
};

// A list view in report mode: columns with titles and widths, rows of texts
// with item data and a selection.
class CListCtrl : public CWnd {
public:
    // Compares the item data of two rows for SortItems: negative, 0, positive.
    typedef int (*PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

    int InsertColumn(int index, const std::string& title, int format = LVCFMT_LEFT, int width = -1);
    int GetColumnCount() const { return static_cast<int>(columns.size()); }
    std::string GetColumnTitle(int index) const;
    bool SetColumnTitle(int index, const std::string& title);
    int GetColumnWidth(int index) const;
    void SetExtendedStyle(UINT styleBits);
    UINT GetExtendedStyle() const { return extendedStyle; }

    // Inserts a row before index with text in column 0; returns its index or
    // -1 for an index out of range.
    int InsertItem(int index, const std::string& firstText);
    int GetItemCount() const { return static_cast<int>(rows.size()); }
    // False for a row or column out of range.
    bool SetItemText(int row, int column, const std::string& value);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    bool DeleteItem(int row);
    bool DeleteAllItems();
    // The index of the first row whose item data is data, or -1. O(1) on
    // average: the list keeps an index of its item data.
    int FindItemByData(LPARAM data) const;

    // The next row after start (-1 from the first) with flags LVNI_SELECTED:
    // its index, or -1.
    int GetNextItem(int start, int flags) const;
    // Selects or deselects a row; with single-selection lists other rows are
    // deselected.
    bool SetItemSelected(int row, bool selected);
    bool IsItemSelected(int row) const;

    // Sorts the rows by compare over their item data (a stable sort); compare
    // may call the list's readers but not change it.
    bool SortItems(PFNLVCOMPARE compare, LPARAM sortData);

    // What changed in the rows since the peer last looked: every row (rows
    // inserted or deleted in between, a sort), or only the rows listed (texts
    // or selection; rows appended at the end), so that a peer's work is in
    // proportion to the change.
    struct RowChanges {
        bool all = false;
        std::vector<int> rows;  // ascending, each once
    };
    RowChanges takeRowChanges();

    // The user clicked the header of column: reflected LVN_COLUMNCLICK first,
    // then the parent's notification when the list did not handle it.
    void userColumnClick(int column);
    // The user clicked or double-clicked a row (-1 none): the selection
    // follows, then the parent gets NM_CLICK or NM_DBLCLK.
    void userClickRow(int row, bool doubleClick);
    // The screen changed a row's selection (extended selection): the model
    // follows without a notification.
    void userSetSelected(int row, bool selected);
    // The user moved the selection to row with the keyboard: only that row
    // is selected, then the parent gets LVN_ITEMCHANGED for it.
    void userKeySelect(int row);
    bool isSingleSelection() const { return (style & StyleSingleSelection) != 0; }
    // The user clicked inside the list after the screen updated the
    // selection: the parent gets NM_CLICK (or NM_DBLCLK).
    void userNotifyClick(int row, bool doubleClick);

private:
    struct Column {
        std::string title;
        int format = LVCFMT_LEFT;
        int width = 0;
    };
    struct Row {
        std::vector<std::string> texts;
        LPARAM data = 0;
        bool selected = false;
        bool marked = false;  // listed in changedRows
    };
    // The first row holding one item data value, and how many hold it.
    struct DataSlot {
        int first = 0;
        int count = 0;
    };

    void markRow(int row);
    void markAll();
    void setSelected(int row, bool selected);
    void indexAdd(LPARAM data, int row) const;
    void indexRemove(LPARAM data, int row);
    void rebuildIndex() const;

    std::vector<Column> columns;
    std::vector<Row> rows;
    UINT extendedStyle = 0;
    bool allChanged = true;
    std::vector<int> changedRows;
    mutable std::unordered_map<LPARAM, DataSlot> dataIndex;
    mutable bool indexValid = true;
};

// Sends a notification from a control to its parent dialog, reflecting it to
// the control first. Returns the handler's result.
LRESULT notifyParent(CWnd& control, int code, int item = -1, int subItem = -1);
