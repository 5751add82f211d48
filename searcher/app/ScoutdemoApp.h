#pragma once

// Lanscout's application object: runs the main dialog modally.

#include "platform/mfc/Dialog.h"

class CScoutdemoApp : public CWinApp {
public:
    // Presses the multicast page's Start when the dialog opens.
    void setStartSearchOnOpen(bool on) { startSearchOnOpen = on; }
    BOOL InitInstance() override;

private:
    bool startSearchOnOpen = false;
};
