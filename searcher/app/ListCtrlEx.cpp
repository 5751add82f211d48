/*
 * Sorts the report list on a header click and shows the direction in the column title. The click
 * handler updates the sort state and titles first, then passes the list itself to SortItems as
 * callback data, so the static callback can read the column and direction. The callback turns item
 * data back into rows and compares their cell texts. Previous column and direction persist between
 * clicks, which is how a repeated click is told from a first one.
 */
#include "searcher/app/ListCtrlEx.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <vector>

#include "platform/mfc/ScreenTrace.h"

const char* const ListCtrlEx::kUpMarker = "\xE2\x96\xB2";
const char* const ListCtrlEx::kDownMarker = "\xE2\x96\xBC";

namespace {

constexpr size_t kTitleLimit = 260;

// Starts with one part, so even an empty text yields one. After the fourth part has begun, further
// dots stay inside it: "1.2.3.4.5" gives "1", "2", "3" and "4.5".
std::vector<std::string> splitDots(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.' && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool isDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Two whole numbers of any length by value: leading zeros aside, the longer
// is the larger, and equal lengths compare digit by digit.
int compareNumbers(const std::string& a, const std::string& b)
{
    // Digits are compared as text, so long numbers cannot overflow. "007" and "7" both become "7"
    // and are equal; "10" beats "9" by length. A number of zeros only becomes the empty text,
    // below every other number.
    size_t x = a.find_first_not_of('0');
    size_t y = b.find_first_not_of('0');
    std::string left = x == std::string::npos ? std::string() : a.substr(x);
    std::string right = y == std::string::npos ? std::string() : b.substr(y);
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool ListCtrlEx::OnReflectedNotify(NMHDR& header, LRESULT* result)
{
    // Other notifications return false and leave result untouched.
    if (header.code != LVN_COLUMNCLICK)
        return false;
    OnColumnClick(header.iSubItem);
    *result = 0;
    return true;
}

// Erases the marker and everything after it; the result tells whether the marker was there.
bool ListCtrlEx::cutAt(std::string& title, const char* marker)
{
    size_t at = title.find(marker);
    if (at == std::string::npos)
        return false;
    title.erase(at);
    return true;
}

void ListCtrlEx::OnColumnClick(int column)
{
    // Must be set before SortItems, because compareItems reads the column from the list.
    sortColumn = column;
    std::string title = GetColumnTitle(column).substr(0, kTitleLimit);
    if (column == lastSortColumn) {
        ascending = !ascending;
        // The marker is exchanged only if the opposite one is found: "IP▼" becomes "IP▲". A title
        // that has lost its marker stays without one, though the direction still turns.
        if (ascending && cutAt(title, kDownMarker))
            title += kUpMarker;
        if (!ascending && cutAt(title, kUpMarker))
            title += kDownMarker;
    } else {
        // lastSortColumn is -1 until the first sort, when no other title needs its marker removed.
        if (lastSortColumn >= 0) {
            std::string last = GetColumnTitle(lastSortColumn);
            if (cutAt(last, kUpMarker) || cutAt(last, kDownMarker))
                SetColumnTitle(lastSortColumn, last);
        }
        cutAt(title, kUpMarker);
        cutAt(title, kDownMarker);
        title += kDownMarker;
        ascending = false;
    }
    SetColumnTitle(column, title);
    SortItems(&ListCtrlEx::compareItems, reinterpret_cast<LPARAM>(this));
    lastSortColumn = column;
    // Building the order text visits every row, so it is done only while tracing is on.
    if (screenTraceOn()) {
        std::string order;
        int selected = 0;
        for (int row = 0; row < GetItemCount(); ++row) {
            order += (row == 0 ? "" : ",") + GetItemText(row, column);
            selected += IsItemSelected(row) ? 1 : 0;
        }
        screenTrace("sorted column %d %s title %s selected %d order %s", column,
                    ascending ? "ascending" : "descending", title.c_str(), selected, order.c_str());
    }
}

int ListCtrlEx::compareItems(LPARAM a, LPARAM b, LPARAM sortData)
{
    const ListCtrlEx* list = reinterpret_cast<const ListCtrlEx*>(sortData);
    std::string first = list->GetItemText(list->FindItemByData(a), list->sortColumn);
    std::string second = list->GetItemText(list->FindItemByData(b), list->sortColumn);
    // Descending order swaps the arguments instead of negating the result; equal texts give 0
    // either way.
    return list->ascending ? compareTexts(first, second) : compareTexts(second, first);
}

int ListCtrlEx::compareTexts(const std::string& a, const std::string& b)
{
    if (isIPv4Text(a) && isIPv4Text(b)) {
        std::vector<std::string> left = splitDots(a);
        std::vector<std::string> right = splitDots(b);
        for (size_t i = 0; i < 4; ++i) {
            int difference = std::atoi(left[i].c_str()) - std::atoi(right[i].c_str());
            if (difference != 0)
                return difference;
        }
        return 0;
    }
    // Row numbers and ports: 2 before 10.
    if (isDigits(a) && isDigits(b))
        return compareNumbers(a, b);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Unsigned bytes put UTF-8 characters beyond ASCII after ASCII, whatever the sign of char.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool ListCtrlEx::isIPv4Text(const std::string& text)
{
    if (text.size() < 7 || text.size() > 15)
        return false;
    int dots = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (i == 0 || i + 1 == text.size() || text[i - 1] == '.')
                return false;
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    // inet_addr also accepts shorter forms such as "1.2.3", so the dots are counted first.
    if (dots != 3)
        return false;
    // inet_addr's reading; 255.255.255.255 is refused, as inet_addr cannot
    // tell it from an error.
    in_addr_t value = inet_addr(text.c_str());
    return value != INADDR_NONE;
}
