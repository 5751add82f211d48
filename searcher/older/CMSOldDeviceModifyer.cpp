#include "searcher/older/CMSOldDeviceModifyer.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/InetAddr.h"
#include "base/NetSocket.h"
#include "base/NetworkCards.h"
#include "protocol/TransferFactoryMap.h"
#include "protocol/TransferUdp.h"
#include "searcher/older/OldConfigureCommand.h"
#include "searcher/older/OldPacket.h"

namespace {

const char kGroupV4[] = "234.5.6.7";
const char kGroupV6[] = "ff12::1";
const uint16_t kDevicePort = 31001;
const uint16_t kLocalPort = 31002;
const int kSendTimeoutMs = 3000;
const int kAnswerWaitMs = 5000;
// A failure answer starts a new wait, but all waits together end after this
// many: anyone on the LAN can send failure answers, and the caller (the
// dialog's thread) must not be held forever.
const int kMaxAnswerWaits = 3;
// Slices of the answer wait, so that the wait ends on the process clock.
const int kWaitSliceMs = 20;

InetAddr groupV4(uint16_t port)
{
    InetAddr group;
    group.setIP(kGroupV4);
    group.setPORT(port);
    group.setIPProtoVer(1);
    return group;
}

// The interface index of the card that holds address (IPv4 text); 0 when no
// card holds it (the system then picks).
int cardIndexOfAddress(const std::string& address)
{
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1 || wanted.s_addr == htonl(INADDR_ANY))
        return 0;
    std::vector<NetworkCard> cards;
    if (!systemNetworkCards().listCards(cards))
        return 0;
    for (const NetworkCard& card : cards) {
        for (const sockaddr_storage& stored : card.addresses) {
            if (stored.ss_family != AF_INET)
                continue;
            const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(&stored);
            if (v4->sin_addr.s_addr == wanted.s_addr)
                return static_cast<int>(if_nametoindex(card.name.c_str()));
        }
    }
    return 0;
}

// A UDP transfer of ipVersion (1: IPv4, 2: IPv6) with its socket made and
// its address reusable, owned by the caller: 0, -2 when out of memory, or
// the code of the failed socket.
int openReusableUdp(int ipVersion, ITransfer*& made)
{
    made = new (std::nothrow) UDPTransfer(ipVersion);
    if (made == nullptr)
        return -2;
    int rc = made->createSocket();
    if (rc != 0) {
        delete made;
        made = nullptr;
        return rc;
    }
    made->setReuseAddr(true);
    return 0;
}

// The IPv4 socket of one change: bound to the any-address at port 31002
// (a socket bound to the card's own address would get no group datagrams),
// joined to the group on the named card, or on the card of localAddr when no
// name is given, and sending through that card. A failed join gives
// joinFailure.
int openIPv4Socket(const InetAddr& localAddr, ITransfer*& transfer, const char* networkCardName,
                   int joinFailure)
{
    ITransfer* made = nullptr;
    int rc = openReusableUdp(1, made);
    if (rc != 0)
        return rc;
    int cardIndex = 0;
    if (networkCardName != nullptr && networkCardName[0] != '\0') {
        std::vector<std::string> ips;
        getNetworkCardIPList(networkCardName, ips);
        cardIndex = static_cast<int>(if_nametoindex(networkCardName));
        if (ips.empty() || cardIndex == 0) {
            delete made;
            return kSdkSocketAddressFailed;
        }
    } else {
        cardIndex = cardIndexOfAddress(localAddr.getIP());
    }
    NetSocket* socket = made->getSocket();
    if (!socket->bindAny(kLocalPort)) {
        std::printf("CMSOldDeviceModifyer::openTransfer bind() error iiiiiiiiiiii \n");
        delete made;
        return kSdkBindFailed;
    }
    socket->setMulticastAll(false);
    if (!socket->joinGroupOnInterface(groupV4(kLocalPort), cardIndex)) {
        std::printf("pobjTransfer->setMulticast failed\n");
        delete made;
        return joinFailure;
    }
    if (cardIndex != 0)
        socket->setMulticastInterface(cardIndex);
    transfer = made;
    return 0;
}

// Receives one datagram, waiting until deadlineMs of the process clock: 0,
// -212 or -213.
int receiveUntil(ITransfer* transfer, ByteBuffer& buffer, uint64_t deadlineMs)
{
    NetSocket* socket = transfer->getSocket();
    if (socket == nullptr)
        return -4;
    for (;;) {
        uint64_t now = clockNowMs();
        if (now >= deadlineMs)
            return kSdkReceiveTimedOut;
        int slice = static_cast<int>(std::min<uint64_t>(deadlineMs - now, kWaitSliceMs));
        SocketResult ready = socket->waitReadable(slice);
        if (ready.isFailed())
            return kSdkReceiveFailed;
        if (!ready.ok())
            continue;
        InetAddr sender;
        return transfer->recvCommand(buffer, 0, sender);
    }
}

}  // namespace

