// Runs one simulated older device: announces itself every two seconds on the
// card with the given address and answers configure commands.
//   olddevice_run <card address> [device id] [code 16|20|23] [count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/olddevice/OldDevice.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <card address> [device id] [code] [count]\n", argv[0]);
        return 2;
    }
    olddevice::Identity identity;
    identity.ip = argv[1];
    if (argc > 2)
        identity.deviceId = argv[2];
    int code = argc > 3 ? std::atoi(argv[3]) : 16;
    int count = argc > 4 ? std::atoi(argv[4]) : 1000000;
    olddevice::OldDevice device(identity);
    if (!device.openAnnouncer(identity.ip) || !device.startConfigListener(identity.ip)) {
        std::fprintf(stderr, "cannot open the sockets on %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        device.announce(code);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return 0;
}
