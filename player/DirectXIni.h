#pragma once

#include <cstddef>
#include <string>

namespace vidplay {

// Reader and writer of one private-profile (INI) file; an empty path means
// "no file": reads give the default and writes do nothing.
class IniSettings {
public:
    explicit IniSettings(std::string path) : path_(std::move(path)) {}
    int ReadInt(const char* section, const char* key, int defaultValue) const;
    void WriteInt(const char* section, const char* key, int value) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The two folders "DirectX.ini" may live in: the first is tried, the second
// serves when the first cannot be written. VIDPLAY_CONFIG_DIR, else
// $XDG_CONFIG_HOME/vidplay (~/.config/vidplay); VIDPLAY_CACHE_DIR, else
// $XDG_CACHE_HOME/vidplay (~/.cache/vidplay).
std::string firstSettingsFolder();
std::string secondSettingsFolder();

// The display settings of one player, as the file gives them.
struct DisplaySettings {
    bool autoDetect = true;
    bool videoMemory = true;
    int d1Width = 704;
    // Bytes a port's video and audio queues may hold ("VideoQueueKB" and
    // "AudioQueueKB", in KiB, kept within 1 MiB to 1 GiB).
    size_t videoQueueBytes = size_t{32} << 20;
    size_t audioQueueBytes = size_t{4} << 20;
};

// Picks the file (a probe file "test.test" made and deleted in the first
// folder decides), reads "AutoDetect", "VideoMemory" and "H264D1Width" of
// section "DirectX" (and the two queue bounds) and writes the first two back as 1 or 0.
DisplaySettings loadDisplaySettings();
// The path the probe chooses.
std::string displaySettingsPath();

}  // namespace vidplay
