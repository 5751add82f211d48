#pragma once

// Runs code in a forked child of the test program, which ends as a program
// does (std::exit: the functions registered with std::atexit, then the
// destructors of static objects), and tells the parent how it ended.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// What became of a forked child.
struct ForkedChildEnd {
    bool endedInTime = false;  // false: still running at the bound, then killed
    bool exited = false;       // ended by exit, not by a signal
    int status = -1;           // the exit status, or the signal's number
};

// Forks; the child runs body() and calls std::exit with its result. The
// parent waits for the child at most boundMs of real time (through a process
// handle, no polling) and kills it when it has not ended by then.
template <class Body>
ForkedChildEnd runForkedChild(Body body, int boundMs = 30000)
{
    ForkedChildEnd end;
    const pid_t pid = fork();
    if (pid == 0)
        std::exit(body());
    if (pid < 0)
        return end;
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ready{pidFd, POLLIN, 0};
    end.endedInTime = pidFd >= 0 && poll(&ready, 1, boundMs) == 1;
    if (!end.endedInTime)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (pidFd >= 0)
        close(pidFd);
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}
