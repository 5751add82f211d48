#pragma once

// Runs code in a forked child of the test program, which ends as a program
// does (std::exit: the functions registered with std::atexit, then the
// destructors of static objects), and tells the parent how it ended. The
// child's standard output goes, fully buffered, to a pipe the parent reads:
// text a child left in stdio's buffer arrives only when its end flushed it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "tests/support/ChildProcess.h"

// Which sanitizer runtime this test program carries.
#if defined(__SANITIZE_THREAD__)
#define FORKED_CHILD_UNDER_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FORKED_CHILD_UNDER_ASAN 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FORKED_CHILD_UNDER_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define FORKED_CHILD_UNDER_ASAN 1
#endif
#endif

// The sanitizers' runtimes do not always serve a child forked from a
// process with threads that starts threads of its own:
//  - ThreadSanitizer ends such a child as soon as it starts a thread: the
//    cases whose child does are left out of that build
//    (kForkedChildMayStartThreads);
//  - AddressSanitizer's allocator (clang 14) is not locked over the fork, so
//    a new thread of the child waits for ever in its first allocation when
//    a thread of the parent's was inside the allocator at the fork (seen
//    with gdb: the child's new threads in calloc at their start, in about 1
//    of 70 children of a host with a session open, with the quarantine off
//    too). The cases whose parent has such busy threads at the fork (a
//    session, a stream) and whose child starts threads are left out of both
//    sanitizer builds (FORKED_CHILD_OF_A_BUSY_HOST_CANNOT_START_THREADS);
//    they run in a build without the sanitizers.
#if defined(FORKED_CHILD_UNDER_TSAN) || defined(FORKED_CHILD_UNDER_ASAN)
#define FORKED_CHILD_OF_A_BUSY_HOST_CANNOT_START_THREADS 1
#endif

namespace testsupport {

#if defined(FORKED_CHILD_UNDER_TSAN)
inline constexpr bool kForkedChildMayStartThreads = false;
#else
inline constexpr bool kForkedChildMayStartThreads = true;
#endif

// True in a child that runForkedChild forked. The leak check at such a
// child's exit looks for its parent's threads, which the child does not have
// (it may wait for them for ever), and counts what only their stacks hold as
// leaked. A test program whose children meet that turns the check off in
// them by defining, in one of its files:
//   extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
//   { return testsupport::inForkedChild ? 1 : 0; }
inline bool inForkedChild = false;

// What became of a forked child.
struct ForkedChildEnd {
    bool endedInTime = false;  // false: still running at the bound, then killed
    bool exited = false;       // ended by exit, not by a signal
    int status = -1;           // the exit status, or the signal's number
    std::string out;           // what it wrote to its standard output

    // The exit status; 128 + the signal's number when a signal ended it; -1
    // when it still ran at the bound.
    int exitStatus() const
    {
        if (!endedInTime)
            return -1;
        return exited ? status : 128 + status;
    }
};

// Waits at most boundMs of real time (through a process handle, no polling)
// for the end of the forked child `pid`, reading its output pipe `outFd`
// (-1: none) meanwhile, and kills it when it has not ended by then. Closes
// `outFd`.
inline ForkedChildEnd awaitForkedChild(pid_t pid, int outFd, int boundMs)
{
    ForkedChildEnd end;
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (pidFd >= 0 && !end.endedInTime) {
        pollfd p[2] = {{pidFd, POLLIN, 0}, {outFd, POLLIN, 0}};
        if (poll(p, outFd >= 0 ? 2 : 1, millisecondsLeft(deadline)) <= 0)
            break;
        end.endedInTime = (p[0].revents & POLLIN) != 0;
        // Drains what is there: a child that has ended wrote it all before.
        for (;;) {
            pollfd ready{outFd, POLLIN, 0};
            char chunk[512];
            if (outFd < 0 || poll(&ready, 1, 0) <= 0)
                break;
            const ssize_t n = read(outFd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            end.out.append(chunk, static_cast<size_t>(n));
        }
    }
    if (!end.endedInTime)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (pidFd >= 0)
        close(pidFd);
    if (outFd >= 0)
        close(outFd);
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

// Forks; the child runs body(), which ends the process itself or returns
// the status for std::exit (a body without a result that returns ends the
// child with 99). See awaitForkedChild for the parent's wait.
template <class Body>
ForkedChildEnd runForkedChild(Body body, int boundMs = 30000)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::fflush(nullptr);  // nothing of this process's to be written twice
    const pid_t pid = fork();
    if (pid == 0) {
        inForkedChild = true;
        dup2(fds[1], 1);
        static char buffer[8192];
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            _exit(99);
        } else {
            std::exit(body());
        }
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return awaitForkedChild(pid, fds[0], boundMs);
}

}  // namespace testsupport
