// Lanscout: finds cameras and recorders on the local network and changes
// their network settings.
//
//   lanscout [--search]
//     --search   start the multicast search as soon as the window is open
//
// LANSCOUT_TRACE=1 in the environment prints where the controls are and what
// the dialog did ("trace: " lines on standard output), for tests that drive
// the program with real input.
//
// SIGTERM and SIGINT close it as its close box does, also while a message
// box is open: the searches stop before it ends.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/ScreenTrace.h"
#include "platform/mfc/wx/CloseSignals.h"
#include "platform/mfc/wx/WxBackend.h"
#include "searcher/app/ScoutdemoApp.h"

int main(int argc, char** argv)
{
    CScoutdemoApp app;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--search") == 0) {
            app.setStartSearchOnOpen(true);
            continue;
        }
        std::fprintf(stderr, "usage: %s [--search]\n", argv[0]);
        return 2;
    }
    const char* trace = std::getenv("LANSCOUT_TRACE");
    setScreenTrace(trace != nullptr && std::strcmp(trace, "1") == 0);
    return runWxApplication(app, 1, argv, closeOnSignals("lanscout"));
}
