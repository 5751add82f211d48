#pragma once

// The command line of netsdk_device_run:
//   netsdk_device_run [--port P] [--user U] [--password W] [--help]
// Without --port the device listens on the port Tallyset uses by default,
// so "tallyset /A127.0.0.1" finds it; --port 0 takes any free port.

#include <string>

#include "tools/netsdk-device/NetSdkDevice.h"

struct DeviceCommandLine {
    // What the program does: run the device, print the help, or refuse the
    // line (error says why).
    enum class Action { Run, Help, Refuse };
    Action action = Action::Run;
    static constexpr int kDefaultPort = 4000;  // Tallyset's default device port
    int port = kDefaultPort;
    NetSdkDevice::Options options;
    std::string error;
};

DeviceCommandLine ParseDeviceCommandLine(int argc, const char* const* argv);

// The help text, with the defaults.
std::string DeviceUsage(const char* program);
