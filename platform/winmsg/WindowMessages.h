#pragma once

#include <cstdint>
#include <functional>

// The window-message notice path of a library, without a window system: a
// caller registers a procedure for a handle of its choosing; a send blocks
// until that procedure has handled the message, a post queues it. Each
// registered window handles its messages one at a time, in arrival order, on
// a thread of its own; a send from within the window's own procedure runs at
// once, as the system's would. A handle that is not registered counts as no
// window: sends and posts answer false and nothing happens.
using WinHandle = void*;
using WinMessage = uint32_t;
using WinWParam = uintptr_t;
using WinLParam = intptr_t;
using WinResult = intptr_t;
using WindowProc = std::function<WinResult(WinMessage, WinWParam, WinLParam)>;

// False when the handle is null or already registered.
bool RegisterWindowProc(WinHandle window, WindowProc proc);
// Ends the window: the message in hand finishes, queued posts are dropped
// and waiting senders are answered false. Not from the window's own procedure.
void UnregisterWindowProc(WinHandle window);
// Blocks until the procedure handled the message; false for no window (or
// one unregistered before it got to the message).
bool SendWindowMessage(WinHandle window, WinMessage message, WinWParam wParam, WinLParam lParam,
                       WinResult* result = nullptr);
// Queues the message; false for no window.
bool PostWindowMessage(WinHandle window, WinMessage message, WinWParam wParam, WinLParam lParam);
