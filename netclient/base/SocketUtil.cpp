/*
 * Wraps poll, setsockopt, fcntl and close for plain descriptors. Both public waits go through
 * WaitFor, which folds poll's results into one Wait value; the other helpers stand alone and keep
 * no state. The option setters report the system's refusal as false, except SwitchKeepAlive, which
 * drops it.
 */
#include "netclient/base/SocketUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netbase {

namespace {

Wait WaitFor(int fd, short events, int timeoutMs, int wakeFd)
{
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    for (;;) {
        int rc = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return Wait::failed;
        if (rc == 0)
            return Wait::timeout;
        if (fds[0].revents & POLLNVAL)
            return Wait::failed;
        // Looked at before the wake descriptor: when both are ready the caller gets ready, and the
        // wake-up, left unread, shows at its next wait.
        if (fds[0].revents != 0)
            return Wait::ready;
        return Wait::woken;
    }
}

int WholeSeconds(int32_t ms)
{
    if (ms <= 1000)
        return 1;
    // Rounds up, so 1500 ms gives 2 s; the sum is made in 64 bits because adding 999 could
    // overflow an int32_t.
    return int((int64_t(ms) + 999) / 1000);
}

}  // namespace

Wait WaitReadable(int fd, int timeoutMs, int wakeFd)
{
    return WaitFor(fd, POLLIN, timeoutMs, wakeFd);
}

Wait WaitWritable(int fd, int timeoutMs)
{
    return WaitFor(fd, POLLOUT, timeoutMs, -1);
}

void SwitchKeepAlive(int fd, int32_t idleMs, int32_t intervalMs)
{
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    int idle = WholeSeconds(idleMs);
    int interval = WholeSeconds(intervalMs);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

bool SetReceiveBuffer(int fd, int32_t bytes)
{
    return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool SetSendBuffer(int fd, int32_t bytes)
{
    return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool SetBlocking(int fd, bool blocking)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    // Starts from the flags read above, so the descriptor's other status flags survive.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

void CloseSocket(int& fd)
{
    if (fd >= 0)
        close(fd);
    // Written back to the caller's variable, so a second call closes nothing, not even a reused
    // number.
    fd = -1;
}

void FillAddress(sockaddr_in& out, uint32_t address, uint16_t port)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address);
    out.sin_port = htons(port);
}

}  // namespace netbase