CMSOldDeviceModifyer::CMSOldDeviceModifyer()
{
    registerUDPTransferFactory();
    registerTCPTransferFactory();
}

CMSOldDeviceModifyer::~CMSOldDeviceModifyer() = default;

int CMSOldDeviceModifyer::setHostNetwork(InetAddr& localAddr, DeviceNetwork& network)
{
    ITransfer* transfer = nullptr;
    int rc = openMultiTranfser(localAddr, transfer);
    if (rc == 0)
        rc = sendHostNetworkCommand(transfer, network);
    if (rc == 0)
        rc = recvResponeCommand(transfer);
    closeMultiTransfer(transfer);
    return rc;
}

int CMSOldDeviceModifyer::setHostNetwork(InetAddr& localAddr, DeviceNetwork& network,
                                         const char* networkCardName)
{
    ITransfer* transfer = nullptr;
    int rc = openMultiTranfser(localAddr, transfer, networkCardName);
    if (rc == 0)
        rc = sendHostNetworkCommand(transfer, network);
    if (rc == 0)
        rc = recvResponeCommand(transfer);
    closeMultiTransfer(transfer);
    return rc;
}

int CMSOldDeviceModifyer::openMultiTranfser(const InetAddr& localAddr, ITransfer*& transfer)
{
    switch (localAddr.getIPProtoVer()) {
    case 1: return openIPv4Tranfser(localAddr, transfer);
    case 2: return openIPv6Tranfser(localAddr, transfer);
    default: return -1;
    }
}

int CMSOldDeviceModifyer::openMultiTranfser(const InetAddr& localAddr, ITransfer*& transfer,
                                            const char* networkCardName)
{
    switch (localAddr.getIPProtoVer()) {
    case 1: return openIPv4Tranfser(localAddr, transfer, networkCardName);
    case 2: break;
    default: return -1;
    }
    int rc = openIPv6Tranfser(localAddr, transfer);
    if (rc != 0 || networkCardName == nullptr || networkCardName[0] == '\0')
        return rc;
    // The named card joins the group and sends: on a host with several
    // cards the system's own choice may be another one.
    int cardIndex = static_cast<int>(if_nametoindex(networkCardName));
    if (cardIndex == 0) {
        closeTransfer(transfer);
        return kSdkSocketAddressFailed;
    }
    NetSocket* socket = transfer->getSocket();
    InetAddr group;
    group.setIP(kGroupV6);
    group.setPORT(kLocalPort);
    group.setIPProtoVer(2);
    socket->setMulticastAll(false);
    // The join of the open step may have picked this card already; a second
    // join of the same card is refused and changes nothing.
    socket->joinGroupOnInterface(group, cardIndex);
    if (!socket->setMulticastInterface(cardIndex)) {
        closeTransfer(transfer);
        return -6;
    }
    return 0;
}

int CMSOldDeviceModifyer::openIPv4Tranfser(const InetAddr& localAddr, ITransfer*& transfer)
{
    return openIPv4Socket(localAddr, transfer, nullptr, -203);
}

int CMSOldDeviceModifyer::openIPv4Tranfser(const InetAddr& localAddr, ITransfer*& transfer,
                                           const char* networkCardName)
{
    return openIPv4Socket(localAddr, transfer, networkCardName, -6);
}

int CMSOldDeviceModifyer::openIPv6Tranfser(const InetAddr& localAddr, ITransfer*& transfer)
{
    ITransfer* made = nullptr;
    int rc = openReusableUdp(2, made);
    if (rc != 0)
        return rc;
    unsigned int handle = static_cast<unsigned int>(made->getSocket()->getHandle());
    char group[] = "ff12::1";
    if (!initIPv6Socket(group, kLocalPort, localAddr, handle)) {
        delete made;
        return kSdkBindFailed;
    }
    transfer = made;
    return 0;
}

