// Feeds arbitrary bytes, as one received datagram of the older discovery
// protocol, to every reader of it: the announcement reader, the response
// reader of the older network modifier and the host network configure
// command. A failed announcement read must leave the summary as it was; a
// command that decodes must encode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ByteBuffer.h"
#include "model/device/DeviceIdentity.h"
#include "searcher/older/AnnouncementReader.h"
#include "searcher/older/OldCommand.h"
#include "searcher/older/OldConfigureCommand.h"
#include "searcher/older/OldPacket.h"

namespace {

bool datagramOf(const uint8_t* data, size_t size, ByteBuffer& datagram)
{
    if (!datagram.reserve(static_cast<int>(size) + 1))
        return false;
    return size == 0 || datagram.assign(data, static_cast<unsigned>(size));
}

void readAnnouncement(const uint8_t* data, size_t size)
{
    ByteBuffer datagram;
    if (!datagramOf(data, size, datagram))
        return;
    DeviceSummaryInfo summary;
    summary.setDeviceId("unchanged");
    const DeviceSummaryInfo before = summary;
    if (oldproto::AnnouncementReader::readDatagram(datagram, summary) != 0 && !(summary == before))
        std::abort();
}

// Packet, then the command of type C; a command that decodes encodes again.
template <class C>
void readCommand(const uint8_t* data, size_t size)
{
    ByteBuffer datagram;
    if (!datagramOf(data, size, datagram))
        return;
    oldproto::Packet packet;
    if (packet.decode(datagram) != 0)
        return;
    C command;
    if (command.decode(datagram) != 0)
        return;
    ByteBuffer again;
    command.encode(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(oldproto::kMaxPacketLength))
        return 0;
    readAnnouncement(data, size);
    readCommand<oldproto::ResponseCommand>(data, size);
    readCommand<oldproto::ConfigureHostNetworkCommand>(data, size);
    return 0;
}
