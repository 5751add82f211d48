#pragma once

// The screen backend of the dialog layer over wxWidgets (GTK). Only this
// folder sees the toolkit.

class CWinApp;

// Starts the toolkit, runs app.InitInstance (which runs the main dialog
// modally) and shuts the toolkit down. Returns 0 after a normal run; 2 with
// a message on standard error when no display can be opened.
//
// closeRequests is a descriptor that becomes readable when the program is
// asked to close (the read end of the pipe of closeOnSignals), or -1 for
// none; it stays the caller's. Whatever loop runs then, the main one or the
// loop of a modal dialog or message box, sees it: the open message boxes end
// as if OK was pressed, innermost first, and then each modal dialog, from the
// innermost out, is cancelled as its close box would cancel it, so that its
// OnDestroy stops what it started as on a normal close. Message boxes asked
// for after that are answered OK without showing, and a modal dialog started
// after that is cancelled as soon as it runs. The layer itself installs no
// signal handler.
int runWxApplication(CWinApp& app, int argc, char** argv, int closeRequests = -1);
