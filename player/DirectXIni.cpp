/*
 * Chooses where the display settings file lives, then reads it into a DisplaySettings. Folders
 * come from environment variables; displaySettingsPath tries to write in the first and falls back
 * to the second. loadDisplaySettings runs that choice anew on each call, reads through
 * IniSettings, bounds the queue sizes and writes the two switches back. One mutex keeps loads
 * within the process from overlapping.
 */
#include "player/DirectXIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/inifile/PrivateProfile.h"

namespace vidplay {
namespace {

// The override variable is used as it stands, while the XDG base gets "/vidplay" added and counts
// only when absolute: a relative value is passed over in favour of HOME. With HOME unset the
// result starts at the root directory.
std::string folderFrom(const char* overrideVar, const char* xdgVar, const char* homeRelative)
{
    if (const char* dir = std::getenv(overrideVar); dir != nullptr && dir[0] != '\0')
        return dir;
    if (const char* base = std::getenv(xdgVar); base != nullptr && base[0] == '/')
        return std::string(base) + "/vidplay";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + homeRelative;
}

// Makes `folder` and its parents; false when it cannot be made.
bool makeFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    // Starting at 1 skips a leading slash. "/a/b" makes "/a" at position 2 and "/a/b" at position
    // 4, the end of the string.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        std::string part = folder.substr(0, at);
        // EEXIST also covers a plain file of that name, so true does not prove a usable folder;
        // the probe file settles that.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace

int IniSettings::ReadInt(const char* section, const char* key, int defaultValue) const
{
    if (path_.empty())
        return defaultValue;
    return GetPrivateProfileInt(section, key, defaultValue, path_);
}

void IniSettings::WriteInt(const char* section, const char* key, int value) const
{
    if (path_.empty())
        return;
    WritePrivateProfileString(section, key, std::to_string(value), path_);
}

std::string firstSettingsFolder()
{
    return folderFrom("VIDPLAY_CONFIG_DIR", "XDG_CONFIG_HOME", "/.config/vidplay");
}

std::string secondSettingsFolder()
{
    return folderFrom("VIDPLAY_CACHE_DIR", "XDG_CACHE_HOME", "/.cache/vidplay");
}

std::string displaySettingsPath()
{
    const std::string first = firstSettingsFolder();
    if (makeFolder(first)) {
        const std::string probe = first + "/test.test";
        if (std::FILE* f = std::fopen(probe.c_str(), "w+b")) {
            std::fclose(f);
            std::remove(probe.c_str());
            return first + "/DirectX.ini";
        }
    }
    const std::string second = secondSettingsFolder();
    // The result is not looked at: the second path is returned even if its folder cannot be made.
    makeFolder(second);
    return second + "/DirectX.ini";
}

namespace {

size_t queueBytes(int kib)
{
    constexpr int kLeast = 1024;
    constexpr int kMost = 1024 * 1024;
    // Bounded before the conversion to size_t, where a negative number would become a huge size:
    // -5 gives 1024 KiB, that is 1048576 bytes.
    if (kib < kLeast)
        kib = kLeast;
    if (kib > kMost)
        kib = kMost;
    return static_cast<size_t>(kib) << 10;
}

}  // namespace

DisplaySettings loadDisplaySettings()
{
    // Players made side by side read and rewrite the one file in turn.
    static std::mutex fileMutex;
    // Taken before the path is chosen, because the probe file has one fixed name that all loads
    // share.
    std::lock_guard<std::mutex> lock(fileMutex);
    DisplaySettings s;
    IniSettings ini(displaySettingsPath());
    s.autoDetect = ini.ReadInt("DirectX", "AutoDetect", 1) > 0;
    s.videoMemory = ini.ReadInt("DirectX", "VideoMemory", 1) > 0;
    s.d1Width = ini.ReadInt("DirectX", "H264D1Width", 704);
    s.videoQueueBytes = queueBytes(ini.ReadInt("DirectX", "VideoQueueKB", 32 * 1024));
    s.audioQueueBytes = queueBytes(ini.ReadInt("DirectX", "AudioQueueKB", 4 * 1024));
    // Writes the value as understood, so a stored 7 becomes 1 and a stored -3 becomes 0. The width
    // and queue sizes are only read.
    ini.WriteInt("DirectX", "AutoDetect", s.autoDetect ? 1 : 0);
    ini.WriteInt("DirectX", "VideoMemory", s.videoMemory ? 1 : 0);
    return s;
}

}  // namespace vidplay
