#include "base/TimeFunctions.h"

#include <climits>

#include "base/Clock.h"

TimeValue getTickTime()
{
    // Whole milliseconds are split exactly; going through a floating-point
    // second would turn 1.001 s into 1 s 999 us.
    const uint64_t ms = clockNowMs();
    const uint64_t seconds = ms / 1000u;
    const int wholeSeconds = seconds > uint64_t(INT_MAX) ? INT_MAX : int(seconds);
    return TimeValue(wholeSeconds, int(ms % 1000u) * 1000);
}

void sleepFor(const TimeValue& span)
{
    clockSleepMs(uint64_t(span.seconds()) * 1000u + uint64_t(unsigned(span.microseconds()) / 1000u));
}
