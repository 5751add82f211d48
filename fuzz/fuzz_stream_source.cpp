// The stream source rule on arbitrary datagrams: each is a port (one of
// four, the first given as the stream's when the input's first byte is
// odd), a time step and a length, then its bytes. The gate reads heads of
// any length, copies what it keeps within its slots, hands on what it was
// offered and keeps no more than its bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "netclient/StreamSource.h"

namespace {

struct CheckingSink : devlink::ISourceSink {
    bool OnSourceDatagram(const unsigned char* data, uint32_t length) override
    {
        volatile unsigned char sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = static_cast<unsigned char>(sum + data[i]);
        return ++handed % 997 != 0;  // now and then the stream stops in a replay
    }
    uint64_t handed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    devlink::SourceGate gate;
    if (data[0] % 2 != 0)
        gate.Expect(5000, 0);
    CheckingSink sink;
    uint32_t now = 0;
    size_t at = 1;
    while (at + 4 <= size) {
        const uint16_t port = uint16_t(5000 + data[at] % 4);
        now += uint32_t(data[at + 1]) * 16u;
        size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        at += 4;
        if (length > size - at)
            length = size - at;
        gate.Offer(port, data + at, uint32_t(length), now, sink);
        if (gate.Source().Kept() > devlink::StreamSource::kKeptMax)
            std::abort();
        at += length;
    }
    return 0;
}
