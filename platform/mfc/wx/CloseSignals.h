#pragma once

// For a program's main, never for a library: turns SIGTERM and SIGINT into
// close requests for runWxApplication. A signal handler may do next to
// nothing, and a modal dialog or message box runs a loop of its own, so the
// handler only writes a byte to a pipe whose read end every loop of the
// dialog layer watches.
//
// Installs the handlers for the rest of the process (a program that calls it
// has chosen to be closed this way) and answers the pipe's read end, or -1,
// said on standard error, when no pipe could be made (the signals then keep
// their default action and end the program at once). Both ends are closed on
// exec and never block, so a child started later inherits neither and a
// storm of signals cannot stall the handler.
int closeOnSignals(const char* programName);
