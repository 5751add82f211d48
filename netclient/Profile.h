#pragma once

#include <string>

// Where Devlink's Windows paths live on this system, and the reading of its
// private-profile (INI) configuration file.
//
// The system folder that holds "kernnet.ini" is DEVLINK_SYSTEM_DIR (default
// /etc). A drive path such as "c:\Global.log" resolves through a folder per
// drive letter: DEVLINK_DRIVE_C for C: (default $XDG_STATE_HOME/devlink, or
// ~/.local/state/devlink), DEVLINK_DRIVE_<X> for another letter (default a
// "drive-x" folder beside it); never the file system's root. Backslashes
// become slashes.
namespace devlink {

std::string SystemFolder();
std::string DriveFolder(char letter);
// The local path of a Windows-style path text.
std::string ResolvePath(const std::string& windowsPath);
// The path of "kernnet.ini" in the system folder.
std::string ConfigFilePath();

// The configuration file's values by the private-profile rules
// (platform/inifile): the key's integer (a value without digits reads 0), def
// when the file, section or key is missing.
int ProfileInt(const std::string& file, const std::string& section, const std::string& key, int def);
// The key's text, at most maxLength bytes; def when missing.
std::string ProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxLength = 259);

}  // namespace devlink
