#pragma once

#include <cstdint>

// When a session server runs its two sweeps, as pure functions of the tick
// `now` (a wrapping u32 of milliseconds) and what the server holds, so that
// its receive thread can block until the next one is due instead of waking
// at a fixed period, and so that the decisions are testable without a clock.
//
// A sweep is armed only while it has something to look at: the keep-alive
// sweep while sessions exist, the re-send sweep while fragments are queued.
// Arming starts its period: the first keep-alive sweep comes a full period
// after sessions appear, the first re-send a full interval after the
// fragments were queued (never at once, however long the server slept).
namespace sessiontimers {

constexpr uint32_t kKeepAliveSweepMs = 30000;
// A session that has heard nothing from its peer for longer than this ends.
constexpr uint32_t kSilenceLimitMs = 60000;
// An active session sends a keep-alive when it has sent none for this long.
constexpr uint32_t kKeepAliveEveryMs = 15000;

struct Plan {
    bool keepAliveArmed = false;
    bool resendArmed = false;
    uint32_t lastKeepAliveSweepMs = 0;
    uint32_t lastResendSweepMs = 0;
};

// What the server holds at a pass.
struct Holding {
    bool sessions = false;
    bool queuedSends = false;
    uint32_t queuedSinceMs = 0;  // when the queue last went from empty to not
};

// Arms or disarms both sweeps for what the server holds now.
void Arm(Plan& plan, const Holding& holding, uint32_t now);

// Whether a sweep of this period, last run (or armed) at `last`, is due. A
// tick more than half the counter's range behind counts as due, so that a
// wrapped counter never holds a sweep back for weeks.
bool Due(uint32_t now, uint32_t last, uint32_t periodMs);

// What the keep-alive sweep at `now` does with one session.
enum class SweepStep {
    keep,       // nothing
    keepAlive,  // send a keep-alive (and note `now` as its time)
    end,        // end the session: silent for more than kSilenceLimitMs
};

// Every session ends after more than kSilenceLimitMs without a datagram,
// whether it ever became active (a reliable fragment taken or sent) or not,
// so that no peer holds a place in the table by falling silent; only active
// sessions get keep-alives, an inactive one has no exchange to keep. A
// lastHeardMs ahead of `now` counts as just heard.
SweepStep SweepSession(uint32_t now, uint32_t lastHeardMs, uint32_t lastKeepAliveMs, bool active);

// Milliseconds until the next armed sweep is due (0 when one is due now),
// or -1 when none is armed: the thread then waits for a datagram or a wake.
int WaitMs(const Plan& plan, uint32_t now, uint32_t resendIntervalMs);

}  // namespace sessiontimers
