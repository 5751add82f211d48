// Runs one simulated device until standard input ends.
//   simdevice_run [--host 127.0.0.1] [--port 0] [--user admin] [--password 123456]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/simdevice/SimDevice.h"

// Returns 2 for an unknown option name, 1 when the device does not start, and 0 once standard
// input has closed.
int main(int argc, char** argv)
{
    simdevice::Options options;
    // Options come as name and value pairs, so the bound leaves room for argv[i + 1].
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--host")
            options.host = value;
        else if (name == "--port")
            options.port = static_cast<uint16_t>(std::atoi(value.c_str()));
        else if (name == "--user")
            options.user = value;
        else if (name == "--password")
            options.password = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    simdevice::SimDevice device(options);
    if (!device.start()) {
        std::fprintf(stderr, "cannot listen on %s:%u\n", options.host.c_str(), unsigned(options.port));
        return 1;
    }
    // The port comes from the started device, not from the options. The flush lets a parent
    // process reading through a pipe see the line at once.
    std::printf("listening on %s:%u\n", options.host.c_str(), unsigned(device.port()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    device.stop();
    return 0;
}
