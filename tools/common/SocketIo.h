#pragma once

// Blocking whole reads and writes on a connected stream socket.

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace toolwire {

// Reads exactly n bytes; false on end of stream or an error.
inline bool readExact(int fd, void* into, size_t n)
{
    char* out = static_cast<char*>(into);
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::recv(fd, out + done, n - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// Writes all n bytes (no SIGPIPE); false on an error.
inline bool writeAll(int fd, const void* data, size_t n)
{
    const char* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t sent = ::send(fd, in + done, n - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

}  // namespace toolwire
