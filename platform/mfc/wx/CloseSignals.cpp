#include "platform/mfc/wx/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int writeEnd = -1;

void onCloseSignal(int)
{
    const int saved = errno;
    const char request = 1;
    // A full pipe holds requests already; one is enough.
    const ssize_t written = write(writeEnd, &request, 1);
    (void)written;
    errno = saved;
}

}  // namespace

int closeOnSignals(const char* programName)
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: no pipe for the close signals (%s); SIGTERM and SIGINT end it at once.\n",
                     programName, std::strerror(errno));
        return -1;
    }
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    // A read or wait of the program that the signal interrupts goes on; the
    // request is seen by the next turn of a loop.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return ends[0];
}
