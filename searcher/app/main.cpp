// Lanscout: finds cameras and recorders on the local network and changes
// their network settings.
//
//   lanscout [--search]
//     --search   start the multicast search as soon as the window is open

#include <cstdio>
#include <cstring>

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
    return runWxApplication(app, 1, argv);
}