bool CMSOldDeviceModifyer::initIPv6Socket(char* group, unsigned short port, const InetAddr& localAddr,
                                          unsigned int& socket)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    std::string portText = std::to_string(port);
    // The any-address at the port, as for IPv4: a socket bound to the card's
    // own address would get no group datagrams.
    (void)localAddr;
    addrinfo* bound = nullptr;
    if (getaddrinfo(nullptr, portText.c_str(), &hints, &bound) != 0 || bound == nullptr)
        return false;
    int fd = static_cast<int>(socket);
    int bindResult = ::bind(fd, bound->ai_addr, bound->ai_addrlen);
    freeaddrinfo(bound);
    if (bindResult != 0)
        return false;
    addrinfo* resolved = nullptr;
    if (getaddrinfo(group, portText.c_str(), &hints, &resolved) != 0 || resolved == nullptr)
        return false;
    ipv6_mreq join{};
    const sockaddr_in6* groupAddr = reinterpret_cast<const sockaddr_in6*>(resolved->ai_addr);
    join.ipv6mr_multiaddr = groupAddr->sin6_addr;
    join.ipv6mr_interface = groupAddr->sin6_scope_id;
    freeaddrinfo(resolved);
    return setsockopt(fd, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join, sizeof join) == 0;
}

int CMSOldDeviceModifyer::sendHostNetworkCommand(ITransfer* transfer, DeviceNetwork& network)
{
    InetAddr destination;
    if (transfer->getIPVersion() == 2) {
        destination.setIP(kGroupV6);
        destination.setIPProtoVer(2);
    } else {
        destination.setIP(kGroupV4);
        destination.setIPProtoVer(1);
    }
    destination.setPORT(kDevicePort);

    oldproto::ConfigureHostNetworkCommand command;
    command.network = network;
    command.operatorType = 1;
    command.configType = oldproto::ConfigureHostNetworkCommand::kHostNetworkType;
    command.binaryForm = true;
    std::strncpy(command.record.DeviceId, network.getDeviceId(), sizeof command.record.DeviceId - 1);
    command.record.IPProtoVer = network.getIPProtoVer();

    ByteBuffer buffer;
    int rc = command.encode(buffer);
    if (rc != 0)
        return rc;
    oldproto::Packet packet;
    if (!packet.setPayload(buffer))
        return -2;
    rc = packet.encode(buffer);
    if (rc != 0)
        return rc;
    return transfer->sendCommand(buffer, destination, kSendTimeoutMs);
}

int CMSOldDeviceModifyer::recvResponeCommand(ITransfer* transfer)
{
    const uint64_t start = clockNowMs();
    const uint64_t limit = start + uint64_t(kAnswerWaitMs) * kMaxAnswerWaits;
    uint64_t deadline = start + kAnswerWaitMs;
    for (;;) {
        ByteBuffer buffer;
        int rc = receiveUntil(transfer, buffer, deadline);
        if (rc != 0)
            return rc;
        oldproto::Packet packet;
        oldproto::ResponseCommand response;
        if (packet.decode(buffer) != 0 || response.decode(buffer) != 0)
            continue;  // not an answer of the older protocol: skipped
        if (response.response.getRequestId() != oldproto::kConfigureCode)
            return kSdkUnexpectedAnswer;
        int result = response.response.getSucceedFlag();
        if (result == 0 || (result == -1 && response.response.getErrorNo() == -210))
            return 0;
        // A failure answer: wait again for a better one, within the limit.
        deadline = std::min<uint64_t>(clockNowMs() + kAnswerWaitMs, limit);
    }
}

void CMSOldDeviceModifyer::dropMulticast(ITransfer* transfer)
{
    NetSocket* socket = transfer->getSocket();
    if (socket == nullptr)
        return;
    int fd = socket->getHandle();
    if (transfer->getIPVersion() != 2) {
        ip_mreq leave{};
        inet_pton(AF_INET, kGroupV4, &leave.imr_multiaddr);
        leave.imr_interface.s_addr = htonl(INADDR_ANY);
        setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &leave, sizeof leave);
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* resolved = nullptr;
    if (getaddrinfo(kGroupV6, "31002", &hints, &resolved) != 0 || resolved == nullptr)
        return;
    ipv6_mreq leave{};
    const sockaddr_in6* groupAddr = reinterpret_cast<const sockaddr_in6*>(resolved->ai_addr);
    leave.ipv6mr_multiaddr = groupAddr->sin6_addr;
    leave.ipv6mr_interface = groupAddr->sin6_scope_id;
    freeaddrinfo(resolved);
    setsockopt(fd, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, &leave, sizeof leave);
}

void CMSOldDeviceModifyer::closeTransfer(ITransfer*& transfer)
{
    if (transfer == nullptr)
        return;
    transfer->closeSocket();
    delete transfer;
    transfer = nullptr;
}

void CMSOldDeviceModifyer::closeMultiTransfer(ITransfer*& transfer)
{
    if (transfer == nullptr)
        return;
    dropMulticast(transfer);
    closeTransfer(transfer);
}
