/*
 * Sends console text to the installed sink, or to standard output when there is none.
 * consolePrintf formats first and hands the result to consoleWrite, while ScopedConsoleCapture
 * installs itself as the sink for its lifetime and collects text until take empties it.
 */
#include "base/ConsoleSink.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::atomic<ConsoleSink*> g_sink{nullptr};

}  // namespace

ConsoleSink::~ConsoleSink() {}

ConsoleSink* setConsoleSink(ConsoleSink* sink)
{
    return g_sink.exchange(sink);
}

void consoleWrite(const char* text, std::size_t length)
{
    if (length == 0)
        return;
    if (ConsoleSink* sink = g_sink.load()) {
        sink->write(text, length);
        return;
    }
    std::fwrite(text, 1, length, stdout);
}

void consolePrintf(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the closing zero: 255 characters still fit in small, 256 need the second buffer
    // of 257.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        consoleWrite(small, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> large(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    consoleWrite(large.data(), static_cast<std::size_t>(n));
}

ScopedConsoleCapture::ScopedConsoleCapture() : previous_(setConsoleSink(this)) {}

ScopedConsoleCapture::~ScopedConsoleCapture()
{
    // This puts back the sink found at construction, so nested captures must end in reverse order.
    setConsoleSink(previous_);
}

void ScopedConsoleCapture::write(const char* text, std::size_t length)
{
    text_.append(text, length);
}

std::string ScopedConsoleCapture::take()
{
    std::string out;
    out.swap(text_);
    return out;
}
