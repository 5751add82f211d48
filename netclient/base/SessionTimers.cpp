/*
 * Decides when two sweeps run by comparing wrapping ticks through signed differences. Arm must
 * bring the plan up to date before WaitMs reads it for the sleep. Apart from arming, nothing here
 * moves the sweep times, so the caller stamps them when it sweeps.
 */
#include "netclient/base/SessionTimers.h"

namespace sessiontimers {

namespace {

int64_t Remaining(uint32_t now, uint32_t last, uint32_t periodMs)
{
    if (Due(now, last, periodMs))
        return 0;
    // Not due means the difference is below periodMs, so this stays above 0, across a wrap too:
    // last 0xFFFFFFF0, now 5, period 100 give 100 - 21 = 79.
    return int64_t(periodMs) - int64_t(int32_t(now - last));
}

}  // namespace

void Arm(Plan& plan, const Holding& holding, uint32_t now)
{
    if (holding.sessions && !plan.keepAliveArmed)
        plan.lastKeepAliveSweepMs = now;
    plan.keepAliveArmed = holding.sessions;
    if (holding.queuedSends && !plan.resendArmed)
        plan.lastResendSweepMs = holding.queuedSinceMs;
    plan.resendArmed = holding.queuedSends;
}

bool Due(uint32_t now, uint32_t last, uint32_t periodMs)
{
    const int32_t since = int32_t(now - last);
    return since < 0 || uint32_t(since) >= periodMs;
}

SweepStep SweepSession(uint32_t now, uint32_t lastHeardMs, uint32_t lastKeepAliveMs, bool active)
{
    if (int32_t(now - lastHeardMs) > int32_t(kSilenceLimitMs))
        return SweepStep::end;
    if (active && int32_t(now - lastKeepAliveMs) >= int32_t(kKeepAliveEveryMs))
        return SweepStep::keepAlive;
    return SweepStep::keep;
}

int WaitMs(const Plan& plan, uint32_t now, uint32_t resendIntervalMs)
{
    int64_t wait = -1;
    if (plan.keepAliveArmed)
        wait = Remaining(now, plan.lastKeepAliveSweepMs, kKeepAliveSweepMs);
    if (plan.resendArmed) {
        const int64_t resend = Remaining(now, plan.lastResendSweepMs, resendIntervalMs);
        wait = wait < 0 || resend < wait ? resend : wait;
    }
    return int(wait);
}

}  // namespace sessiontimers
