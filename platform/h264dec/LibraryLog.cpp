/*
 * Keeps one process-wide append descriptor, opened on demand and shared by every writing thread;
 * until openLibraryLog has succeeded, writeLibraryLog drops its text.
 */
#include "platform/h264dec/LibraryLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace h264engine {
namespace {

std::atomic<int> logFile{-1};

}  // namespace

bool openLibraryLog()
{
    if (logFile.load() >= 0)
        return true;
    static std::mutex opening;
    std::lock_guard<std::mutex> lock(opening);
    // Another thread may have opened the file while this one waited for the lock; a second open
    // would leak the first descriptor.
    if (logFile.load() >= 0)
        return true;
    const char* path = std::getenv("VIDPLAY_LOG");
    if (path == nullptr || path[0] == '\0')
        return false;
    logFile.store(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    return logFile.load() >= 0;
}

void writeLibraryLog(const char* text, size_t length)
{
    if (text == nullptr || length == 0 || logFile.load() < 0)
        return;
    if (::write(logFile.load(), text, length) < 0)
        return;  // a log that cannot be written loses the line
}

}  // namespace h264engine
