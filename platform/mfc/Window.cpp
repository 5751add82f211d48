/*
 * Keeps the state of a window in its model object and passes changes on to an optional peer.
 * Setters store the new value first and then call changed(), so the peer reads current state when
 * it refreshes. A process-wide table, guarded by one mutex, maps handles to live windows;
 * initControl enters a window and detachWindow or the destructor removes it.
 */
#include "platform/mfc/Window.h"

#include <map>
#include <mutex>

#include "platform/mfc/Backend.h"

namespace {

std::mutex& handleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<HWND, CWnd*>& handleTable()
{
    static std::map<HWND, CWnd*> table;
    return table;
}

// The last handle given out, guarded by handleMutex(). It is incremented before use, so the first
// window gets 1 and 0 keeps meaning "no window".
HWND nextHandle = 0;

}  // namespace

// The lock covers the lookup only; it does not keep the returned window alive.
CWnd* windowFromHandle(HWND handle)
{
    std::lock_guard<std::mutex> lock(handleMutex());
    auto it = handleTable().find(handle);
    return it == handleTable().end() ? nullptr : it->second;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // A control still created belongs to a dialog that still exists (a
    // dialog's teardown detaches every control it holds): the dialog drops
    // it, so no dialog ever holds a destroyed control.
    if (hwnd != 0 && parent != nullptr)
        parent->childGone(*this);
    peer.reset();
    unregisterHandle();
}

IBackend& CWnd::getBackend() const
{
    return parent != nullptr ? parent->getBackend() : backend();
}

// A window that already has a handle keeps it, so a repeated initControl adds no second table
// entry.
void CWnd::registerHandle()
{
    if (hwnd != 0)
        return;
    std::lock_guard<std::mutex> lock(handleMutex());
    hwnd = ++nextHandle;
    handleTable()[hwnd] = this;
}

void CWnd::unregisterHandle()
{
    if (hwnd == 0)
        return;
    std::lock_guard<std::mutex> lock(handleMutex());
    handleTable().erase(hwnd);
    hwnd = 0;
}

void CWnd::changed(Change what)
{
    if (peer)
        peer->refresh(what);
}

// The parent pointer stays set, but the zero handle stops the destructor from calling childGone on
// a parent that may have gone.
void CWnd::detachWindow()
{
    peer.reset();
    unregisterHandle();
}

void CWnd::setPeer(std::unique_ptr<IWindowPeer> value)
{
    peer = std::move(value);
}

// Fields are set without changed(), so an existing peer is not refreshed. Only templateRect is
// filled, in dialog units; rect waits for MoveWindow.
void CWnd::initControl(CWnd* parentWnd, int id, ControlKind k, const std::string& caption, const CRect& units,
                       unsigned styleBits)
{
    parent = parentWnd;
    ctrlId = id;
    kind = k;
    text = caption;
    templateRect = units;
    style = styleBits;
    visible = (styleBits & StyleHidden) == 0;
    enabled = (styleBits & StyleDisabled) == 0;
    registerHandle();
}

void CWnd::SetWindowText(const std::string& value)
{
    text = value;
    changed(Change::Text);
}

void CWnd::EnableWindow(BOOL enable)
{
    enabled = enable != FALSE;
    changed(Change::Enabled);
}

void CWnd::ShowWindow(int command)
{
    visible = command != SW_HIDE;
    changed(Change::Visible);
}

void CWnd::MoveWindow(const CRect& value)
{
    rect = value;
    changed(Change::Position);
}

// A rect of (10, 20, 110, 70) gives (0, 0, 100, 50).
void CWnd::GetClientRect(CRect* out) const
{
    *out = CRect(0, 0, rect.Width(), rect.Height());
}

int CWnd::MessageBox(const std::string& message, const std::string& caption, UINT type)
{
    return getBackend().messageBox(this, message, caption, type);
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

bool CWnd::OnReflectedNotify(NMHDR&, LRESULT*)
{
    return false;
}
