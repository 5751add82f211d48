#pragma once

#include <cstdint>

// The process-wide sequence counter of device commands: returns the current
// value and adds one, atomically; 0 on the first call in a process, and 0
// again after 65535. Every sender stamps its head's sequence from here.
uint16_t nextSequence();
