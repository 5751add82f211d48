#pragma once

#include <cstdint>
#include <string>

#include "base/FileUtil.h"

// Level-filtered print to standard output (printf-style). Levels in use:
// 1 failures, 2, 3 details. The threshold is fixed at 0, so only level 0 or
// lower prints. Returns 0 when nothing is printed; otherwise the formatter's
// result: the printed length, or -1 when the line was cut to its first 2047
// characters. A formatting error gives the formatter's negative result.
int debugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores the process-wide running flag after printing a banner with the flag
// and the reason to standard output. Clearing it also appends the reason to
// the stop log (see setStopLogPath) with the tag "SystemStop". Every looping
// worker thread ends when the flag is false. Thread-safe.
void setSystemRunningFlag(bool flag, const std::string& reason);
// The process-wide running flag; true from start-up until cleared.
bool getSystemRunningFlag();

// Path of the stop log written when the running flag is cleared; default
// "/mnt/mtd/log/Reboot.log". A log that cannot be opened is skipped.
void setStopLogPath(const std::string& path);
std::string getStopLogPath();

// Appends time-stamped lines "YYYY-MM-DD hh:mm:ss,[tag] text\n" to one file.
// Before a line is written, a file of maxSize bytes or more is moved aside to
// "<fileName>.<k>" (k cycling 1..fileCount) and a new file is started. Lines
// of all loggers in the process are written under one lock, so lines never
// interleave. Failures (file cannot be opened, size unknown) lose the line
// and are not reported.
class Logger {
public:
    Logger() = default;
    ~Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Sets the file, size limit and rotation count; a later call replaces them.
    // A fileCount of 0 is taken as 1.
    void init(const char* fileName, unsigned maxSize, unsigned fileCount);
    // Writes one line; nothing is written before init or with a null text.
    void write(const char* tag, const char* text);

private:
    bool rotate();

    StdioFile file_;
    std::string fileName_;
    uint32_t fileCount_ = 0;
    uint32_t maxSize_ = 0;
    uint32_t rotationIndex_ = 0;
    uint32_t initMarker_ = 0;
};

// Writes one line through a Logger made for this call alone, so a rotation
// always moves the file to fileName + ".1".
void logToFile(const char* fileName, const char* tag, const char* text, unsigned maxSize, unsigned fileCount);
