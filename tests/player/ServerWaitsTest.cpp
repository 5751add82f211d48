// When the display layer gives up on an X server that stalls: the decision
// over its waits for the server, the host's calls behind them and the time,
// driven through the same steps the layer takes (a wait begins, one ends, a
// host's call comes) at literal times.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/directdraw/ServerWatch.h"

namespace {

using ddraw::detail::decideServerWaits;
using ddraw::detail::ServerVerdict;
using ddraw::detail::ServerWaits;

constexpr uint64_t kStall = 1000;

enum class Step { kWaitBegins, kWaitEnds, kHostCall };

struct Event {
    Step step;
    uint64_t atMs;
};

TEST(ServerWaits, GivesUpOnlyWhenAHostCallWaitsBehindAServerThatDidNothingForTheBound)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        uint64_t nowMs;
        ServerVerdict verdict;
        uint64_t atMs;  // of kLookAgain
    };
    const Case cases[] = {
        {"nothing waits", {{Step::kHostCall, 100}}, 5000, ServerVerdict::kNothingToWatch, 0},
        {"a draw waits as long as the server takes without a host call",
         {{Step::kWaitBegins, 100}},
         60000,
         ServerVerdict::kNothingToWatch,
         0},
        {"a host call behind a wait looks again at the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostCall, 300}},
         300,
         ServerVerdict::kLookAgain,
         1100},
        {"one millisecond before the bound",
         {{Step::kWaitBegins, 100}, {Step::kHostCall, 300}},
         1099,
         ServerVerdict::kLookAgain,
         1100},
        {"at the bound", {{Step::kWaitBegins, 100}, {Step::kHostCall, 300}}, 1100, ServerVerdict::kGiveUp, 0},
        {"a host call after a long stall gives up at once",
         {{Step::kWaitBegins, 100}, {Step::kHostCall, 30000}},
         30000,
         ServerVerdict::kGiveUp,
         0},
        {"a wait after an idle time starts the clock at its beginning",
         {{Step::kWaitBegins, 100},
          {Step::kWaitEnds, 150},
          {Step::kHostCall, 200},
          {Step::kWaitBegins, 5000}},
         5500,
         ServerVerdict::kLookAgain,
         6000},
        {"a second wait does not restart the clock",
         {{Step::kHostCall, 0}, {Step::kWaitBegins, 1000}, {Step::kWaitBegins, 1800}},
         2000,
         ServerVerdict::kGiveUp,
         0},
        {"a wait that ends is the server's progress",
         {{Step::kHostCall, 0},
          {Step::kWaitBegins, 1000},
          {Step::kWaitBegins, 1100},
          {Step::kWaitEnds, 1900}},
         2000,
         ServerVerdict::kLookAgain,
         2900},
        {"the last wait ended: nothing to watch",
         {{Step::kHostCall, 0}, {Step::kWaitBegins, 1000}, {Step::kWaitEnds, 9000}},
         20000,
         ServerVerdict::kNothingToWatch,
         0},
    };
    for (const Case& c : cases) {
        ServerWaits w;
        for (const Event& e : c.events) {
            switch (e.step) {
            case Step::kWaitBegins: ddraw::detail::serverWaitBegins(w, e.atMs); break;
            case Step::kWaitEnds: ddraw::detail::serverWaitEnds(w, e.atMs); break;
            case Step::kHostCall: ++w.hostCalls; break;
            }
        }
        const ddraw::detail::ServerDecision d = decideServerWaits(w, c.nowMs, kStall);
        EXPECT_EQ(d.verdict, c.verdict) << c.name;
        if (c.verdict == ServerVerdict::kLookAgain) {
            EXPECT_EQ(d.atMs, c.atMs) << c.name;
        }
    }
}

}  // namespace
