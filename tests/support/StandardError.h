#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The whole text of a file (empty when it cannot be read).
inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` with file descriptor 2 on a fresh file; answers what was
// written to it. Output of every thread counts while the body runs.
template <class Body>
std::string capturedStandardError(Body body)
{
    char path[] = "/tmp/suite_stderr_XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0)
        return "capturedStandardError: no temporary file";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::string text = fileText(path);
    ::unlink(path);
    return text;
}
