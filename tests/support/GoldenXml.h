#pragma once

// Golden XML lines: the written form of a class, kept as one line per class
// and form in a file beside the tests ("<key>: <xml>", the printed element
// with its line ends and tabs taken out). A test compares what it writes with
// its line; a missing line fails with the line to add. Run the test program
// with SUITE_GOLDEN_WRITE=1 to add or replace the lines of the classes it
// writes (one program at a time), then review the file's change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

// The source folder of the test program, from a one-line source its build
// generates: kept out of the compile flags so that the same test source
// compiles to the same object in any checkout (the compiler cache hits).
extern const char* const suiteTestSourceDir;

namespace golden {

// The printed text as one line.
inline std::string oneLine(const std::string& printed)
{
    std::string line;
    for (char c : printed) {
        if (c != '\n' && c != '\t')
            line += c;
    }
    return line;
}

// The golden file of the calling test's folder.
inline std::string goldenFile()
{
    return std::string(::suiteTestSourceDir) + "/RoundTrip.golden";
}

inline std::map<std::string, std::string> readLines(const std::string& path)
{
    std::map<std::string, std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
}

inline void writeLines(const std::string& path, const std::map<std::string, std::string>& lines)
{
    std::ofstream out(path, std::ios::trunc);
    for (const auto& entry : lines)
        out << entry.first << ": " << entry.second << "\n";
}

// Compares the printed form with the golden line of key in the test
// folder's golden file.
inline void expectLine(const std::string& key, const std::string& printed)
{
    const std::string path = goldenFile();
    std::map<std::string, std::string> lines = readLines(path);
    const std::string actual = oneLine(printed);
    const char* write = std::getenv("SUITE_GOLDEN_WRITE");
    if (write != nullptr && std::string(write) == "1") {
        if (lines[key] != actual) {
            lines[key] = actual;
            writeLines(path, lines);
        }
        return;
    }
    const auto found = lines.find(key);
    if (found == lines.end()) {
        ADD_FAILURE() << "no golden line for \"" << key << "\" in " << path << "; add:\n"
                      << key << ": " << actual;
        return;
    }
    EXPECT_EQ(found->second, actual) << key << " (" << path << ")";
}

}  // namespace golden
