/*
 * Turns the program's arguments into one result that says whether to run, show help or refuse, and
 * builds the help text. Arguments are read left to right, and the first help option or error ends
 * the reading; a repeated option keeps its last value.
 */
#include "tools/netsdk-device/DeviceCommandLine.h"

#include <cstdlib>
#include <cstring>

namespace {

bool parsePort(const char* text, int& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // An empty text leaves end at the start and "80x" leaves it on the x. A number too big for
    // long comes back as its limit, which the range check refuses. port changes only on success.
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

DeviceCommandLine refuse(DeviceCommandLine line, const std::string& why)
{
    line.action = DeviceCommandLine::Action::Refuse;
    line.error = why;
    return line;
}

}  // namespace

DeviceCommandLine ParseDeviceCommandLine(int argc, const char* const* argv)
{
    DeviceCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
            line.action = DeviceCommandLine::Action::Help;
            return line;
        }
        const bool known = std::strcmp(name, "--port") == 0 || std::strcmp(name, "--user") == 0 ||
                           std::strcmp(name, "--password") == 0;
        // Checked before the value, so an unknown last option is called unknown rather than short
        // of a value.
        if (!known)
            return refuse(line, std::string("unknown option ") + name);
        if (i + 1 >= argc)
            return refuse(line, std::string(name) + " needs a value");
        // The next argument is taken as it stands: after --user, even --help is a value.
        const char* value = argv[++i];
        if (std::strcmp(name, "--port") == 0 && !parsePort(value, line.port))
            return refuse(line, std::string("bad port ") + value + " (0 to 65535)");
        if (std::strcmp(name, "--user") == 0)
            line.options.user = value;
        if (std::strcmp(name, "--password") == 0)
            line.options.password = value;
    }
    return line;
}

std::string DeviceUsage(const char* program)
{
    // Read from a fresh Options, so the text follows the real defaults.
    const NetSdkDevice::Options defaults;
    return std::string("usage: ") + program +
           " [--port P] [--user U] [--password W] [--help]\n"
           "Runs one simulated device for Tallyset on 127.0.0.1 until Ctrl+C.\n"
           "  --port P      TCP port (default " +
           std::to_string(DeviceCommandLine::kDefaultPort) +
           ", the port Tallyset uses; 0 takes any free port)\n"
           "  --user U      the account's user name (default " +
           defaults.user +
           ")\n"
           "  --password W  its password (default " +
           defaults.password +
           ")\n"
           "  --help        this text\n";
}
