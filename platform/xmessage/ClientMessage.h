#pragma once

#include <cstdint>

// Posts a message to an X11 window as a ClientMessage event of type
// "SUITE_WINDOW_MESSAGE", format 32: data[0] the message number, data[1]
// wParam, data[2] lParam (each cut to 32 bits). The event goes to the
// client that made the window, as a posted window message would.
namespace xmessage {

// The atom's name that a receiver looks the type up by.
constexpr const char* kMessageAtom = "SUITE_WINDOW_MESSAGE";

// False for window 0, an id beyond 32 bits, no X server ($DISPLAY unset or
// unreachable) or a window the server does not know; the message is lost
// then. Safe from any thread; a post connects when no connection is open
// (the first one, or one after a lost connection). A server that
// answers nothing (stopped) holds a post up for about 1 s
// (kConnectBoundMs) at most, in its connection and in its own check; the
// connection is then given up, and a later post connects again.
bool PostClientMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Closes the connection the posts opened (the end of its library's use); a
// later post connects again.
void EndClientMessages();

}  // namespace xmessage
