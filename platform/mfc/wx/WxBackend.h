#pragma once

// The screen backend of the dialog layer over wxWidgets (GTK). Only this
// folder sees the toolkit.

class CWinApp;

// Starts the toolkit, runs app.InitInstance (which runs the main dialog
// modally) and shuts the toolkit down. Returns 0 after a normal run; 2 with
// a message on standard error when no display can be opened. SIGTERM and
// SIGINT end the modal dialogs as their close box would; message boxes asked
// for after that are answered OK without showing.
int runWxApplication(CWinApp& app, int argc, char** argv);
