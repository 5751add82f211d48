/*
 * Maps Windows-style paths to local ones and reads INI values. ResolvePath sends drive paths
 * through DriveFolder, while ConfigFilePath builds on SystemFolder. The environment is read again
 * on each call and nothing is cached, so a changed variable takes effect at the next lookup.
 * Folders are neither created nor checked here.
 */
#include "netclient/Profile.h"

#include "platform/inifile/PrivateProfile.h"

#include <cctype>
#include <cstdlib>

namespace devlink {

namespace {

// An unset variable and an empty one both give an empty string, so callers fall back to their
// default in either case.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string StateHome()
{
    std::string state = Env("XDG_STATE_HOME");
    if (!state.empty())
        return state;
    std::string home = Env("HOME");
    return (home.empty() ? std::string("/tmp") : home) + "/.local/state";
}

}  // namespace

std::string SystemFolder()
{
    std::string folder = Env("DEVLINK_SYSTEM_DIR");
    return folder.empty() ? std::string("/etc") : folder;
}

std::string DriveFolder(char letter)
{
    // The cast matters: toupper is undefined for a negative char.
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    std::string folder = Env((std::string("DEVLINK_DRIVE_") + upper).c_str());
    if (!folder.empty())
        return folder;
    if (upper == 'C')
        return StateHome() + "/devlink";
    return StateHome() + "/devlink/drive-" + char(std::tolower(static_cast<unsigned char>(letter)));
}

std::string ResolvePath(const std::string& windowsPath)
{
    std::string path = windowsPath;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        // Leading slashes go, so "c:\a.log", "c:a.log" and "c:\\a.log" all give "a.log" in the
        // drive's folder.
        std::string rest = path.substr(2);
        while (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        return DriveFolder(path[0]) + "/" + rest;
    }
    return path;
}

std::string ConfigFilePath()
{
    std::string folder = SystemFolder();
    if (!folder.empty() && folder.back() == '/')
        return folder + "kernnet.ini";
    return folder + "/kernnet.ini";
}

int ProfileInt(const std::string& file, const std::string& section, const std::string& key, int def)
{
    return GetPrivateProfileInt(section, key, def, file);
}

std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxLength)
{
    std::string value;
    // The size passed has room for a terminator: 259 becomes 260.
    GetPrivateProfileString(section, key, def, value, unsigned(maxLength + 1), file);
    return value;
}

}  // namespace devlink
