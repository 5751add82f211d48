/*
 * Reads one announcement in steps that share a single buffer: the packet layer is decoded first,
 * then the command head, and the code found there picks the reader for the whole command. Each
 * reader decodes into a command object of its own and writes to the summary only after that
 * succeeded. An error code from any step is passed to the caller as it is.
 */
#include "searcher/older/AnnouncementReader.h"

#include "base/ByteBuffer.h"
#include "base/ErrorCodes.h"
#include "searcher/older/OldCommand.h"
#include "searcher/older/OldPacket.h"

namespace oldproto {

namespace {

int readBroadcast(ByteBuffer& payload, DeviceSummaryInfo& summary)
{
    BroadcastCommand command;
    int rc = command.decode(payload);
    if (rc != 0)
        return rc;
    // Replaces the summary as a whole, while the two readers below set single fields.
    summary = command.summary;
    return 0;
}

int readBaseInfo(ByteBuffer& payload, DeviceSummaryInfo& summary)
{
    DeviceBaseInfoCommand command;
    int rc = command.decode(payload);
    if (rc != 0)
        return rc;
    const DeviceBaseInfo& info = command.baseInfo;
    summary.setDeviceId(info.getDeviceID());
    summary.setDeviceType(info.getDeviceType());
    summary.setDeviceIP(info.getDeviceIP());
    summary.setDevicePort(info.getDevicePort());
    summary.setProductModel(info.getProductModel());
    // Both version texts sit in a nested version object here; the multicast command carries them
    // directly.
    summary.setHardWareInfo(info.getVersion().getHardwareVer());
    summary.setSoftWareInfo(info.getVersion().getSoftwareVer());
    summary.setManufacturerId(info.getManufacturerId());
    return 0;
}

int readMulticast(ByteBuffer& payload, DeviceSummaryInfo& summary)
{
    MulticastCommand command;
    int rc = command.decode(payload);
    if (rc != 0)
        return rc;
    summary.setDeviceId(command.DeviceID);
    summary.setDeviceType(command.DeviceType);
    summary.setDeviceIP(command.DeviceIP);
    summary.setDevicePort(command.ControlPort);
    summary.setProductModel(command.ProductModel);
    summary.setHardWareInfo(command.HardwareVer);
    summary.setSoftWareInfo(command.SoftwareVer);
    return 0;
}

}  // namespace

int AnnouncementReader::readAnnouncement(SafePointer<ITransfer> transfer, DeviceSummaryInfo& summary)
{
    if (transfer.isNull())
        return -4;
    ByteBuffer datagram;
    InetAddr sender;
    // The sender's address goes no further: the device's IP in the summary comes from the payload.
    int rc = transfer->recvCommand(datagram, receiveTimeout, sender);
    if (rc != 0)
        return rc;
    return readDatagram(datagram, summary);
}

int AnnouncementReader::readDatagram(ByteBuffer& datagram, DeviceSummaryInfo& summary)
{
    Packet packet;
    int rc = packet.decode(datagram);
    if (rc != 0)
        return rc;
    // Serves only to learn the code; its other contents are not used, and the chosen reader starts
    // with a fresh command.
    BroadcastCommand probe;
    rc = probe.decodeHead(datagram);
    if (rc != 0)
        return rc;
    switch (probe.getCode()) {
    case kBroadcastCode: return readBroadcast(datagram, summary);
    case kDeviceBaseInfoCode: return readBaseInfo(datagram, summary);
    case kMulticastCode: return readMulticast(datagram, summary);
    default: return kSdkUnknownCommand;
    }
}

}  // namespace oldproto
