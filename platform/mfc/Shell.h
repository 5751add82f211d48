#pragma once

// Starting the desktop's handler for a URL.

#include <string>

// Starts "xdg-open" with target as its only argument, directly (no shell
// reads the text). False when the program cannot be started or ends with a
// failure (no handler, no browser) within verdictMs; true when it succeeded
// or still runs then (the handler was started).
bool spawnOpener(const std::string& target, int verdictMs = 1500);
