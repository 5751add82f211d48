/*
 * Formats a trace record in memory and writes it to standard output in one call under a mutex, so
 * that records from several threads do not mix. An atomic flag turns tracing on and off without
 * that mutex.
 */
#include "platform/mfc/ScreenTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<bool> traceOn{false};
std::mutex traceMutex;

}  // namespace

void setScreenTrace(bool on)
{
    traceOn = on;
}

bool screenTraceOn()
{
    return traceOn;
}

void screenTrace(const char* format, ...)
{
    if (!traceOn)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Formatting uses up a va_list, so the measuring pass works on a copy and leaves args for the
    // real one.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    std::string line = "trace: ";
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    line += '\n';
    std::lock_guard<std::mutex> guard(traceMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
