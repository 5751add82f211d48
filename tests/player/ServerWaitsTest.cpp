// When the display layer gives up on an X server that stalls: the decision
// over its waits for the server, the host's calls that wait behind them and
// the time, driven through the same steps the layer takes (a wait begins,
// one ends with or without the server's answer, a host's call begins or
// ends to wait) at literal times; and when it tries a lost server again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/directdraw/ServerWatch.h"

namespace {

using ddraw::detail::decideServerWaits;
using ddraw::detail::ServerVerdict;
using ddraw::detail::ServerWaits;

constexpr uint64_t kStall = 1000;

// kWaitEnds: what a wait wrote was taken (or the connection failed);
// kAnswered: a wait that began at `askedMs` ends with the server's answer.
enum class Step { kWaitBegins, kWaitEnds, kAnswered, kHostWaits, kHostDone };

struct Event {
    Step step;
    uint64_t atMs;
    uint64_t askedMs = 0;
};

// `events` and one more.
std::vector<Event> then(std::vector<Event> events, Event next)
{
    events.push_back(next);
    return events;
}

TEST(ServerWaits, GivesUpOnlyWhenAHostCallWaitedTheBoundOnAServerThatDidNothing)
{
    // A draw waits; a host's call waits from 10 ms; another draw's put is
    // answered at 35 ms, asked at 30 ms; the call's wait ends at 1010 ms,
    // 20 ms short of the bound.
    const std::vector<Event> stopBoundRanOut = {{Step::kWaitBegins, 0},
                                                {Step::kHostWaits, 10},
                                                {Step::kWaitBegins, 30},
                                                {Step::kAnswered, 35, 30},
                                                {Step::kHostDone, 1010}};
    // A server stopped at 50 ms: two draws asked before it stopped, and the
    // answer to the first is read at 600 ms, after another thread's turn;
    // a third draw asked after it stopped; a close waits from 100 ms, until
    // its threads' stop bound runs out at 1090 ms.
    const std::vector<Event> stoppedAt50 = {{Step::kWaitBegins, 0},    {Step::kWaitBegins, 20},
                                            {Step::kWaitBegins, 60},   {Step::kHostWaits, 100},
                                            {Step::kAnswered, 600, 0}, {Step::kHostDone, 1090}};
    struct Case {
        const char* name;
        std::vector<Event> events;
        uint64_t nowMs;
        ServerVerdict verdict;
        uint64_t atMs;  // of kLookAgain
    };
    const Case cases[] = {
        {"nothing waits", {{Step::kHostWaits, 100}}, 5000, ServerVerdict::kNothingToWatch, 0},
        {"a draw waits as long as the server takes without a host call",
         {{Step::kWaitBegins, 100}},
         60000,
         ServerVerdict::kNothingToWatch,
         0},
        {"host calls that waited a moment while a draw waits leave nothing to watch",
         {{Step::kWaitBegins, 100},
          {Step::kHostWaits, 1500},
          {Step::kHostDone, 1501},
          {Step::kHostWaits, 2500},
          {Step::kHostDone, 2502}},
         60000,
         ServerVerdict::kNothingToWatch,
         0},
        {"a host call behind a wait looks again once it waited the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostWaits, 300}},
         300,
         ServerVerdict::kLookAgain,
         1300},
        {"one millisecond before the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostWaits, 300}},
         1299,
         ServerVerdict::kLookAgain,
         1300},
        {"at the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostWaits, 300}},
         1300,
         ServerVerdict::kGiveUp,
         0},
        {"a host call after a long stall still waits the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostWaits, 30000}},
         30000,
         ServerVerdict::kLookAgain,
         31000},
        {"a host's own wait on a server that stalls",
         {{Step::kWaitBegins, 400}, {Step::kHostWaits, 400}},
         1400,
         ServerVerdict::kGiveUp,
         0},
        {"a wait after an idle time starts the clock at its beginning",
         {{Step::kWaitBegins, 100},
          {Step::kWaitEnds, 150},
          {Step::kHostWaits, 200},
          {Step::kWaitBegins, 5000}},
         5500,
         ServerVerdict::kLookAgain,
         6000},
        {"a second wait does not restart the clock",
         {{Step::kHostWaits, 0}, {Step::kWaitBegins, 1000}, {Step::kWaitBegins, 1800}},
         2000,
         ServerVerdict::kGiveUp,
         0},
        {"an answer is the server's progress from when it was asked",
         {{Step::kHostWaits, 0},
          {Step::kWaitBegins, 1000},
          {Step::kWaitBegins, 1100},
          {Step::kAnswered, 1900, 1100}},
         2000,
         ServerVerdict::kLookAgain,
         2100},
        {"a put the socket took is no sign of the server",
         {{Step::kWaitBegins, 0}, {Step::kHostWaits, 100}, {Step::kWaitBegins, 500}, {Step::kWaitEnds, 500}},
         1100,
         ServerVerdict::kGiveUp,
         0},
        {"an answer asked before the host's wait is no sign of the server",
         {{Step::kWaitBegins, 0},
          {Step::kWaitBegins, 10},
          {Step::kHostWaits, 100},
          {Step::kAnswered, 600, 0}},
         1100,
         ServerVerdict::kGiveUp,
         0},
        {"an answer asked during the host's wait counts from when it was asked",
         {{Step::kWaitBegins, 0},
          {Step::kHostWaits, 100},
          {Step::kWaitBegins, 400},
          {Step::kAnswered, 700, 400}},
         1100,
         ServerVerdict::kLookAgain,
         1400},
        {"the last wait ended: nothing to watch",
         {{Step::kHostWaits, 0}, {Step::kWaitBegins, 1000}, {Step::kWaitEnds, 9000}},
         20000,
         ServerVerdict::kNothingToWatch,
         0},
        {"overlapping host waits count from the first",
         {{Step::kWaitBegins, 900},
          {Step::kHostWaits, 1000},
          {Step::kHostWaits, 1500},
          {Step::kHostDone, 1600}},
         2000,
         ServerVerdict::kGiveUp,
         0},
        {"host waits on a server that did nothing add up",
         {{Step::kWaitBegins, 900},
          {Step::kHostWaits, 1000},
          {Step::kHostDone, 1200},
          {Step::kHostWaits, 1800}},
         2000,
         ServerVerdict::kLookAgain,
         2600},
        // A release waits for its threads up to their stop bound, which ends
        // just before the give-up when a put went into the socket after the
        // release began, and then for the render lock: one bound for both.
        {"a call's second wait owes only the rest of the bound",
         then(stopBoundRanOut, {Step::kHostWaits, 1011}), 1011, ServerVerdict::kLookAgain, 1031},
        {"the second wait at the rest of the bound", then(stopBoundRanOut, {Step::kHostWaits, 1011}), 1031,
         ServerVerdict::kGiveUp, 0},
        {"the next call owes only the rest of the bound", then(stopBoundRanOut, {Step::kHostWaits, 1500}),
         1500, ServerVerdict::kLookAgain, 1520},
        {"host calls that waited the bound in all give up at once",
         {{Step::kWaitBegins, 0},
          {Step::kHostWaits, 0},
          {Step::kHostDone, 600},
          {Step::kHostWaits, 700},
          {Step::kHostDone, 1200},
          {Step::kHostWaits, 5000}},
         5000,
         ServerVerdict::kGiveUp,
         0},
        {"the server's progress forgets what host calls waited before it",
         {{Step::kWaitBegins, 0},
          {Step::kWaitBegins, 10},
          {Step::kHostWaits, 100},
          {Step::kHostDone, 700},
          {Step::kWaitBegins, 750},
          {Step::kAnswered, 800, 750},
          {Step::kHostWaits, 900}},
         900,
         ServerVerdict::kLookAgain,
         1900},
        {"an answer asked before the counted waits forgets nothing",
         {{Step::kWaitBegins, 0},
          {Step::kWaitBegins, 10},
          {Step::kHostWaits, 100},
          {Step::kHostDone, 700},
          {Step::kAnswered, 800, 10},
          {Step::kHostWaits, 900}},
         900,
         ServerVerdict::kLookAgain,
         1300},
        {"progress during a host's wait counts the wait from there",
         {{Step::kWaitBegins, 0},
          {Step::kWaitBegins, 10},
          {Step::kHostWaits, 100},
          {Step::kWaitBegins, 500},
          {Step::kAnswered, 550, 500},
          {Step::kHostDone, 700},
          {Step::kHostWaits, 900}},
         900,
         ServerVerdict::kLookAgain,
         1700},
        // Streams closed in a row on a stopped server: the next close owes
        // only what the first left of the bound, whatever the draws read
        // and wrote between.
        {"a close after an answer the server sent before it stopped",
         then(then(stoppedAt50, {Step::kAnswered, 1095, 20}), {Step::kHostWaits, 1100}), 1100,
         ServerVerdict::kLookAgain, 1110},
        {"a close after a put the socket took",
         then(then(then(stoppedAt50, {Step::kWaitBegins, 1093}), {Step::kWaitEnds, 1094}),
              {Step::kHostWaits, 1100}),
         1110, ServerVerdict::kGiveUp, 0},
        {"host waits while no draw waits do not add up",
         {{Step::kHostWaits, 0}, {Step::kHostDone, 900}, {Step::kWaitBegins, 1000}, {Step::kHostWaits, 1000}},
         1000,
         ServerVerdict::kLookAgain,
         2000},
    };
    for (const Case& c : cases) {
        ServerWaits w;
        for (const Event& e : c.events) {
            switch (e.step) {
            case Step::kWaitBegins: ddraw::detail::serverWaitBegins(w, e.atMs); break;
            case Step::kWaitEnds: ddraw::detail::serverWaitEnds(w); break;
            case Step::kAnswered:
                ddraw::detail::serverWaitEnds(w);
                ddraw::detail::serverAnswered(w, e.askedMs);
                break;
            case Step::kHostWaits: ddraw::detail::hostWaitBegins(w, e.atMs); break;
            case Step::kHostDone: ddraw::detail::hostWaitEnds(w, e.atMs); break;
            }
        }
        const ddraw::detail::ServerDecision d = decideServerWaits(w, c.nowMs, kStall);
        EXPECT_EQ(d.verdict, c.verdict) << c.name;
        if (c.verdict == ServerVerdict::kLookAgain) {
            EXPECT_EQ(d.atMs, c.atMs) << c.name;
        }
    }
}

TEST(ServerWaits, ALostServerIsTriedAgainHalfASecondAfterTheLastTry)
{
    struct Case {
        uint64_t triedAtMs;
        uint64_t nowMs;
        bool due;
    };
    const Case cases[] = {{1000, 1000, false}, {1000, 1499, false}, {1000, 1500, true}, {0, 500, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ddraw::detail::reconnectDue(c.triedAtMs, c.nowMs), c.due) << c.triedAtMs << " " << c.nowMs;
}

}  // namespace
