/*
 * Holds the state of the dialog controls and turns user actions into notifications. Setters change
 * the model first and then call changed() with the kind of change; the user actions that notify do
 * so last, so a handler reads the new state. Notifications go through notifyParent, except the
 * combo box's, which goes to the dialog as a command. The list view also keeps two records beside
 * its rows: the rows a peer has yet to refresh, and a lookup from item data to row. Whatever moves
 * rows must reset both.
 */
#include "platform/mfc/Controls.h"

#include <algorithm>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Dialog.h"

HICON CStatic::SetIcon(HICON value)
{
    HICON previous = icon;
    icon = value;
    changed(Change::Icon);
    return previous;
}

bool CEdit::userType(const std::string& value)
{
    if (!enabled || (style & StyleReadOnly) != 0)
        return false;
    // An empty value passes this loop, so a digits-only edit can be cleared; a sign or a blank is
    // refused.
    if (isDigitsOnly())
        for (char c : value)
            if (c < '0' || c > '9')
                return false;
    SetWindowText(value);
    return true;
}

bool CComboBox::userPick(int index)
{
    if (!enabled || index < 0 || index >= GetCount())
        return false;
    // The selection is set before the command goes out, so the dialog's handler already reads the
    // new item from GetCurSel.
    current = index;
    changed(Change::Selection);
    if (CDialog* dialog = dynamic_cast<CDialog*>(GetParent()))
        dialog->dispatchCommand(GetDlgCtrlID(), CBN_SELCHANGE);
    return true;
}

void CButton::SetCheck(int state)
{
    checked = state;
    changed(Change::Check);
}

int CComboBox::AddString(const std::string& item)
{
    items.push_back(Item{item, 0});
    changed(Change::Items);
    return static_cast<int>(items.size()) - 1;
}

int CComboBox::SetItemData(int index, uintptr_t data)
{
    if (index < 0 || index >= GetCount())
        return -1;
    items[index].data = data;
    return 0;
}

uintptr_t CComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= GetCount())
        return static_cast<uintptr_t>(-1);
    return items[index].data;
}

std::string CComboBox::GetItemText(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return items[index].text;
}

int CComboBox::SetCurSel(int index)
{
    // -1 is let through to clear the selection, and the call then returns -1 just as it does for a
    // bad index.
    if (index < -1 || index >= GetCount())
        return -1;
    current = index;
    changed(Change::Selection);
    return current;
}

void CComboBox::ResetContent()
{
    items.clear();
    current = -1;
    changed(Change::Items);
}

int CTabCtrl::InsertItem(int index, const std::string& label)
{
    if (index < 0 || index > GetItemCount())
        return -1;
    labels.insert(labels.begin() + index, label);
    // The first item inserted becomes the selected one, without a notification.
    if (current < 0)
        current = 0;
    changed(Change::Items);
    return index;
}

std::string CTabCtrl::GetItemText(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return std::string();
    return labels[index];
}

int CTabCtrl::SetCurSel(int index)
{
    int previous = current;
    if (index < 0 || index >= GetItemCount())
        return -1;
    current = index;
    changed(Change::Selection);
    return previous;
}

void CTabCtrl::AdjustRect(BOOL larger, CRect* rect) const
{
    if (rect == nullptr)
        return;
    // Only the top edge moves. With a strip of 20 pixels a top of 0 becomes 20, and larger TRUE
    // brings 20 back to 0.
    int strip = getBackend().tabStripHeight(*this);
    rect->top += larger ? -strip : strip;
}

void CTabCtrl::userSelect(int index)
{
    // Picking the item that is already selected does nothing, so the parent hears of real switches
    // only.
    if (index < 0 || index >= GetItemCount() || index == current)
        return;
    current = index;
    changed(Change::Selection);
    notifyParent(*this, TCN_SELCHANGE);
}

int CListCtrl::InsertColumn(int index, const std::string& title, int format, int width)
{
    if (index < 0)
        return -1;
    // An index past the end appends, and a negative width becomes 50 pixels.
    index = std::min(index, GetColumnCount());
    columns.insert(columns.begin() + index, Column{title, format, width < 0 ? 50 : width});
    // Cells right of the new column shift along with it: {a, b} with a column inserted at 1
    // becomes {a, "", b}. Rows too short to reach the index need nothing, as GetItemText reads
    // absent cells as empty.
    for (Row& row : rows)
        if (static_cast<int>(row.texts.size()) > index)
            row.texts.insert(row.texts.begin() + index, std::string());
    changed(Change::Columns);
    return index;
}

