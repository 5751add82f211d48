#include "netclient/SearchReceiver.h"

#include <arpa/inet.h>

namespace devlink {

bool SearchReceiver::PumpSearch()
{
    const bool raw = raw_.load() != 0;
    bool carryOn = true;
    // Bounded by what the pass received; every buffer goes back to the pool.
    while (CUdpRecvBuffer* buffer = PopReceived()) {
        if (carryOn && search_ != nullptr) {
            try {
                DispatchSearchDatagram(buffer->data, buffer->length, raw ? kIpHeaderSize : 0,
                                       htonl(buffer->source.address()), raw, *search_);
            } catch (...) {
                carryOn = false;
            }
        }
        ReleaseBuffer(buffer);
    }
    return carryOn;
}

}  // namespace devlink
