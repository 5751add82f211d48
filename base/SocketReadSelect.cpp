#include "base/SocketReadSelect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "base/SocketWait.h"

namespace {

// What a place waits for: data or a connection, and the peer's close.
const short kWatched = POLLIN | POLLRDHUP;

}  // namespace

SocketReadSelect::SocketReadSelect() = default;

SocketReadSelect::~SocketReadSelect()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    for (int place = 0; place < kCapacity; ++place)
        active[place] = false;
    for (int group = 0; group < kGroups; ++group)
        groupCounts[group] = 0;
    count = 0;
}

bool SocketReadSelect::addSocket(int socket)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    if (count >= kCapacity)
        return false;
    for (int group = 0; group < kGroups; ++group) {
        for (int i = 0; i < groupCounts[group]; ++i) {
            int place = group * kGroupSize + i;
            if (active[place] && sockets[place] == socket)
                return true;
        }
    }
    for (int group = 0; group < kGroups; ++group) {
        if (groupCounts[group] >= kGroupSize)
            continue;
        int place = group * kGroupSize + groupCounts[group];
        sockets[place] = socket;
        active[place] = true;
        ++groupCounts[group];
        ++count;
        return true;
    }
    return false;
}

void SocketReadSelect::deactivate(int place)
{
    active[place] = false;
    needsCompaction = true;
}

void SocketReadSelect::removeSocket(int socket)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    for (int group = 0; group < kGroups; ++group) {
        for (int i = 0; i < groupCounts[group]; ++i) {
            int place = group * kGroupSize + i;
            if (active[place] && sockets[place] == socket) {
                deactivate(place);
                return;
            }
        }
    }
}

void SocketReadSelect::compact()
{
    if (!needsCompaction)
        return;
    for (int group = 0; group < kGroups; ++group) {
        int base = group * kGroupSize;
        int kept = 0;
        for (int i = 0; i < groupCounts[group]; ++i) {
            if (!active[base + i])
                continue;
            sockets[base + kept] = sockets[base + i];
            active[base + kept] = true;
            ++kept;
        }
        for (int i = kept; i < groupCounts[group]; ++i)
            active[base + i] = false;
        count -= groupCounts[group] - kept;
        groupCounts[group] = kept;
    }
    needsCompaction = false;
}

int SocketReadSelect::firstSignalled(int group) const
{
    for (int i = 0; i < groupCounts[group]; ++i) {
        if (revents[group * kGroupSize + i] != 0)
            return i;
    }
    return -1;
}

int SocketReadSelect::select(int timeoutMs)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    compact();
    if (count == 0)
        return -1;
    // One wait covers every group; the rotation below then picks the group
    // to report, beginning after the one that signalled last.
    pollfd entries[kCapacity];
    int places[kCapacity];
    int used = 0;
    for (int group = 0; group < kGroups; ++group) {
        for (int i = 0; i < groupCounts[group]; ++i) {
            int place = group * kGroupSize + i;
            entries[used] = pollfd{sockets[place], kWatched, 0};
            places[used] = place;
            ++used;
        }
    }
    std::memset(revents, 0, sizeof revents);
    int signalled = pollWithTimeout(entries, static_cast<size_t>(used), timeoutMs);
    if (signalled < 0) {
        std::printf("error = %d\n", errno);
        return -1;
    }
    if (signalled == 0)
        return -1;
    for (int k = 0; k < used; ++k)
        revents[places[k]] = entries[k].revents;
    for (int step = 1; step <= kGroups; ++step) {
        int group = (lastGroup + step) % kGroups;
        int index = firstSignalled(group);
        if (index < 0)
            continue;
        lastGroup = group;
        lastIndex = index;
        return groupCounts[group] - index;
    }
    return -1;
}

int SocketReadSelect::getSocket(int position, int& state)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    state = kNothing;
    if (position < 0 || lastIndex + position >= groupCounts[lastGroup])
        return -1;
    int place = lastGroup * kGroupSize + lastIndex + position;
    int socket = sockets[place];
    // The events of the last select: a place added since then has none.
    short events = revents[place];
    if (!active[place] || events == 0)
        return socket;
    bool closed = (events & (POLLHUP | POLLRDHUP | POLLNVAL)) != 0;
    if (!closed && (events & POLLERR) != 0) {
        int pending = 0;
        socklen_t length = sizeof pending;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        closed = pending == ENETDOWN;
    }
    if (closed) {
        state = kClosed;
        deactivate(place);
        return socket;
    }
    if ((events & POLLIN) != 0)
        state = kReadable;
    return socket;
}
