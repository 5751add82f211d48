#pragma once

// The one place where the data model's console lines go: the messages of
// missing attributes and nested lists, and the trace lines of the command
// bodies. They go to standard output unless a host program or a test hands
// its own sink over; nothing in the model writes to standard output itself.

#include <cstddef>
#include <string>

class ConsoleSink {
public:
    virtual ~ConsoleSink();
    // One piece of text as it is to be shown (it carries its own line ends).
    virtual void write(const char* text, std::size_t length) = 0;
};

// Hands every later console line to sink (not owned; it must outlive its
// use). Null restores standard output. Returns the sink it replaces (null
// for standard output). Thread-safe.
ConsoleSink* setConsoleSink(ConsoleSink* sink);

// Writes text to the current sink.
void consoleWrite(const char* text, std::size_t length);
inline void consoleWrite(const std::string& text)
{
    consoleWrite(text.data(), text.size());
}
// Formats like printf and writes the result to the current sink.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every console line while it lives, then puts the former sink back.
// Meant for tests and for hosts that show the lines themselves.
class ScopedConsoleCapture : public ConsoleSink {
public:
    ScopedConsoleCapture();
    ~ScopedConsoleCapture() override;
    ScopedConsoleCapture(const ScopedConsoleCapture&) = delete;
    ScopedConsoleCapture& operator=(const ScopedConsoleCapture&) = delete;

    void write(const char* text, std::size_t length) override;
    // What was written since the start or the last take(), and forgets it.
    std::string take();

private:
    ConsoleSink* previous_;
    std::string text_;
};
