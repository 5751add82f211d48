/*
 * Turns the program's arguments into the values for a login. JoinArguments makes one string of
 * them, and ParseToolCommandLine scans it once from left to right, handing a port's text to
 * leadingDigits.
 */
#include "channeltool/CommandLine.h"

#include <cctype>
#include <climits>

namespace {

// "80x" gives 80 and an empty value 0, so "/T" alone replaces the default port with 0. The limit
// is tested after each digit, which keeps the long long itself from overflowing.
int leadingDigits(const std::string& value)
{
    long long number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
        if (number > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(number);
}

}  // namespace

void ParseToolCommandLine(const std::string& commandLine, ToolCommandLine& out)
{
    out.port = kDefaultDevicePort;
    size_t at = 0;
    while (at < commandLine.size()) {
        if (commandLine[at] != '/') {
            ++at;
            continue;
        }
        if (at + 1 >= commandLine.size())
            break;
        // std::toupper is undefined for a negative char, hence the cast.
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(commandLine[at + 1])));
        if (letter != 'A' && letter != 'U' && letter != 'P' && letter != 'T') {
            at += 2;
            continue;
        }
        size_t start = at + 2;
        size_t end = start;
        while (end < commandLine.size() && commandLine[end] != '/' && commandLine[end] != ' ' &&
               end - start < kMaxOptionValue)
            ++end;
        std::string value = commandLine.substr(start, end - start);
        if (letter == 'A')
            out.address = value;
        else if (letter == 'U')
            out.user = value;
        else if (letter == 'P')
            out.password = value;
        else
            out.port = leadingDigits(value);
        // This stops on the character that ended the value, so a "/" there starts the next option.
        at = end;
    }
}

std::string JoinArguments(int argc, const char* const* argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    return joined;
}
