// Runs one simulated COMM_HEAD device on 127.0.0.1 until SIGTERM or SIGINT,
// for trying libdevlink.so against it (login, configuration, upgrade).
//
//   commdev_run [--port P] [--user U] [--password W] [--help]
// Prints "commdev listening on 127.0.0.1:<port> (user <U>)" once it listens.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/commdev/CommDevice.h"

namespace {

void PrintUsage(const char* program, FILE* to)
{
    std::fprintf(to,
                 "usage: %s [--port P] [--user U] [--password W] [--help]\n"
                 "  --port P      TCP port on 127.0.0.1 (default %u)\n"
                 "  --user U      account the device accepts (default admin)\n"
                 "  --password W  its password (default 12345)\n"
                 "  --help        this text\n",
                 program, unsigned(CommDevice::kDefaultPort));
}

bool ParsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    CommDevice::Script script;
    uint16_t port = CommDevice::kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            PrintUsage(argv[0], stdout);
            return 0;
        }
        const bool known = name == "--port" || name == "--user" || name == "--password";
        if (!known || i + 1 >= argc) {
            PrintUsage(argv[0], stderr);
            return 2;
        }
        const char* value = argv[++i];
        if (name == "--port" && !ParsePort(value, port)) {
            std::fprintf(stderr, "commdev: bad port %s\n", value);
            return 2;
        }
        if (name == "--user")
            script.user = value;
        if (name == "--password")
            script.password = value;
    }
    if (script.user.size() > 16 || script.password.size() > 16) {
        std::fprintf(stderr, "commdev: user and password hold at most 16 characters\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CommDevice device(script);
    if (!device.Start(port)) {
        std::fprintf(stderr, "commdev: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("commdev listening on 127.0.0.1:%u (user %s)\n", unsigned(device.Port()),
                script.user.c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    device.Stop();
    return 0;
}
