#pragma once

// A child process for tests that start real programs: started without a
// shell, one of its descriptors optionally on a pipe the test reads, every
// wait bounded, and stopped (SIGTERM, then SIGKILL) when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// True when program is found on the PATH.
inline bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Starts argv; the child's descriptor childFd (1 for standard output,
    // -1 for none) goes to a pipe the test reads; quiet sends its standard
    // error to /dev/null.
    bool start(const std::vector<std::string>& argv, int childFd = -1, bool quiet = false)
    {
        int pipeFds[2] = {-1, -1};
        if (childFd >= 0 && pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (childFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The signals a test sends start at their defaults in the child,
        // whatever the test was started with: a shell that runs the tests in
        // a background job without job control ignores SIGINT in them, and a
        // signal ignored when a script starts cannot be trapped there.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        short flags = POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        posix_spawnattr_setflags(&attributes, flags);
        int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (childFd >= 0) {
            close(pipeFds[1]);
            output = pipeFds[0];
        }
        if (rc != 0) {
            pid = -1;
            return false;
        }
        pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        group = ownGroup ? pid : -1;
        return true;
    }

    // Reads the pipe until text holds needle or the time is up.
    bool readUntil(const std::string& needle, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find(needle) == std::string::npos) {
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, millisecondsLeft(deadline)) <= 0)
                return false;
            char buffer[512];
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            text.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Reads the pipe to its end (the child closed it) within timeoutMs.
    bool readAll(int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, millisecondsLeft(deadline)) <= 0)
                return false;
            char buffer[512];
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    // Waits up to timeoutMs for the child's end; its exit status (128 +
    // signal when killed), or -1.
    int wait(int timeoutMs)
    {
        if (pid <= 0)
            return -1;
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return -1;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number)
    {
        if (pid > 0)
            kill(pid, number);
    }

    // Signals the child's whole process group, as a terminal's Ctrl-C
    // does (the child was started with ownGroup); the group's other
    // processes also after the child itself ended.
    void signalGroup(int number)
    {
        if (group > 0)
            kill(-group, number);
    }

    // The child's process id, or -1 when none runs.
    pid_t id() const { return pid; }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (wait(5000) < 0 && pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (output >= 0)
            close(output);
        if (pidFd >= 0)
            close(pidFd);
        output = pidFd = -1;
    }

    std::string text;
    // Set before start: the child leads a process group of its own, which
    // signalGroup reaches.
    bool ownGroup = false;

private:
    pid_t pid = -1;
    pid_t group = -1;
    int pidFd = -1;
    int output = -1;
};

}  // namespace testsupport
