// Runs one simulated device of the stand-in network SDK on 127.0.0.1 until
// SIGTERM or SIGINT.
//
//   netsdk_device_run [--port P] [--user U] [--password W] [--help]
// Prints "netsdk-device listening on 127.0.0.1:<port> (user <U>, password
// <W>)" once it listens: the account is a test account of this simulated
// device, printed so that a user knows what to log in with.

#include <signal.h>

#include <cstdio>
#include <string>

#include "tools/netsdk-device/DeviceCommandLine.h"

int main(int argc, char** argv)
{
    const DeviceCommandLine line = ParseDeviceCommandLine(argc, argv);
    if (line.action == DeviceCommandLine::Action::Help) {
        std::fputs(DeviceUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (line.action == DeviceCommandLine::Action::Refuse) {
        std::fprintf(stderr, "netsdk-device: %s\n%s", line.error.c_str(), DeviceUsage(argv[0]).c_str());
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    NetSdkDevice device(line.options);
    if (!device.start("127.0.0.1", line.port)) {
        std::fprintf(stderr, "netsdk-device: cannot listen on 127.0.0.1:%d (taken? try --port 0)\n",
                     line.port);
        return 1;
    }
    std::printf("netsdk-device listening on 127.0.0.1:%d (user %s, password %s)\n", device.port(),
                line.options.user.c_str(), line.options.password.c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    device.stop();
    return 0;
}
