// The parsers of Devlink's datagram side on arbitrary bytes: media packets
// through the reordering engine (with a pacing step after each, time moving
// by the input), the DDNS answer and its length characters, a search reply's found-device record, the
// device's answer to a multicast stream open, and any search datagram as the
// search's receivers read it (plain, behind the group prefix or an IP header).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "netclient/Ddns.h"
#include "netclient/DevSearchWire.h"
#include "netclient/MulticastControl.h"
#include "netclient/Reorder.h"
#include "netclient/SearchRecord.h"

namespace {

struct NullSink : devlink::IReorderSink {
    void OnVideoFrame(const uint8_t*, size_t) override {}
    void OnAudio(const uint8_t*, size_t) override {}
    void SendResend(const uint8_t*, size_t) override {}
};

// What the search does with each reply, without its sockets.
struct SearchSink : devlink::ISearchReplies {
    void OnSearchReply(const devlink::SearchReply& reply, uint32_t source, bool alternative) override
    {
        devlink::FoundRecord found;
        devlink::BuildFoundRecord(reply.body, reply.bodyLength, source, alternative, found);
    }
    void OnConfigReply(const devlink::SearchReply& reply, uint32_t) override
    {
        const uint8_t mac[6] = {};
        devlink::ConfigReplyMatches(reply.body, reply.bodyLength, mac);
    }
    void OnStreamReply(const devlink::SearchReply& reply, uint32_t, bool) override
    {
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < reply.bodyLength && i < 268; ++i)
            sum = uint8_t(sum + reply.body[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    devlink::DdnsAnswer answer;
    devlink::ParseDdnsAnswer(text, answer);
    if (size >= 4)
        devlink::ParseDdnsLength(text.data());
    devlink::FoundRecord record;
    devlink::BuildFoundRecord(data, size, 0x0100007F, true, record);
    devlink::ConfigReplyMatches(data, size, data);
    devlink::StreamOpenAnswer streamAnswer;
    devlink::DecodeStreamOpenAnswer(data, uint32_t(size), 0x0A000002, 0x0A000002, streamAnswer);
    SearchSink searchSink;
    for (size_t skip : {size_t(0), size_t(20)})
        devlink::DispatchSearchDatagram(data, size, skip, 0x0100007F, skip != 0, searchSink);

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
        // The receive thread sleeps until the engine's next deadline: one
        // still due right after a step would spin it.
        if (reorder.PaceWaitMs(now) == 0)
            __builtin_trap();
        at += length;
    }
    return 0;
}
