#pragma once

// A veth card that was just set up passes datagrams only once the kernel has
// attached its transmit queue, which it does a moment after the link came up
// (longer on a loaded machine); until then the card shows the "noop" queue
// and drops what is sent. A unicast datagram survives that (address
// resolution sends again), a multicast one is lost, and nothing sends it
// again: so the namespace fixtures wait for their cards before a test sends.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

// True once `card` in the network namespace `ns` is up with its queue
// attached, waiting at most realTimeoutMs.
inline bool waitForVethQueue(const std::string& ns, const std::string& card, int realTimeoutMs = 5000)
{
    const std::string probe = "ip -n " + ns + " -o link show dev " + card +
                              " 2>/dev/null | grep 'state UP' | grep -vq 'qdisc noop'";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    for (;;) {
        if (std::system(probe.c_str()) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testsupport
