// The simulated device's command line: out of the box it listens where
// Tallyset looks, and --help prints the options instead of starting a device.

#include "tools/netsdk-device/DeviceCommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channeltool/CommandLine.h"

namespace {

// Puts a program name in front, since the parser expects a main-style argument array whose first
// entry is no option. The vector is taken by value, so the insertion leaves the caller's row
// unchanged.
DeviceCommandLine parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "netsdk_device_run");
    return ParseDeviceCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Options apply from left to right: "--port 1 -h" asks for help and still carries port 1. A
// refused value leaves the default port in place, and the whole text has to be a number from 0 to
// 65535, so "12x" is refused instead of being read as 12.
TEST(DeviceCommandLine, DefaultsToTallysetsPortAndReadsEachOption)
{
    using Action = DeviceCommandLine::Action;
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        int port;
        std::string user;
        std::string password;
        std::string error;
    } cases[] = {
        {{}, Action::Run, kDefaultDevicePort, "admin", "9735", ""},
        {{"--port", "0"}, Action::Run, 0, "admin", "9735", ""},
        {{"--port", "4100", "--user", "op", "--password", "pw"}, Action::Run, 4100, "op", "pw", ""},
        {{"--help"}, Action::Help, kDefaultDevicePort, "admin", "9735", ""},
        {{"--port", "1", "-h"}, Action::Help, 1, "admin", "9735", ""},
        {{"--port"}, Action::Refuse, kDefaultDevicePort, "admin", "9735", "--port needs a value"},
        {{"--port", "70000"},
         Action::Refuse,
         kDefaultDevicePort,
         "admin",
         "9735",
         "bad port 70000 (0 to 65535)"},
        {{"--port", "12x"}, Action::Refuse, kDefaultDevicePort, "admin", "9735", "bad port 12x (0 to 65535)"},
        {{"help"}, Action::Refuse, kDefaultDevicePort, "admin", "9735", "unknown option help"},
    };
    for (const Case& c : cases) {
        const DeviceCommandLine line = parse(c.arguments);
        // The first argument labels a failure. The row without arguments has no element 0 to read,
        // hence the substitute.
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(line.action, c.action) << name;
        EXPECT_EQ(line.port, c.port) << name;
        EXPECT_EQ(line.options.user, c.user) << name;
        EXPECT_EQ(line.options.password, c.password) << name;
        EXPECT_EQ(line.error, c.error) << name;
    }
}

TEST(DeviceCommandLine, HelpNamesEveryOptionAndTheAccount)
{
    const std::string help = DeviceUsage("netsdk_device_run");
    // Looks for fragments only, so the layout of the help text may change, but the defaults it
    // quotes may not.
    for (const char* part :
         {"--port P", "--user U", "--password W", "--help", "default 4000", "default admin", "default 9735"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
