#pragma once

// A virtual X server of a test's own (Xvfb on a display it picks itself),
// stopped with the object. display() is empty when it did not start within
// 20 s.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace testsupport {

class VirtualScreen {
public:
    // A screen of width x height pixels ("1024x768") at depth bits; with
    // `second` ("1920x1200x30"), a second screen of that size and depth, and
    // with `third` a third.
    explicit VirtualScreen(int depth = 24, const char* size = "1024x768", const char* second = nullptr,
                           const char* third = nullptr)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const std::string screen = std::string(size) + "x" + std::to_string(depth);
        const char* argv[] = {"Xvfb",         "-displayfd", "3",     "-screen", "0",
                              screen.c_str(), "-nolisten",  "tcp",   nullptr,   nullptr,
                              nullptr,        nullptr,      nullptr, nullptr,   nullptr};
        int next = 8;
        const char* numbers[] = {"1", "2"};
        for (const char* extra : {second, third}) {
            if (extra == nullptr)
                break;
            argv[next] = "-screen";
            argv[next + 1] = numbers[(next - 8) / 3];
            argv[next + 2] = extra;
            next += 3;
        }
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string text;
        while (pid_ > 0 && text.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                break;
            char buffer[64];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (text.find('\n') != std::string::npos)
            display_ = ":" + text.substr(0, text.find('\n'));
    }
    ~VirtualScreen()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    const std::string& display() const { return display_; }
    // The server's process; -1 when it did not start.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
