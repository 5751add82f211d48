#pragma once

#include "base/QKMutex.h"
#include "base/SafePointer.h"

// Waits for incoming data, connections or closes on up to 256 sockets.
//
// The places are split into four groups of 64. One select tells the caller
// how many places of one signalled group to look at; getSocket then gives
// each place's socket and state. The group that signalled last is looked at
// after the others, so a busy group cannot starve the rest, and it alone is
// waited on with the time-out: the others are only polled, so once it has
// no places a select returns at once when nothing is pending.
//
// Every operation holds the set's lock for its whole run, the wait of select
// included: sockets may be added and removed from other threads, which then
// wait until the current select returns. The positions that one select hands
// out stay valid until the next select (places move only there). The set
// never closes a socket.
class SocketReadSelect {
public:
    static constexpr int kGroups = 4;
    static constexpr int kGroupSize = 64;
    static constexpr int kCapacity = kGroups * kGroupSize;

    // States given by getSocket.
    static constexpr int kNothing = 0;   // inactive place, or nothing pending
    static constexpr int kClosed = 1;    // peer closed or network down; removed from the set
    static constexpr int kReadable = 2;  // data or a connection waits

    SocketReadSelect();
    ~SocketReadSelect();
    SocketReadSelect(const SocketReadSelect&) = delete;
    SocketReadSelect& operator=(const SocketReadSelect&) = delete;

    // Registers a socket handle: true, also when it is registered already;
    // false when all 256 places are in use.
    bool addSocket(int socket);
    // Takes the socket out of the set (not closing it); unknown ones are
    // ignored.
    void removeSocket(int socket);
    // Waits up to timeoutMs (negative: no limit) until a socket of the group
    // that signalled last is readable, has a connection waiting or was
    // closed; the other groups are polled without waiting. Returns how many
    // places of the signalled group to look at from its first signalled one,
    // or -1 when none is signalled (at once when the set is empty).
    int select(int timeoutMs);
    // The socket at the position (0 to select's result - 1) and its state in
    // state, as the last select saw it. A closed socket is removed from the set at once; when data and
    // a close are both pending, the close wins. A position outside the
    // signalled group gives state 0 and -1.
    int getSocket(int position, int& state);

private:
    void compact();
    void deactivate(int place);
    int firstSignalled(int group) const;
    int waitGroup(int group, int timeoutMs);

    int count = 0;
    QKMutex mutex;
    int sockets[kCapacity] = {};
    bool active[kCapacity] = {};
    bool needsCompaction = false;
    int lastGroup = 0;
    int lastIndex = 0;
    int groupCounts[kGroups] = {};
    short revents[kCapacity] = {};  // what the last select saw, by place
};
SAFE_POINTER_TYPE_NAME(SocketReadSelect);
