#pragma once

#include <atomic>
#include <cstdint>

#include "netclient/DevSearchWire.h"
#include "netclient/base/UdpConnection.h"

namespace devlink {

// A datagram receiver of the device search built on a UDP connection: after
// every receive pass it hands each search, configuration and open-stream
// reply to the search object it serves, through the one reply parser. With
// the raw flag set, every datagram starts with a 20-byte IP header, which is
// passed over, and a search reply may carry its alternative address set.
// Broken datagrams (shorter than a head, another magic, a body beyond the
// end) are dropped. A handler that throws ends the receive thread.
class SearchReceiver : public CUdpConnection {
public:
    static constexpr size_t kIpHeaderSize = 20;

    SearchReceiver() = default;
    ~SearchReceiver() override { Close(); }

    // The search object (not owned; it outlives the receiver's thread).
    // Set before Open.
    void SetSearch(ISearchReplies* search) { search_ = search; }
    void SetRawFlag(uint32_t raw) { raw_.store(raw); }

    void OnThreadStart(uint32_t) override {}
    void OnThreadEnd(uint32_t, int) override {}
    bool OnIdle() override { return PumpSearch(); }

private:
    bool PumpSearch();

    ISearchReplies* search_ = nullptr;
    std::atomic<uint32_t> raw_{0};
};

}  // namespace devlink
