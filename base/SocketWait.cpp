/*
 * Wraps poll so that signals don't cut the wait short, by fixing a deadline first and polling
 * again for the remainder after each EINTR.
 */
#include "base/SocketWait.h"

#include <poll.h>
#include <cerrno>
#include <cstdint>

#include "base/Clock.h"

int pollWithTimeout(pollfd* entries, size_t count, int timeoutMs)
{
    if (timeoutMs < 0) {
        for (;;) {
            int result = ::poll(entries, count, -1);
            if (result >= 0 || errno != EINTR)
                return result;
        }
    }
    uint64_t deadline = clockNowMs() + static_cast<uint64_t>(timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        int result = ::poll(entries, count, wait);
        if (result >= 0 || errno != EINTR)
            return result;
        uint64_t now = clockNowMs();
        if (now >= deadline)
            return 0;
        // Above zero here: with 500 ms and a signal after 200, 300 remain.
        wait = static_cast<int>(deadline - now);
    }
}
