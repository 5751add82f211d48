#pragma once

// Starting the desktop's handler for a URL.

#include <string>

// Starts "xdg-open" with target as its only argument, directly (no shell
// reads the text), and does not wait for it. True when the program started.
bool spawnOpener(const std::string& target);
