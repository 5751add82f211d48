#pragma once

#include <cstddef>

struct pollfd;

// poll() over the entries with a time-out in milliseconds (negative: no
// limit). A wait cut short by a signal goes on for the rest of the time-out,
// measured on the process clock. Returns poll's result: the number of entries
// with events, 0 on time-out, -1 on failure (errno set).
int pollWithTimeout(pollfd* entries, size_t count, int timeoutMs);
