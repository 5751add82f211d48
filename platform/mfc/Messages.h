#pragma once

// Hands a message from any thread to a window on the GUI thread: sent (the
// sender waits, with a time-out, until the window has handled it) or posted
// (the sender goes on at once and the message waits in the queue until the
// GUI thread handles it).
//
// The message may carry an owned payload: the sender gives it away, the
// window's handler receives its address as wParam and may read it during the
// call only. The payload is freed exactly once, by whichever side lets go of
// it last: the handler's side when the message was handled, or the queue when
// the sender's wait ended first (a sent message is then dropped unhandled if
// it had not started yet), when a posted message is removed unhandled, or
// when its window is gone by the time the GUI thread comes to it.

#include <functional>
#include <memory>

#include "platform/mfc/Afx.h"

// Marks the calling thread as the GUI thread (the program's start does it;
// tests do it on the test's thread).
void setGuiThread();
bool isGuiThread();

// Sends message to window and waits up to timeoutMs for the handler's
// result. On the GUI thread the handler runs at once. Returns true with
// *result set when the handler ran to its end within the time; false when
// the window does not exist or the time ran out.
bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        LRESULT* result);

// The same with an owned payload, handed to the handler as wParam (the
// payload's address).
bool SendOwnedMessageTimeout(HWND window, UINT message, std::shared_ptr<void> payload, UINT flags,
                             UINT timeoutMs, LRESULT* result);

// Posts message with an owned payload (its address as wParam, lParam 0) to
// window and returns at once, also on the GUI thread, where the handler runs
// later, never inside this call. False, the payload freed, when the window
// does not exist.
bool PostOwnedMessage(HWND window, UINT message, std::shared_ptr<void> payload);
// GUI thread: removes the posted messages of this number for window that
// wait, unhandled (their payloads freed); returns how many.
int RemovePostedMessages(HWND window, UINT message);

// GUI thread: handles every message waiting; returns how many ran.
int pumpMessages();
// GUI thread: handles messages as they arrive until done() holds or
// timeoutMs passed; true when done() held. Never sleeps beyond the arrival
// of the next message.
bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);
// Messages waiting (abandoned ones included until they are dropped).
int pendingMessages();
