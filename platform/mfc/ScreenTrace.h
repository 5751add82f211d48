#pragma once

// A line-by-line account of what the screen shows, for tests that drive the
// real program with real input: where each control is, the text of each
// message box, and what the program made of the user's actions. Off unless a
// program turns it on (Lanscout: LANSCOUT_TRACE=1, Tallyset: TALLYSET_TRACE=1).
// Lines go to standard output, each starting with "trace: ", flushed at once.
// No line may carry a password or any other secret.

#include <string>

void setScreenTrace(bool on);
bool screenTraceOn();
// Prints one line (printf format) when the trace is on; newlines inside the
// text are written as "\n" so that every record stays on one line.
void screenTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
