#include "base/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

const uint32_t kInitMarker = 0x99887766;
const char* const kDefaultStopLogPath = "/mnt/mtd/log/Reboot.log";
const unsigned kStopLogMaxSize = 10240;
const unsigned kStopLogFileCount = 2;

std::atomic<bool>& runningFlag()
{
    static std::atomic<bool> flag{true};
    return flag;
}

// Settings and log files are touched from any thread, also while the process
// ends; these locks are therefore never destroyed.
std::mutex& stopLogPathLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string& stopLogPath()
{
    static std::string* path = new std::string(kDefaultStopLogPath);
    return *path;
}

// One lock for the file work of every Logger: two loggers on the same file
// (each logToFile call makes its own) neither interleave lines nor rotate
// the file under each other.
std::mutex& logFileLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string formatLogLine(const char* tag, const char* text)
{
    static std::once_flag zoneSetUp;
    std::call_once(zoneSetUp, [] { ::tzset(); });
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[64] = {};
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line(stamp);
    line += ",[";
    line += tag != nullptr ? tag : "";
    line += "] ";
    line += text != nullptr ? text : "";
    line += "\n";
    return line;
}

}  // namespace

int debugPrint(int level, const char* format, ...)
{
    // Lines of level 1 (failures) to 3 (details) stay silent in this system.
    static const int threshold = 0;
    if (threshold < level || format == nullptr)
        return 0;

    va_list args;
    va_start(args, format);
    va_list measureArgs;
    va_copy(measureArgs, args);
    int measured = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (measured < 1) {
        va_end(args);
        return measured;
    }
    char buffer[2048] = {};
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    std::fwrite(buffer, 1, std::strlen(buffer), stdout);
    std::fflush(stdout);
    return measured > 2047 ? -1 : measured;
}

void setSystemRunningFlag(bool flag, const std::string& reason)
{
    std::printf(
        "\n~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~setSystemRunningFlag"
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~ Flag=%d Reason=%s\n",
        flag ? 1 : 0, reason.c_str());
    std::fflush(stdout);
    if (!flag) {
        std::string path = getStopLogPath();
        logToFile(path.c_str(), "SystemStop", reason.c_str(), kStopLogMaxSize, kStopLogFileCount);
    }
    runningFlag().store(flag);
}

bool getSystemRunningFlag()
{
    return runningFlag().load();
}

void setStopLogPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(stopLogPathLock());
    stopLogPath() = path;
}

std::string getStopLogPath()
{
    std::lock_guard<std::mutex> guard(stopLogPathLock());
    return stopLogPath();
}

void Logger::init(const char* fileName, unsigned maxSize, unsigned fileCount)
{
    std::lock_guard<std::mutex> guard(logFileLock());
    fileName_ = fileName != nullptr ? fileName : "";
    maxSize_ = maxSize;
    // The count is the modulus of the rotation index; 0 would divide by zero.
    fileCount_ = fileCount == 0 ? 1 : fileCount;
    initMarker_ = kInitMarker;
}

void Logger::write(const char* tag, const char* text)
{
    std::string line = formatLogLine(tag, text);
    std::lock_guard<std::mutex> guard(logFileLock());
    if (initMarker_ != kInitMarker) {
        debugPrint(3, "Logger is not inition,%s", line.c_str());
        return;
    }
    if (fileName_.empty() || !file_.open(fileName_.c_str(), FileWrite | FileCreate))
        return;
    if (!rotate()) {
        file_.close();
        return;
    }
    file_.write(line.data(), static_cast<int>(line.size()));
    file_.flush();
    file_.close();
}

bool Logger::rotate()
{
    int64_t size = file_.size();
    if (size < 0)
        return false;
    if (size < static_cast<int64_t>(maxSize_))
        return true;

    file_.close();
    std::string rotated = fileName_ + "." + std::to_string(rotationIndex_ + 1);
    std::remove(rotated.c_str());
    // A failed rename is not fatal: the file is appended to as before.
    std::rename(fileName_.c_str(), rotated.c_str());
    if (!file_.open(fileName_.c_str(), FileWrite | FileCreate))
        return false;
    rotationIndex_ = (rotationIndex_ + 1) % fileCount_;
    return true;
}

void logToFile(const char* fileName, const char* tag, const char* text, unsigned maxSize, unsigned fileCount)
{
    if (fileName == nullptr)
        return;
    Logger logger;
    logger.init(fileName, maxSize, fileCount);
    logger.write(tag, text);
}
