// The parsers of Devlink's datagram side on arbitrary bytes: media packets
// through the reordering engine (with a pacing step after each, time moving
// by the input), the DDNS answer, a search reply's found-device record, and
// the device's answer to a multicast stream open.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "netclient/Ddns.h"
#include "netclient/MulticastControl.h"
#include "netclient/Reorder.h"
#include "netclient/SearchRecord.h"

namespace {

struct NullSink : devlink::IReorderSink {
    void OnVideoFrame(const uint8_t*, size_t) override {}
    void OnAudio(const uint8_t*, size_t) override {}
    void SendResend(const uint8_t*, size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    devlink::DdnsAnswer answer;
    devlink::ParseDdnsAnswer(text, answer);
    devlink::FoundRecord record;
    devlink::BuildFoundRecord(data, size, 0x0100007F, true, record);
    devlink::ConfigReplyMatches(data, size, data);
    devlink::StreamOpenAnswer streamAnswer;
    devlink::DecodeStreamOpenAnswer(data, uint32_t(size), 0x0A000002, 0x0A000002, streamAnswer);

    // Datagrams: a two-byte length, a one-byte time step, then the bytes.
    NullSink sink;
    std::atomic<uint32_t> counter{0};
    devlink::CReorder reorder(sink, &counter);
    uint32_t now = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        now += data[at + 2] * 8u;
        at += 3;
        if (length > size - at)
            length = size - at;
        reorder.OnPacket(data + at, length, now);
        reorder.Pace(now);
        at += length;
    }
    return 0;
}
