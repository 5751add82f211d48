/*
 * Multicasts one command carrying a device's id, its network settings and a user, then waits for
 * the answer to that command. setHostNetwork drives the whole exchange: it picks the outgoing
 * card, opens a UDP socket for the local address's IP version, sends, receives and closes. The
 * socket lives only for that call. A fresh sequence number goes out with the command and is
 * checked on receipt, which ties the answer to its request.
 */
#include "searcher/DeviceMulticastModifier.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "base/NetSocket.h"
#include "base/NetworkCards.h"
#include "protocol/CommandSequence.h"
#include "protocol/TransferFactoryMap.h"
#include "searcher/SDKSearchCommands.h"
#include "searcher/SearchTransfers.h"

namespace {

constexpr const char* kGroupV4 = "234.5.6.7";
// Link-local scope: the packet stays on one link, so the chosen card decides which devices can
// hear it.
constexpr const char* kGroupV6 = "ff12::1";
// Longest real-time wait between two looks at the clock.
constexpr int kWaitSliceMs = 20;

// True when the card holds the address text.
bool cardHolds(const NetworkCard& card, const std::string& address)
{
    // The match is by text, so the address must be spelled as inet_ntop writes it: fe80::1
    // matches, FE80::1 or fe80:0::1 does not.
    for (const sockaddr_storage& a : card.addresses) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
        else if (a.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
        if (address == text)
            return true;
    }
    return false;
}

// The index of the card the command leaves by: the named card, else the
// card that holds the local address, else 0 (the system's choice).
int cardIndexFor(const std::string& cardName, const std::string& localIp)
{
    if (!cardName.empty()) {
        const unsigned index = if_nametoindex(cardName.c_str());
        // Real indexes start at 1; 0 means the system knows no such card, and the search by
        // address takes over.
        if (index != 0)
            return int(index);
    }
    std::vector<NetworkCard> cards;
    if (!systemNetworkCards().listCards(cards))
        return 0;
    for (const NetworkCard& card : cards)
        if (cardHolds(card, localIp))
            return int(if_nametoindex(card.name.c_str()));
    return 0;
}

InetAddr groupAddress(int ipVersion)
{
    InetAddr group;
    // Version 2 selects IPv6 and any other value IPv4. Sending, joining and leaving all take the
    // group from here, so they cannot drift apart.
    group.setIP(ipVersion == 2 ? kGroupV6 : kGroupV4);
    group.setPORT(DeviceMulticastModifier::kDevicePort);
    group.setIPProtoVer(ipVersion == 2 ? 2 : 1);
    return group;
}

}  // namespace

DeviceMulticastModifier::DeviceMulticastModifier() : requestId(0)
{
    registerUDPTransferFactory();
    registerTCPTransferFactory();
}

int DeviceMulticastModifier::setHostNetwork(const InetAddr& local, const HostNetwork& network,
                                            const User& user, const DeviceId& deviceId,
                                            const std::string& cardName)
{
    // 1 is IPv4 and 2 is IPv6; anything else is refused before a socket is opened.
    const int ipVersion = local.getIPProtoVer();
    if (ipVersion != 1 && ipVersion != 2)
        return kSdkProtocolNotSupported;
    const int cardIndex = cardIndexFor(cardName, local.getIP());
    SafePointer<ITransfer> transfer;
    const int opened = ipVersion == 1 ? openIPv4Transfer(local, cardIndex, transfer)
                                      : openIPv6Transfer(local, cardIndex, transfer);
    // Nothing to close here: the open methods fill the pointer only on success.
    if (opened != 0)
        return opened;
    const uint16_t sequence = nextSequence();
    const int sent = sendHostNetworkCommand(*transfer, deviceId, network, user, sequence);
    if (sent != 0) {
        // From here on each way out passes through closeTransfer, so the group is left and the
        // local port is released for the next call.
        closeTransfer(*transfer, cardIndex);
        return sent;
    }
    const int answered = recvResponseCommand(*transfer, sequence);
    closeTransfer(*transfer, cardIndex);
    return answered;
}

