#pragma once

#include <cstdint>
#include <string>

class QKMutex;

// One row of the error text tables: an SDK error code and its English text.
struct ErrorEntry {
    int32_t code;
    char text[128];
};

// Gives each negative SDK error code its English text. Lookups are
// serialised by the object's own lock; each caller gets its own copy.
class ErrorInfo {
public:
    ErrorInfo();
    ~ErrorInfo();
    ErrorInfo(const ErrorInfo&) = delete;
    ErrorInfo& operator=(const ErrorInfo&) = delete;

    // The process-wide table, made on first use and destroyed at process exit.
    static ErrorInfo& instance();

    // Returns the text of code, or "Unknown Error." for a code without a row
    // (0 and positive codes included). Throws std::runtime_error only when the
    // lock is not live.
    std::string getErrorText(int code);

private:
    std::string lastText_;
    QKMutex* lock_;
};
