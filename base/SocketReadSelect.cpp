#include "base/SocketReadSelect.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/SocketWait.h"

namespace {

// What a place waits for: data or a connection, and the peer's close.
const short kWatched = POLLIN | POLLRDHUP;

}  // namespace

SocketReadSelect::SocketReadSelect() = default;

// No lock: a set being destroyed has no other user. In a forked child the
// lock may still be marked as held by a waiting thread of the parent, which
// the child does not have.
SocketReadSelect::~SocketReadSelect()
{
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

// Waits on the places of one group: how many of them to look at from the
// first signalled one, or -1 when none signalled within timeoutMs.
int SocketReadSelect::waitGroup(int group, int timeoutMs)
{
    pollfd entries[kGroupSize];
    const int base = group * kGroupSize;
    const int used = groupCounts[group];
    for (int i = 0; i < used; ++i)
        entries[i] = pollfd{sockets[base + i], kWatched, 0};
    int signalled = pollWithTimeout(entries, static_cast<size_t>(used), timeoutMs);
    if (signalled < 0) {
        std::printf("error = %d\n", errno);
        return -1;
    }
    if (signalled == 0)
        return -1;
    for (int i = 0; i < used; ++i)
        revents[base + i] = entries[i].revents;
    int index = firstSignalled(group);
    if (index < 0)
        return -1;
    lastGroup = group;
    lastIndex = index;
    return used - index;
}

int SocketReadSelect::select(int timeoutMs)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    compact();
    std::memset(revents, 0, sizeof revents);
    // The groups after the one that signalled last are only polled, then
    // the ones up to it; only that one is waited on with the time-out, so a
    // busy group cannot starve the others. With it empty, nothing waits.
    for (int group = lastGroup + 1; group < kGroups; ++group) {
        if (groupCounts[group] == 0)
            continue;
        int result = waitGroup(group, 0);
        if (result != -1)
            return result;
    }
    for (int group = 0; group <= lastGroup; ++group) {
        if (groupCounts[group] == 0)
            continue;
        int result = waitGroup(group, group == lastGroup ? timeoutMs : 0);
        if (result != -1)
            return result;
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
