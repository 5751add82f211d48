#pragma once

// Tallyset's settings file: "config/Tallyset.ini" in the program's folder.
//   [Login]
//   Password=<the password the login dialog starts with>
// The password is shown masked and is never written to any log.

#include <string>

constexpr const char* kDefaultPresetPassword = "9735";

struct ToolSettings {
    std::string presetPassword = kDefaultPresetPassword;
};

// The settings file beside the running program (its folder from
// /proc/self/exe); "" when that folder cannot be found.
std::string ToolSettingsPath();
// The settings in path; a missing file or key keeps the default.
ToolSettings LoadToolSettings(const std::string& path);
