#pragma once

// When the display layer gives up on its X server: a pure decision over the
// layer's waits for the server, the host's calls behind them and the time,
// so that tests pass literal times. The watch that acts on it is in
// ServerWatch.cpp.

#include <cstdint>

namespace ddraw {
namespace detail {

// The layer's waits for the server (puts, flushes, replies) and the host's
// calls (HostCall) in progress.
struct ServerWaits {
    int waiting = 0;    // waits for the server in progress
    int hostCalls = 0;  // host calls in progress
    // When the server last ended a wait (it took a request or answered), or
    // when the first wait after a time without any began.
    uint64_t progressMs = 0;
};

// A wait for the server begins; one ends, which is the server's progress.
void serverWaitBegins(ServerWaits& w, uint64_t nowMs);
void serverWaitEnds(ServerWaits& w, uint64_t nowMs);

enum class ServerVerdict {
    kNothingToWatch,  // no wait, or none that a host call may be behind: draws wait as long as it takes
    kLookAgain,       // at `atMs`
    kGiveUp,          // a host call may be behind a wait, and the server did nothing for the bound
};
struct ServerDecision {
    ServerVerdict verdict = ServerVerdict::kNothingToWatch;
    uint64_t atMs = 0;
};
// What the watch does at `nowMs` about a server that may do nothing for at
// most `stallMs` while a host's call is in progress.
ServerDecision decideServerWaits(const ServerWaits& w, uint64_t nowMs, uint64_t stallMs);

}  // namespace detail
}  // namespace ddraw
