// Drives the session protocol's receiver with datagrams chosen by the input:
// each is unpacked by the head parser (length and magic checked, then packed
// again and compared byte for byte) and handed to a session, which must keep
// its lists bounded, acknowledge only what it holds, and free every record.
// The input is a list of datagrams, each preceded by its 16-bit length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "netclient/base/UdpSession.h"

namespace {

class Discard : public IDatagramOut {
public:
    int SendDatagram(const CNetEndpoint&, const unsigned char* bytes, uint32_t length) override
    {
        udpsession::Head head;
        // Everything the session sends is a well-formed head of its own.
        if (udpsession::UnpackHead(bytes, length, head) < 0)
            std::abort();
        return 0;
    }
};

constexpr uint32_t kHeld = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUdpPacketFactory factory;
    Discard out;
    CUdpSession session(CNetEndpoint(0x7F000001, 7), &factory, 0, 1, 0, kHeld);
    size_t at = 0;
    uint32_t now = 0;
    while (at + 2 <= size) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        CUdpPacket* record = factory.AllocEmpty();
        if (record == nullptr)
            return 0;
        std::memcpy(record->bytes, data + at, n);
        const int payload = udpsession::UnpackHead(record->bytes, n, record->head);
        at += n;
        if (payload < 0) {
            // A datagram with a whole head and the magic must be taken.
            if (n >= udpsession::kHeadBytes && record->bytes[0] == 0x44 && record->bytes[1] == 0x48)
                std::abort();
            factory.Free(record);
            continue;
        }
        if (size_t(payload) + udpsession::kHeadBytes != n)
            std::abort();
        unsigned char packed[udpsession::kHeadBytes];
        udpsession::PackHead(record->head, packed);
        if (std::memcmp(packed, record->bytes, udpsession::kHeadBytes) != 0)
            std::abort();
        record->payloadLength = uint32_t(payload);
        bool freeRecord = true;
        session.Receive(out, record, freeRecord, now += 10);
        if (freeRecord)
            factory.Free(record);
        if (session.HeldFragments() > kHeld)
            std::abort();
        // The application takes completed messages now and then.
        if ((now / 10) % 3 == 0) {
            while (CUdpPacket* done = session.PopCompleted())
                factory.Free(done);
        }
    }
    return 0;
}
