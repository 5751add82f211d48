#pragma once

// Turns one announcement datagram of the older protocol (command 16, 20 or
// 23) into a device summary.

#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"
#include "protocol/Transfer.h"

class ByteBuffer;

namespace oldproto {

class AnnouncementReader {
public:
    // Receives one datagram from transfer (waiting at most receiveTimeout ms)
    // and reads it into summary: 0, -4 (no transfer), the transfer's receive
    // codes (-212, -213), or the codes of readDatagram.
    int readAnnouncement(SafePointer<ITransfer> transfer, DeviceSummaryInfo& summary);

    // Reads one received datagram: 0, the packet and command codes
    // (OldPacket.h, OldCommand.h) or -401 for a code that announces nothing.
    // On failure summary is unchanged. Fields the command carries are set;
    // the others keep their values (a command 16 sets every field).
    static int readDatagram(ByteBuffer& datagram, DeviceSummaryInfo& summary);

    int receiveTimeout = 2000;
};

}  // namespace oldproto
