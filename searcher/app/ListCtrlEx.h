#pragma once

// A report list that sorts itself when a column header is clicked: the first
// click on a column sorts descending, each further click on it turns the
// direction; the sorted column's title carries a marker, "▼" descending or
// "▲" ascending. Addresses sort by their four numbers, whole numbers (row
// numbers, ports) by value, other texts byte by byte.

#include <string>

#include "platform/mfc/Controls.h"

class ListCtrlEx : public CListCtrl {
public:
    static const char* const kUpMarker;    // "▲"
    static const char* const kDownMarker;  // "▼"

    bool OnReflectedNotify(NMHDR& header, LRESULT* result) override;
    void OnColumnClick(int column);

    // The sort callback: compares the rows holding item data a and b in
    // sortColumn; sortData is the list.
    static int compareItems(LPARAM a, LPARAM b, LPARAM sortData);
    // IPv4 texts by their numbers, two texts of digits only by value,
    // anything else byte by byte: <0, 0, >0.
    static int compareTexts(const std::string& a, const std::string& b);
    static bool isIPv4Text(const std::string& text);

    int getSortColumn() const { return sortColumn; }
    bool isAscending() const { return ascending; }

private:
    static bool cutAt(std::string& title, const char* marker);

    int sortColumn = -1;
    int lastSortColumn = -1;
    bool ascending = false;
};
