#pragma once

#include <cstdint>
#include <string>

#include "base/InetAddr.h"
#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"
#include "model/network/HostNetwork.h"
#include "protocol/Transfer.h"

// Changes the network settings of one device of the device command protocol
// without a session: multicasts the configuration command 32506 (new host
// network, scrambled user name and password, device ID) to 234.5.6.7 (or
// ff12::1) port 31001 from port 31002 of one local card, and waits for the
// device's answer 32505.
//
// The socket is bound to the card's own address at 31002. The discovery
// service's receive sockets share that port but are bound to the
// any-address, so a unicast answer to the card's address reaches this more
// specific socket even while a discovery search runs.
class DeviceMulticastModifier {
public:
    static constexpr uint16_t kLocalPort = 31002;
    static constexpr uint16_t kDevicePort = 31001;
    static constexpr int kSendTimeoutMs = 3000;
    static constexpr int kReceiveTimeoutMs = 3000;
    // Datagrams that are not the answer, the last of which fails the call.
    static constexpr int kMaxForeignAnswers = 4;

    DeviceMulticastModifier();

    // Sends the new settings from the card with the local address (IP text
    // and IP version 1 or 2; its port is not used; cardName picks the card
    // the command leaves by, else the card holding the address) and waits for
    // the answer. Only the user's name and password are read, and they travel
    // scrambled only. Returns 0 when the device answered and its Result code
    // is 0; the device's own negative code when it refused; -217 an IP
    // version other than 1 or 2, or no UDP transfer factory; -2 or -202 no
    // socket; -203 the IPv6 address could not be bound; -663 credentials
    // could not be scrambled; -234 the command could not be built; -210 or
    // -211 send failure; -212 receive failure; -213 no answer within 3000 ms;
    // -404 an answer without Result; -501 four datagrams that were not the
    // answer, or a positive Result code. Runs on the caller's thread; the
    // socket is closed before it returns.
    int setHostNetwork(const InetAddr& local, const HostNetwork& network, const User& user,
                       const DeviceId& deviceId, const std::string& cardName);

    int getRequestId() const { return requestId; }

private:
    int openIPv4Transfer(const InetAddr& local, int cardIndex, SafePointer<ITransfer>& out);
    int openIPv6Transfer(const InetAddr& local, int cardIndex, SafePointer<ITransfer>& out);
    int sendHostNetworkCommand(ITransfer& transfer, const DeviceId& deviceId, const HostNetwork& network,
                               const User& user, uint16_t sequence);
    int recvResponseCommand(ITransfer& transfer, uint16_t sequence);
    int receiveOnClock(ITransfer& transfer, ByteBuffer& datagram);
    void closeTransfer(ITransfer& transfer, int cardIndex);

    int requestId;
};