int DeviceMulticastModifier::openIPv4Transfer(const InetAddr& local, int cardIndex,
                                              SafePointer<ITransfer>& out)
{
    SafePointer<ITransfer> transfer;
    const int made = openReusableUdpTransfer(1, transfer);
    if (made != 0)
        return made;
    // Without this bind the command still goes out, from a port the system
    // picks, and the device answers there; so its failure is not fatal.
    transfer->getSocket()->bind(local.getIP().c_str(), kLocalPort);
    // Index 0 means no card was found; the option is then left alone and the system's routing
    // picks the way out.
    if (cardIndex != 0)
        transfer->getSocket()->setMulticastInterface(cardIndex);
    out = transfer;
    return 0;
}

int DeviceMulticastModifier::openIPv6Transfer(const InetAddr& local, int cardIndex,
                                              SafePointer<ITransfer>& out)
{
    SafePointer<ITransfer> transfer;
    const int made = openReusableUdpTransfer(2, transfer);
    if (made != 0)
        return made;
    NetSocket* socket = transfer->getSocket();
    // Unlike on IPv4, a failed bind ends the call.
    if (!socket->bind(local.getIP().c_str(), kLocalPort))
        return kSdkBindFailed;
    // closeTransfer leaves with the same group and index, so a change to either must be made in
    // both places.
    socket->joinGroupOnInterface(groupAddress(2), cardIndex);
    if (cardIndex != 0)
        socket->setMulticastInterface(cardIndex);
    out = transfer;
    return 0;
}

int DeviceMulticastModifier::sendHostNetworkCommand(ITransfer& transfer, const DeviceId& deviceId,
                                                    const HostNetwork& network, const User& user,
                                                    uint16_t sequence)
{
    ByteBuffer command;
    // The answer is checked against this same sequence and requestId, so both must go out
    // unchanged.
    const int created =
        createHostNetworkCommand(sequence, uint32_t(requestId), network, user, deviceId, command);
    if (created != 0)
        return created;
    return transfer.sendCommand(command, groupAddress(transfer.getIPVersion()), kSendTimeoutMs);
}

int DeviceMulticastModifier::recvResponseCommand(ITransfer& transfer, uint16_t sequence)
{
    // Each skipped datagram starts a new full wait, so with steady foreign traffic the call can
    // last about kMaxForeignAnswers times kReceiveTimeoutMs.
    for (int foreign = 0;;) {
        ByteBuffer datagram;
        const int received = receiveOnClock(transfer, datagram);
        if (received != 0)
            return received;
        bool matched = false;
        const int result = checkHostNetworkAnswer(datagram, sequence, uint32_t(requestId), matched);
        // A matched answer ends the wait even when its result is an error; the result of an
        // unmatched one is dropped.
        if (matched)
            return result;
        // Anything else on the port (another protocol, a late answer to an
        // earlier call) is skipped, up to a limit.
        if (++foreign >= kMaxForeignAnswers)
            return kSdkUnexpectedAnswer;
    }
}

// One datagram within kReceiveTimeoutMs of the process clock: 0, -212 or
// -213 (also -4 without socket).
int DeviceMulticastModifier::receiveOnClock(ITransfer& transfer, ByteBuffer& datagram)
{
    NetSocket* socket = transfer.getSocket();
    if (socket == nullptr)
        return -4;
    const uint64_t deadline = clockNowMs() + kReceiveTimeoutMs;
    for (;;) {
        const SocketResult ready = socket->waitReadable(kWaitSliceMs);
        if (ready.ok())
            break;
        if (!ready.isTimedOut())
            return kSdkReceiveFailed;
        // Checked only after an empty slice, so at least one slice is waited and the deadline can
        // be overrun by about 20 ms.
        if (clockNowMs() >= deadline)
            return kSdkReceiveTimedOut;
    }
    InetAddr sender;
    // Data is already waiting, so no further wait is asked for.
    return transfer.recvCommand(datagram, 0, sender);
}

void DeviceMulticastModifier::closeTransfer(ITransfer& transfer, int cardIndex)
{
    NetSocket* socket = transfer.getSocket();
    // Only the IPv6 socket joined a group. Leaving needs the open socket, so it comes before the
    // close.
    if (socket != nullptr && transfer.getIPVersion() == 2)
        socket->leaveGroupOnInterface(groupAddress(2), cardIndex);
    transfer.closeSocket();
}
