#pragma once

// The stream play library's own log: the file that VIDPLAY_LOG names, or
// nowhere. What the library reports goes here, not to the program's
// standard error: the H.264 engines write libavcodec's messages, the
// players their thread reports.

#include <cstddef>

namespace h264engine {

// Opens the log, for appending, when VIDPLAY_LOG names a file and none is
// open yet; the first file opened stays the log to the process's end. True
// when a log is open.
bool openLibraryLog();
// Appends `length` bytes in one write, so that lines written by several
// threads stay whole; without an open log (or when the write fails) they
// are lost.
void writeLibraryLog(const char* text, size_t length);

}  // namespace h264engine