std::string CListCtrl::GetColumnTitle(int index) const
{
    if (index < 0 || index >= GetColumnCount())
        return std::string();
    return columns[index].title;
}

bool CListCtrl::SetColumnTitle(int index, const std::string& title)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    columns[index].title = title;
    changed(Change::Columns);
    return true;
}

int CListCtrl::GetColumnWidth(int index) const
{
    if (index < 0 || index >= GetColumnCount())
        return 0;
    return columns[index].width;
}

void CListCtrl::SetExtendedStyle(UINT styleBits)
{
    extendedStyle = styleBits;
    changed(Change::Columns);
}

// The row must be in range. The mark on the row keeps it from being listed twice, and once
// everything counts as changed single rows are not noted at all.
void CListCtrl::markRow(int row)
{
    if (allChanged || rows[row].marked)
        return;
    rows[row].marked = true;
    changedRows.push_back(row);
}

// Called after rows moved (insert, delete, sort): every mark goes, as the
// rows under the marks are not the marked ones any more.
void CListCtrl::markAll()
{
    allChanged = true;
    for (Row& row : rows)
        row.marked = false;
    changedRows.clear();
}

// Hands over the pending changes and starts a new record, so a second call in a row reports
// nothing. The listed rows are still valid indexes, because any step that moves rows goes through
// markAll, which empties the list. A new list starts with all set, so the first call reports every
// row.
CListCtrl::RowChanges CListCtrl::takeRowChanges()
{
    RowChanges out;
    out.all = allChanged;
    if (!allChanged) {
        out.rows.swap(changedRows);
        std::sort(out.rows.begin(), out.rows.end());
        for (int row : out.rows)
            rows[row].marked = false;
    }
    allChanged = false;
    changedRows.clear();
    return out;
}

// Keeps the lowest row for a value: data 7 added at row 4 and then at row 2 leaves first 2 and
// count 2. It is const because FindItemByData fills the mutable index on demand.
void CListCtrl::indexAdd(LPARAM data, int row) const
{
    DataSlot& slot = dataIndex[data];
    if (slot.count == 0 || row < slot.first)
        slot.first = row;
    ++slot.count;
}

// Call it only while the index is valid. It may leave the index invalid, so the caller must test
// indexValid again before adding to it.
void CListCtrl::indexRemove(LPARAM data, int row)
{
    auto found = dataIndex.find(data);
    if (found == dataIndex.end()) {
        indexValid = false;
        return;
    }
    if (--found->second.count == 0) {
        dataIndex.erase(found);
        return;
    }
    // Another row holds the value; which one is first is found again later.
    if (found->second.first == row)
        indexValid = false;
}

void CListCtrl::rebuildIndex() const
{
    dataIndex.clear();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        indexAdd(rows[row].data, row);
    indexValid = true;
}

int CListCtrl::InsertItem(int index, const std::string& firstText)
{
    // index may equal the row count, which appends.
    if (index < 0 || index > GetItemCount())
        return -1;
    Row row;
    row.texts.push_back(firstText);
    rows.insert(rows.begin() + index, row);
    if (index + 1 == GetItemCount()) {
        // Appended: the rows before keep their places.
        if (indexValid)
            indexAdd(0, index);
        markRow(index);
    } else {
        // The rows behind the new one have moved down by one, so the stored row numbers in the
        // index and the marks no longer fit.
        indexValid = false;
        markAll();
    }
    changed(Change::Items);
    return index;
}

bool CListCtrl::SetItemText(int row, int column, const std::string& value)
{
    // Column 0 can be written even before a column exists, since InsertItem stores its text there
    // as well.
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount()))
        return false;
    std::vector<std::string>& texts = rows[row].texts;
    // A row holds only as many texts as were set; the gap up to column is filled with empty ones.
    if (static_cast<int>(texts.size()) <= column)
        texts.resize(column + 1);
    texts[column] = value;
    markRow(row);
    changed(Change::Items);
    return true;
}

std::string CListCtrl::GetItemText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return std::string();
    const std::vector<std::string>& texts = rows[row].texts;
    return column < static_cast<int>(texts.size()) ? texts[column] : std::string();
}

bool CListCtrl::SetItemData(int row, LPARAM data)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    if (indexValid) {
        // The old value leaves the index before the new one enters. If rows 0 and 1 both hold 5
        // and row 0 changes, the slot still names row 0 as first, so the index is given up and
        // rebuilt at the next lookup.
        indexRemove(rows[row].data, row);
        if (indexValid)
            indexAdd(data, row);
    }
    rows[row].data = data;
    return true;
}

LPARAM CListCtrl::GetItemData(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    return rows[row].data;
}

