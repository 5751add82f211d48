/*
 * Formats log events, filters them by switch and level, and appends them to the log file; it also
 * makes GUIDs and converts them to and from text. LogPrint first gives RereadWhenDue the chance to
 * refresh the switches, then tests them, and only for a line that passes copies the path, formats
 * the text and writes it. The settings exist twice, as a struct under g_mutex and as atomic copies
 * for the quick test, so every change must update both.
 */
#include "netclient/NetLog.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "netclient/Profile.h"
#include "netclient/base/DateTimeValue.h"
#include "netclient/base/NetClock.h"

namespace {

// The texts of the settings, under g_mutex. The switches every call reads
// are atomic words of their own, read before any lock: a call with the log
// off (or below the level) takes no lock, and neither does one between two
// re-reads.
std::mutex g_mutex;
LogSettings g_settings;
std::atomic<int> g_on{0};
std::atomic<int> g_lowestLevel{3};
std::atomic<int> g_reread{1};
// False until a call has taken the time base for re-reading; SetLogSettings clears it again.
std::atomic<bool> g_started{false};
std::atomic<uint32_t> g_lastReread{0};

// Re-reads DEBUG/OPEN and DEBUG/LEVEL when more than 59999 ms passed since
// the last read; one thread does it, the others go on with what they see.
void RereadWhenDue()
{
    if (g_reread.load(std::memory_order_relaxed) == 0)
        return;
    const uint32_t now = NetTickCount();
    // The first call only notes the time and reads nothing, so the first re-read comes a full
    // interval later.
    if (!g_started.load(std::memory_order_acquire)) {
        bool expected = false;
        if (g_started.compare_exchange_strong(expected, true))
            g_lastReread.store(now);
        return;
    }
    uint32_t last = g_lastReread.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms. Of several threads that find the read due, the one whose exchange succeeds
    // goes on; the others return.
    if (uint32_t(now - last) <= 59999u || !g_lastReread.compare_exchange_strong(last, now))
        return;
    std::string file;
    {
        // The lock covers just the copy of the path, so other threads can log while the
        // configuration file is being read.
        std::lock_guard<std::mutex> guard(g_mutex);
        file = g_settings.configFile;
    }
    const int on = devlink::ProfileInt(file, "DEBUG", "OPEN", 0);
    const int level = devlink::ProfileInt(file, "DEBUG", "LEVEL", 3);
    std::lock_guard<std::mutex> guard(g_mutex);
    g_settings.on = on;
    g_settings.lowestLevel = level;
    g_on = on;
    g_lowestLevel = level;
}

// Makes the folders of a path (the drive folders may not exist yet).
void MakeParents(const std::string& path)
{
    // Starts after the leading slash: "/a/b/x.log" makes "/a" and then "/a/b", and the last part
    // is left as the file. Results are ignored because a folder that already exists also makes
    // mkdir fail.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

void WriteLine(const std::string& path, const std::string& line)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        MakeParents(path);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and args stays fresh
    // for the real pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    // The extra byte holds the terminating zero, which the returned string leaves out.
    std::vector<char> text(size_t(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), size_t(needed));
}

}  // namespace

void SetLogSettings(const LogSettings& settings)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_settings = settings;
    g_on = settings.on;
    g_lowestLevel = settings.lowestLevel;
    g_reread = settings.reread;
    // Makes the next LogPrint take a new time base, so settings just applied are not re-read at
    // once.
    g_started = false;
}

LogSettings GetLogSettings()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_settings;
}

void SetLogOn(int on)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_settings.on = on;
    g_on = on;
}

const char* LogLevelName(int level)
{
    static const char* const kNames[8] = {"详细调试", "简单调试", "一般提示", "重要提示",
                                          "轻微出错", "一般出错", "严重出错", "运行信息"};
    return level >= 0 && level <= 7 ? kNames[level] : "提示信息";
}

void LogPrint(int level, const char* format, ...)
{
    // Has to come before the test of g_on, or a log that is off could never be switched on through
    // the file.
    RereadWhenDue();
    if (g_on.load(std::memory_order_relaxed) == 0 || level < g_lowestLevel.load(std::memory_order_relaxed) ||
        format == nullptr)
        return;
    std::string path;
    {
        // Only the path needs the lock; formatting and file access run without it.
        std::lock_guard<std::mutex> guard(g_mutex);
        path = devlink::ResolvePath(g_settings.logName);
    }
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    const std::string line = "[" + CDateTimeValue::GetCurrentTime().ToStringMs() + "]" + LogLevelName(level) +
                             ":" + message + "\r\n";
    WriteLine(path, line);
}

void DebugPrint(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    // The finished text may itself contain percent signs, so it is passed as an argument and not
    // as the format.
    std::fprintf(stderr, "%s", text.c_str());
}

NetGuid NewGuid()
{
    NetGuid guid{};
    unsigned char bytes[16] = {};
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
    // received.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // On a little-endian machine byte 7 is the high byte of data3, so the third group of the text
    // starts with 4. Byte 8 is data4[0], whose top two bits become 10.
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);  // version 4 (random)
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    std::memcpy(&guid, bytes, sizeof guid);
    return guid;
}

std::string GuidToText(const NetGuid& guid)
{
    static const NetGuid zero{};
    if (std::memcmp(&guid, &zero, sizeof guid) == 0)
        return std::string();
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1,
                  guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                  guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

NetGuid TextToGuid(const std::string& text)
{
    NetGuid guid{};
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return guid;
    // Positions of the dashes in the 38-character text. The groups between them have even lengths,
    // so a pair of digits never straddles a dash.
    static const int kDashes[] = {9, 14, 19, 24};
    unsigned values[16];
    int count = 0;
    for (size_t i = 1; i < 37; ++i) {
        bool dash = false;
        for (int d : kDashes)
            dash = dash || int(i) == d;
        if (dash) {
            if (text[i] != '-')
                return NetGuid{};
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return NetGuid{};
        // Both characters were checked as hex digits, so stoul cannot throw. The 32 digits fill
        // values exactly, the first two giving the highest byte of data1.
        values[count++] = unsigned(std::stoul(text.substr(i, 2), nullptr, 16));
        ++i;
    }
    guid.data1 = values[0] << 24 | values[1] << 16 | values[2] << 8 | values[3];
    guid.data2 = uint16_t(values[4] << 8 | values[5]);
    guid.data3 = uint16_t(values[6] << 8 | values[7]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = uint8_t(values[8 + i]);
    return guid;
}

bool IsNullGuidText(const std::string& text)
{
    // Compares the text only: a malformed text is not null here, although TextToGuid turns it into
    // the zero GUID.
    return text.empty() || text == "{00000000-0000-0000-0000-000000000000}";
}
