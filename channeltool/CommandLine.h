#pragma once

// Tallyset's command line: "/" and a letter A (address), U (user), P
// (password) or T (port), in either case, each followed by its value.

#include <string>

constexpr int kDefaultDevicePort = 4000;
// The longest value an option takes; the rest of a longer value is skipped.
constexpr size_t kMaxOptionValue = 254;

struct ToolCommandLine {
    std::string address;
    std::string user;
    std::string password;
    int port = 0;  // 0 until parsed
};

// Parses commandLine (the program's arguments joined by spaces) into out:
// the port becomes 4000 first; "/" and an option letter take the value up to
// the next "/", space or the end; "/" and any other character skip both; a
// repeated option replaces the earlier value. The port is the value's
// leading decimal digits (0 without any; saturated at the int range).
void ParseToolCommandLine(const std::string& commandLine, ToolCommandLine& out);

// The arguments after the program name, joined by single spaces.
std::string JoinArguments(int argc, const char* const* argv);
