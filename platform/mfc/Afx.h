#pragma once

// The basic words of the dialog layer: integer types, notification codes,
// message-box flags and rectangles, named as the dialog code knows them.

#include <cstdint>

typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// A window handle: a number the layer hands out when a window is created and
// never reuses; 0 is no window. Messages sent to a handle whose window has
// gone are dropped.
typedef uint64_t HWND;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNORMAL = 1;

constexpr UINT WM_USER = 0x0400;

// Command and notification codes.
constexpr int BN_CLICKED = 0;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int CBN_SELCHANGE = 1;

// System commands: the window's own menu items (the layer offers them as the
// dialog's context menu) and closing by the close box.
constexpr UINT SC_CLOSE = 0xF060;
// Menu item flags.
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_SEPARATOR = 0x800;

// A program icon: a picture in XPM form that the program keeps as static
// data (the lines of an XPM file's array). The layer only points at it.
struct CIcon {
    const char* const* xpm = nullptr;
};
typedef const CIcon* HICON;
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_COLUMNCLICK = -108;
constexpr int TCN_SELCHANGE = -551;

constexpr UINT SMTO_NORMAL = 0x0;

constexpr int LVCFMT_LEFT = 0;
constexpr UINT LVS_EX_GRIDLINES = 0x1;
constexpr UINT LVS_EX_FLATSB = 0x100;
constexpr UINT LVS_EX_FULLROWSELECT = 0x20;
constexpr int LVNI_SELECTED = 0x2;

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The head of a notification, with the list-view fields the dialogs read.
struct NMHDR {
    HWND hwndFrom = 0;
    int idFrom = 0;
    int code = 0;
    int iItem = -1;
    int iSubItem = -1;
};
