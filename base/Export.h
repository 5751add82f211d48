#pragma once

// Marks a class or function as part of a shared library's exported interface.
// Libraries are built with hidden visibility by default, so only what carries
// this mark is visible to programs that link against them.
#if defined(__GNUC__)
#define LANSCOUT_EXPORT __attribute__((visibility("default")))
#else
#define LANSCOUT_EXPORT
#endif
