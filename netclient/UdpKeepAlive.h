#pragma once

#include <cstdint>

// When a datagram live stream keeps its device sending: a keep-alive goes
// out once more than 7999 ms have passed since the last one, and the stream
// is given up when 16 keep-alives in a row went unanswered (about 136 s
// without any datagram from the device). Pure: `now` is the library's
// millisecond tick, which wraps at 32 bits.

namespace devlink {

constexpr uint32_t kUdpKeepAliveAfterMs = 7999;  // a keep-alive when more than this has passed
constexpr uint32_t kUdpKeepAliveMisses = 16;     // unanswered keep-alives before the stream ends

struct UdpKeepAliveState {
    uint32_t lastTick = 0;  // when the last keep-alive went out (or the stream opened)
    uint32_t missed = 0;    // keep-alives sent since the device's last datagram
};

enum class UdpKeepAliveStep {
    none,    // not due yet
    send,    // send one now
    giveUp,  // 16 went unanswered: end the stream
};

// The step due at `now`; a step other than none also moves `state` on (the
// tick to now, one more miss for a send).
UdpKeepAliveStep StepKeepAlive(UdpKeepAliveState& state, uint32_t now);

// A datagram from the device's address answers every keep-alive sent so
// far, also one the stream then drops as unusable.
inline void KeepAliveAnswered(UdpKeepAliveState& state)
{
    state.missed = 0;
}

// Milliseconds from `now` until the next step is due (0: due now).
uint32_t KeepAliveWaitMs(const UdpKeepAliveState& state, uint32_t now);

}  // namespace devlink
