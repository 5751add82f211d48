// Tallyset: edits the encoding settings of channel 0 of one device.
//
//   tallyset [/A<address>] [/U<user>] [/P<password>] [/T<port>]
// Letters in either case; without an address the login dialog asks.
//
// SIGTERM and SIGINT close it as its close box does, also while a message
// box or the login dialog is open.
//
// TALLYSET_TRACE=1 in the environment prints what the screen shows ("trace: "
// lines on standard output), for tests that wait for it.

#include <cstdlib>
#include <cstring>

#include "channeltool/TallysetApp.h"
#include "platform/mfc/ScreenTrace.h"
#include "platform/mfc/wx/CloseSignals.h"
#include "platform/mfc/wx/WxBackend.h"

int main(int argc, char** argv)
{
    CTallysetApp app;
    app.setCommandLine(JoinArguments(argc, argv));
    const char* trace = std::getenv("TALLYSET_TRACE");
    setScreenTrace(trace != nullptr && std::strcmp(trace, "1") == 0);
    return runWxApplication(app, 1, argv, closeOnSignals("tallyset"));
}
