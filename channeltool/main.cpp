// Tallyset: edits the encoding settings of channel 0 of one device.
//
//   tallyset [/A<address>] [/U<user>] [/P<password>] [/T<port>]
// Letters in either case; without an address the login dialog asks.
//
// SIGTERM and SIGINT close it as its close box does, also while a message
// box or the login dialog is open.

#include "channeltool/TallysetApp.h"
#include "platform/mfc/wx/CloseSignals.h"
#include "platform/mfc/wx/WxBackend.h"

int main(int argc, char** argv)
{
    CTallysetApp app;
    app.setCommandLine(JoinArguments(argc, argv));
    return runWxApplication(app, 1, argv, closeOnSignals("tallyset"));
}
