// Runs one simulated device of the stand-in network SDK on 127.0.0.1 until
// SIGTERM or SIGINT.
//
//   netsdk_device_run [--port P] [--user U] [--password W]
// Prints "netsdk-device listening on 127.0.0.1:<port>" once it listens.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/netsdk-device/NetSdkDevice.h"

int main(int argc, char** argv)
{
    NetSdkDevice::Options options;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--user") == 0)
            options.user = argv[i + 1];
        else if (std::strcmp(argv[i], "--password") == 0)
            options.password = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--port P] [--user U] [--password W]\n", argv[0]);
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    NetSdkDevice device(options);
    if (!device.start("127.0.0.1", port)) {
        std::fprintf(stderr, "netsdk-device: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("netsdk-device listening on 127.0.0.1:%d\n", device.port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    device.stop();
    return 0;
}
