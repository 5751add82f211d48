#pragma once

#include <cstdint>
#include <string>

// Devlink's log: one line "[time]level name:message\r\n" per event (UTF-8),
// written only while the log is on and at or above the lowest level. With
// re-reading on, the configuration file's DEBUG/OPEN and DEBUG/LEVEL are read
// again when more than 59999 ms of the library clock have passed since the
// last read (before the on/off test). Each line is one O_APPEND write, so lines
// of several threads never mix; a line that cannot be written is lost and
// nobody is told. Credentials are never passed to the log.

struct LogSettings {
    int on = 0;
    int lowestLevel = 3;
    int reread = 1;
    std::string logName = "c:\\Global.log";  // resolved through the drive folders
    std::string configFile;                  // empty until NET_InitLib
};

// Replaces the settings (NET_InitLib) and the re-read time base.
void SetLogSettings(const LogSettings& settings);
LogSettings GetLogSettings();
void SetLogOn(int on);

// The level name as it appears in a line ("提示信息" for levels outside 0-7).
const char* LogLevelName(int level);

void LogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The debugger print of the library: to standard error; null does nothing.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A 16-byte GUID in the system's layout.
struct NetGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(NetGuid) == 16, "GUID layout");

NetGuid NewGuid();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; empty for the all-zero GUID.
std::string GuidToText(const NetGuid& guid);
// The GUID of such a text (braces required); all zero when it does not parse.
NetGuid TextToGuid(const std::string& text);
bool IsNullGuidText(const std::string& text);
