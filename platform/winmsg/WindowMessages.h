#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The window-message notice path of a library, without a window system: a
// caller registers a procedure for a handle of its choosing; a send blocks
// until that procedure has handled the message, a post queues it. Each
// registered window handles its messages one at a time, in arrival order, on
// a thread of its own; a send from within the window's own procedure runs at
// once, as the system's would. A handle that is not registered counts as no
// window: sends and posts answer false and nothing happens.
//
// The registry lives in a shared library of its own (libsuite_winmsg.so), so
// that a caller and the libraries it loads register and post into the same
// windows.
#define WINMSG_EXPORT __attribute__((visibility("default")))
using WinHandle = void*;
using WinMessage = uint32_t;
using WinWParam = uintptr_t;
using WinLParam = intptr_t;
using WinResult = intptr_t;
using WindowProc = std::function<WinResult(WinMessage, WinWParam, WinLParam)>;

// False when the handle is null or already registered.
WINMSG_EXPORT bool RegisterWindowProc(WinHandle window, WindowProc proc);
// Ends the window: the message in hand finishes, queued posts are dropped
// and waiting senders are answered false. Not from the window's own procedure.
WINMSG_EXPORT void UnregisterWindowProc(WinHandle window);
// Blocks until the procedure handled the message; false for no window (or
// one unregistered before it got to the message).
WINMSG_EXPORT bool SendWindowMessage(WinHandle window, WinMessage message, WinWParam wParam, WinLParam lParam,
                                     WinResult* result = nullptr);
// Queues the message; false for no window.
WINMSG_EXPORT bool PostWindowMessage(WinHandle window, WinMessage message, WinWParam wParam,
                                     WinLParam lParam);

// How a post of a record went.
enum class PostResult {
    noWindow,       // nothing queued
    posted,         // queued
    droppedOldest,  // queued after the oldest queued post was dropped to keep the bound
};

// The bound of a window's queue of posts, in posts and in record bytes (0:
// none). A post that would pass it drops the oldest queued posts first;
// sends are not counted (each holds its sender until answered).
struct PostLimit {
    size_t posts = 0;
    size_t bytes = 0;
};

// Queues a message that carries its record: lParam is record.get() while the
// procedure handles the message, and the record is let go afterwards (or
// when the post is dropped or the window ends). recordBytes is what the
// record counts against the bound.
WINMSG_EXPORT PostResult PostWindowRecord(WinHandle window, WinMessage message, WinWParam wParam,
                                          std::shared_ptr<const void> record, size_t recordBytes,
                                          PostLimit limit);
// Posts and sends queued for the window now (0 for no window).
WINMSG_EXPORT size_t WindowQueueLength(WinHandle window);
