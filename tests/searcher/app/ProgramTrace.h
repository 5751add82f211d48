#pragma once

// Lanscout's screen trace (LANSCOUT_TRACE=1) as a test reads it from the
// program's standard output: where the controls are and what the dialog did.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testsupport {

// A screen rectangle in pixels.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int midX() const { return x + w / 2; }
    int midY() const { return y + h / 2; }
};

// The program's standard output as trace lines, read as they come: each
// wait consumes the output up to the end of the line it waited for, so that
// the next wait looks only at what came after.
class Trace {
public:
    explicit Trace(ChildProcess& program) : program(program) {}

    // Waits for a line holding needle; the line, or "" when none came in
    // time.
    std::string waitFor(const std::string& needle, int timeoutMs)
    {
        if (!program.readUntil(needle, timeoutMs))
            return "";
        size_t at = program.text.find(needle);
        size_t start = program.text.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = program.text.find('\n', at);
        if (end == std::string::npos && !program.readUntil("\n", 2000))
            end = program.text.size();
        else
            end = program.text.find('\n', at);
        std::string line = program.text.substr(start, end - start);
        end = end < program.text.size() ? end + 1 : end;
        seen += program.text.substr(0, end);
        program.text.erase(0, end);
        return line;
    }
    // Waits until needle was read at all, consumed or not.
    bool seenOrWait(const std::string& needle, int timeoutMs)
    {
        return seen.find(needle) != std::string::npos || program.readUntil(needle, timeoutMs);
    }
    // Everything read so far.
    std::string all() const { return seen + program.text; }
    // The words after prefix on the last line read that starts with it.
    std::vector<std::string> last(const std::string& prefix) const
    {
        std::string text = all();
        std::vector<std::string> words;
        size_t at = text.rfind("\n" + prefix);
        if (at == std::string::npos)
            return words;
        size_t end = text.find('\n', at + 1);
        std::istringstream line(text.substr(at + 1 + prefix.size(), end - at - 1 - prefix.size()));
        for (std::string word; line >> word;)
            words.push_back(word);
        return words;
    }
    // The screen rectangle of a control of a dialog.
    Box control(int dialogId, int controlId) const
    {
        return box(
            last("trace: control " + std::to_string(dialogId) + " " + std::to_string(controlId) + " "));
    }
    static Box box(const std::vector<std::string>& words)
    {
        Box b;
        if (words.size() >= 4) {
            b.x = std::atoi(words[0].c_str());
            b.y = std::atoi(words[1].c_str());
            b.w = std::atoi(words[2].c_str());
            b.h = std::atoi(words[3].c_str());
        }
        return b;
    }

private:
    ChildProcess& program;
    std::string seen;
};

}  // namespace testsupport