bool CListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    rows.erase(rows.begin() + row);
    indexValid = false;
    markAll();
    changed(Change::Items);
    return true;
}

bool CListCtrl::DeleteAllItems()
{
    rows.clear();
    dataIndex.clear();
    // An empty index is the right one for an empty list, so rows appended from here on keep it up
    // to date without a rebuild.
    indexValid = true;
    markAll();
    changed(Change::Items);
    return true;
}

int CListCtrl::FindItemByData(LPARAM data) const
{
    // The rebuild waits for a lookup, so a run of deletions or sorts costs one pass over the rows
    // instead of one for each.
    if (!indexValid)
        rebuildIndex();
    auto found = dataIndex.find(data);
    return found == dataIndex.end() ? -1 : found->second.first;
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    // To walk the selection, start with -1 and pass each result back in until -1 comes out.
    // Without LVNI_SELECTED in flags the very next row is returned.
    for (int i = std::max(0, start + 1); i < GetItemCount(); ++i)
        if ((flags & LVNI_SELECTED) == 0 || rows[i].selected)
            return i;
    return -1;
}

// Marks the row only when its state really flips, which keeps the peer's work small. The caller
// checks the range and calls changed() once for all rows.
void CListCtrl::setSelected(int row, bool selected)
{
    if (rows[row].selected == selected)
        return;
    rows[row].selected = selected;
    markRow(row);
}

bool CListCtrl::SetItemSelected(int row, bool selected)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // Selecting in a single-selection list first clears every row, this one included; deselecting
    // leaves the other rows alone.
    if (selected && isSingleSelection())
        for (int i = 0; i < GetItemCount(); ++i)
            setSelected(i, false);
    setSelected(row, selected);
    changed(Change::Selection);
    return true;
}

void CListCtrl::userSetSelected(int row, bool selected)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // The flags are written directly, without marks or changed(), because the screen already shows
    // this selection and must not be told to redraw it.
    if (selected && isSingleSelection())
        for (Row& other : rows)
            other.selected = false;
    rows[row].selected = selected;
}

void CListCtrl::userKeySelect(int row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // Exactly one row stays selected, whatever the list's selection style.
    for (int i = 0; i < GetItemCount(); ++i)
        setSelected(i, i == row);
    changed(Change::Selection);
    notifyParent(*this, LVN_ITEMCHANGED, row, 0);
}

bool CListCtrl::IsItemSelected(int row) const
{
    return row >= 0 && row < GetItemCount() && rows[row].selected;
}

bool CListCtrl::SortItems(PFNLVCOMPARE compare, LPARAM sortData)
{
    if (compare == nullptr)
        return false;
    // Sort a copy, so that the comparison may read the list as it was.
    std::vector<Row> sorted = rows;
    // compare sees only the item data and sortData, so each row needs data that leads back to its
    // record. Rows that compare equal keep their order, and selection and texts travel with their
    // row.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Row& a, const Row& b) { return compare(a.data, b.data, sortData) < 0; });
    rows = std::move(sorted);
    indexValid = false;
    markAll();
    changed(Change::Items);
    return true;
}

void CListCtrl::userColumnClick(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    notifyParent(*this, LVN_COLUMNCLICK, -1, column);
}

void CListCtrl::userClickRow(int row, bool doubleClick)
{
    // No range check here: a row of -1 matches no index, so a click on empty space clears the
    // selection and is still reported with -1.
    for (int i = 0; i < GetItemCount(); ++i)
        setSelected(i, i == row);
    changed(Change::Selection);
    notifyParent(*this, doubleClick ? NM_DBLCLK : NM_CLICK, row, 0);
}

void CListCtrl::userNotifyClick(int row, bool doubleClick)
{
    notifyParent(*this, doubleClick ? NM_DBLCLK : NM_CLICK, row, 0);
}

LRESULT notifyParent(CWnd& control, int code, int item, int subItem)
{
    NMHDR header;
    header.hwndFrom = control.GetSafeHwnd();
    header.idFrom = control.GetDlgCtrlID();
    header.code = code;
    header.iItem = item;
    header.iSubItem = subItem;
    LRESULT result = 0;
    // The control itself has the first say: when it returns true the parent hears nothing and the
    // control's result is the answer.
    if (control.OnReflectedNotify(header, &result))
        return result;
    CDialog* dialog = dynamic_cast<CDialog*>(control.GetParent());
    // Only the direct parent is asked; when it is not a dialog the notification ends here with 0.
    if (dialog == nullptr)
        return 0;
    return dialog->dispatchNotify(header);
}
