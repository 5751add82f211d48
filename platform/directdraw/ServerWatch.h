#pragma once

// When the display layer gives up on its X server: a pure decision over the
// layer's waits for the server, the host's calls that wait behind them and
// the time, so that tests pass literal times. The watch that acts on it is
// in ServerWatch.cpp.

#include <cstdint>

namespace ddraw {
namespace detail {

// The layer's waits for the server (puts, flushes, replies) on one
// connection, and the host's calls that wait on the server now (HostWait):
// on it themselves, or for a lock or a thread a draw holds while it does.
//
// The server's progress is an answer (a reply, or an error) to a request
// asked within a wait: the server sent it after that wait began, which is
// the time it counts from. A write that the connection's socket took is no
// sign of the server (the socket may have had room), and neither is an
// answer read after the host's calls began to wait to a request asked
// before (the server may have sent it before it stopped, and it waited in
// the socket or behind another thread's turn to read).
struct ServerWaits {
    int waiting = 0;    // waits for the server in progress
    int hostWaits = 0;  // host calls waiting in progress
    // The latest time after which the server is known to have answered (the
    // beginning of the wait for that answer), or when the first wait after
    // a time without any began.
    uint64_t progressMs = 0;
    // When host calls began to wait, after a time in which none did.
    uint64_t hostSinceMs = 0;
    // How long host calls waited, in the times of waiting that ended, on a
    // server that did nothing since progressMs: a call whose wait for its
    // threads ran out just before the give-up, and that then waits for a
    // lock, or the next call, waits only for the rest of the bound.
    uint64_t hostWaitedMs = 0;
    // When the first of the times counted in hostWaitedMs began: only an
    // answer to a request asked since then forgets them.
    uint64_t waitedFromMs = 0;
};

// A wait for the server begins; one ends (answered or not).
void serverWaitBegins(ServerWaits& w, uint64_t nowMs);
void serverWaitEnds(ServerWaits& w);
// The server answered a request asked in a wait that began at `askedMs`:
// it made progress after that time.
void serverAnswered(ServerWaits& w, uint64_t askedMs);
// A host's call begins to wait; one ends.
void hostWaitBegins(ServerWaits& w, uint64_t nowMs);
void hostWaitEnds(ServerWaits& w, uint64_t nowMs);

enum class ServerVerdict {
    kNothingToWatch,  // no wait, or no host call waits: draws wait as long as it takes
    kLookAgain,       // at `atMs`
    kGiveUp,          // host calls waited the bound, and the server did nothing for it
};
struct ServerDecision {
    ServerVerdict verdict = ServerVerdict::kNothingToWatch;
    uint64_t atMs = 0;
};
// What the watch does at `nowMs` about a server that may do nothing for at
// most `stallMs` while host calls wait: it gives up once they have waited
// that long, in all, and the server answered no request asked meanwhile. A
// call that only passes by (one that waits for nothing) never makes it give
// up.
ServerDecision decideServerWaits(const ServerWaits& w, uint64_t nowMs, uint64_t stallMs);

// How often the layer tries to connect again to a server whose connection
// was lost (each try is bounded as a wait is): due once kReconnectMs passed
// since the last try ended.
constexpr uint64_t kReconnectMs = 500;
bool reconnectDue(uint64_t triedAtMs, uint64_t nowMs);

}  // namespace detail
}  // namespace ddraw
