/*
 * Locates the settings file from the running program's own path, not the working directory, then
 * reads the preset password from it; an empty path yields the defaults.
 */
#include "channeltool/ToolSettings.h"

#include <unistd.h>

#include <climits>

#include "platform/inifile/PrivateProfile.h"

std::string ToolSettingsPath()
{
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the returned length alone bounds the string built
    // below.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return std::string();
    std::string path(exe, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash) + "/config/Tallyset.ini";
}

ToolSettings LoadToolSettings(const std::string& path)
{
    ToolSettings settings;
    if (path.empty())
        return settings;
    GetPrivateProfileString("Login", "Password", kDefaultPresetPassword, settings.presetPassword, 256, path);
    return settings;
}
