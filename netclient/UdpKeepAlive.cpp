/*
 * Times a stream's keep-alives by unsigned tick differences, which stay right when the tick wraps.
 */
#include "netclient/UdpKeepAlive.h"

namespace devlink {

UdpKeepAliveStep StepKeepAlive(UdpKeepAliveState& state, uint32_t now)
{
    if (now - state.lastTick <= kUdpKeepAliveAfterMs)
        return UdpKeepAliveStep::none;
    state.lastTick = now;
    if (state.missed >= kUdpKeepAliveMisses)
        return UdpKeepAliveStep::giveUp;
    ++state.missed;
    return UdpKeepAliveStep::send;
}

uint32_t KeepAliveWaitMs(const UdpKeepAliveState& state, uint32_t now)
{
    const uint32_t elapsed = now - state.lastTick;
    if (elapsed > kUdpKeepAliveAfterMs)
        return 0;
    // The extra 1 matches the strict comparison above: elapsed 7999 still waits 1 ms, 8000 none.
    return kUdpKeepAliveAfterMs + 1 - elapsed;
}

}  // namespace devlink
