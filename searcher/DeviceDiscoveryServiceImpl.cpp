#include "searcher/DeviceDiscoveryServiceImpl.h"

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "base/Logger.h"
#include "base/NetSocket.h"
#include "base/NetworkCards.h"
#include "protocol/TransferFactoryMap.h"
#include "searcher/SDKSearchCommands.h"
#include "searcher/SearchTransfers.h"

namespace {

constexpr const char* kGroup = "234.5.6.7";
constexpr uint16_t kSendPort = 31001;
constexpr int kReceiveBufferBytes = 0x100000;
// Every device answers a search request at once, faster than this thread
// reads: a round's answers wait in the card's receive queue. One the queue
// has no room for is lost to this round and waits for the next request, ten
// seconds later, where it is lost again when the devices answer in the same
// order. The kernel charges an answer about 1.3 KiB (veth, loopback) to
// 2.3 KiB (a network card's receive buffer) against twice the size asked
// for, so this holds the answers of at least 3600 devices, and of 4096 (the
// repeat filter's count) on veth, loopback and most cards.
constexpr int kRoundQueueBytes = 4 << 20;
constexpr int kSendTimeoutMs = 3000;
constexpr int kReceiveTimeoutMs = 1000;
// Longest real-time wait between two looks at the clock and the stop request.
constexpr int kSliceMs = 20;

// Asks for a receive queue of `bytes`: beyond the system's limit
// (net.core.rmem_max) where the process may (CAP_NET_ADMIN), else up to it.
void setRoundQueue(NetSocket& socket, int bytes)
{
    const int handle = socket.getHandle();
    if (::setsockopt(handle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
        return;
    ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace

DeviceDiscoveryServiceImpl::DeviceDiscoveryServiceImpl()
{
    registerUDPTransferFactory();
    thread = holdNew<GThread>(std::make_unique<GThread>(
        function<int>(&DeviceDiscoveryServiceImpl::run, this), "DeviceDiscoveryServiceImpl",
        function<int>([]() { return 0; }), function<int>([]() { return 0; })));
    multicastAddr.setIP(kGroup);
    multicastAddr.setPORT(kSendPort);
    multicastAddr.setIPProtoVer(1);
}

DeviceDiscoveryServiceImpl::~DeviceDiscoveryServiceImpl()
{
    stop();
}

void DeviceDiscoveryServiceImpl::setNetworkCardNameList(const std::vector<std::string>& names)
{
    networkCardNameList = names;
}

void DeviceDiscoveryServiceImpl::setDeviceFilterFlag(bool on)
{
    deviceFilterFlag = on;
}

void DeviceDiscoveryServiceImpl::setDeviceDiscoveryListener(
    const SafePointer<IDeviceDiscoveryListener>& value)
{
    listener = value;
}

bool DeviceDiscoveryServiceImpl::canStart() const
{
    return !networkCardNameList.empty() && !listener.isNull();
}

int DeviceDiscoveryServiceImpl::start()
{
    // A forked child holds the parent's running search without its thread.
    if (thread->startedInAnotherProcess())
        stop();
    if (thread->isRunning())
        return -11;
    const int opened = openTransfers();
    if (opened != 0)
        return opened;
    return thread->start() ? 0 : -12;
}

void DeviceDiscoveryServiceImpl::stop()
{
    thread->stop();
    closeTransfers();
    std::lock_guard<std::mutex> guard(filterMutex);
    foundDeviceList.clear();
}

void DeviceDiscoveryServiceImpl::setRepeatFilterLimits(const RepeatFilterLimits& limits)
{
    std::lock_guard<std::mutex> guard(filterMutex);
    foundDeviceList.setLimits(limits);
}

size_t DeviceDiscoveryServiceImpl::heldSummaries() const
{
    std::lock_guard<std::mutex> guard(filterMutex);
    return foundDeviceList.size();
}

int DeviceDiscoveryServiceImpl::openTransfers()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    if (!canStart())
        return kSdkNothingToWorkOn;
    InetAddr sendAddr = multicastAddr;
    InetAddr receiveAddr = multicastAddr;
    receiveAddr.setPORT(uint16_t(multicastAddr.getPORT() + 1));
    int lastSkip = 0;
    for (const std::string& name : networkCardNameList) {
        const int result = openCard(name, sendAddr, receiveAddr);
        // A card without IPv4 address (down, unplugged) does not stop the
        // search on the other cards.
        if (result == -214) {
            lastSkip = result;
            continue;
        }
        if (result != 0)
            return result;
    }
    return receiveTransfers.empty() ? (lastSkip != 0 ? lastSkip : -661) : 0;
}

int DeviceDiscoveryServiceImpl::openCard(const std::string& cardName, const InetAddr& sendAddr,
                                         const InetAddr& receiveAddr)
{
    CardTransfer sender;
    int result = openTransfer(sendAddr, cardName, false, sender);
    if (result != 0)
        return result;
    CardTransfer receiver;
    result = openTransfer(receiveAddr, cardName, true, receiver);
    if (result != 0)
        return result;
    const int receiveSocket = receiver.transfer->getSocket()->getHandle();
    if (!readiness.set().addSocket(receiveSocket))
        return kSdkSocketOptionGetFailed;
    ++waitedSockets;
    sendTransfers[sender.transfer->getSocket()->getHandle()] = sender;
    receiveTransfers[receiveSocket] = receiver;
    return 0;
}

int DeviceDiscoveryServiceImpl::openTransfer(const InetAddr& addr, const std::string& cardName, bool receive,
                                             CardTransfer& out)
{
    SafePointer<ITransfer> transfer;
    const int created = openReusableUdpTransfer(addr.getIPProtoVer(), transfer);
    if (created != 0)
        return created;

    std::vector<std::string> addresses;
    getNetworkCardIPList(cardName, addresses);
    const int cardIndex = int(if_nametoindex(cardName.c_str()));
    if (addresses.empty() || cardIndex == 0)
        return kSdkSocketAddressFailed;
    NetSocket* socket = transfer->getSocket();
    if (!receive) {
        // Sent from the card's own address, out of that card.
        if (!socket->bind(addresses.front().c_str(), addr.getPORT())) {
            debugPrint(1, "DeviceDiscoveryServiceImpl::openTransfer bind() error iiiiiiiiiiii \n");
            return kSdkBindFailed;
        }
        socket->setMulticastInterface(cardIndex);
    } else {
        if (!socket->bindAny(addr.getPORT())) {
            debugPrint(1, "DeviceDiscoveryServiceImpl::openTransfer bind() error iiiiiiiiiiii \n");
            return kSdkBindFailed;
        }
        socket->setMulticastAll(false);
        if (!socket->joinGroupOnInterface(multicastAddr, cardIndex))
            return kSdkSocketOptionGetFailed;
        out.joinedBy = ::getpid();
    }
    if (receive)
        setRoundQueue(*socket, kRoundQueueBytes);
    else
        transfer->setRecvBufferSize(kReceiveBufferBytes);
    out.transfer = transfer;
    out.cardIndex = cardIndex;
    return 0;
}

void DeviceDiscoveryServiceImpl::closeTransfers()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    closeTransferMap(receiveTransfers);
    closeTransferMap(sendTransfers);
    waitedSockets = 0;
}

// A forked child shares each socket it inherited with its parent, and with
// it the socket's group memberships: leaving there would end the parent's
// group reception. So only the process that joined leaves; a child closes
// its own descriptors, and the memberships end with the parent's last one.
void DeviceDiscoveryServiceImpl::closeTransferMap(TransferMap& table)
{
    const pid_t self = ::getpid();
    for (auto& entry : table) {
        readiness.set().removeSocket(entry.first);
        NetSocket* socket = entry.second.transfer->getSocket();
        if (entry.second.joinedBy == self && socket != nullptr)
            socket->leaveGroupOnInterface(multicastAddr, entry.second.cardIndex);
        entry.second.transfer->closeSocket();
    }
    table.clear();
}

bool DeviceDiscoveryServiceImpl::stopRequested() const
{
    return thread->state() != GThreadInfo::kRunning;
}

int DeviceDiscoveryServiceImpl::run()
{
    if (receiveTransfers.empty())
        return -1;
    // The process clock stands for the system's up time: the first request
    // goes out once it has run for a period, and each period counts from the
    // end of the last request's sends.
    const uint64_t now = clockNowMs();
    if (now >= lastSearchTimeMs && now - lastSearchTimeMs >= uint64_t(searchInterval) * 1000) {
        sendSearchRequest();
        lastSearchTimeMs = clockNowMs();
    }
    return waitForAnswers();
}

// Waits up to 2000 ms of the process clock for answers, in short real-time
// slices so that a stop request is seen at once. With no socket left to wait
// on, the slices are slept instead of spun.
int DeviceDiscoveryServiceImpl::waitForAnswers()
{
    const uint64_t deadline = clockNowMs() + kWaitMs;
    SocketReadSelect& readSelect = readiness.set();
    while (!stopRequested() && clockNowMs() < deadline) {
        const int n = readSelect.select(kSliceMs);
        if (n < 0) {
            if (waitedSockets == 0)
                clockSleepMs(kSliceMs);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            int state = SocketReadSelect::kNothing;
            const int socket = readSelect.getSocket(i, state);
            if (state == SocketReadSelect::kReadable)
                readSocket(socket);
            else if (state == SocketReadSelect::kClosed && waitedSockets > 0)
                --waitedSockets;
            else if (state == SocketReadSelect::kNothing)
                debugPrint(2, "socket have no data\n");
        }
        return 0;
    }
    return 0;
}

// Reads one datagram of a card's receive socket. A datagram that is not a
// device command, or one too long to be an answer, is dropped; the socket
// keeps its place in the wait, so no stray datagram can deafen the card.
void DeviceDiscoveryServiceImpl::readSocket(int socket)
{
    auto found = receiveTransfers.find(socket);
    if (found == receiveTransfers.end())
        return;
    SafePointer<CommandParam> command;
    const int received = receiveCommand(*found->second.transfer, command);
    if (received != 0)
        return;
    const int handled = handleCommand(command);
    debugPrint(3, "RecordTransferThread::run handleCommand, nRet = %d\n", handled);
}

int DeviceDiscoveryServiceImpl::sendSearchRequest()
{
    ByteBuffer request;
    const int created = createSearchRequest(request);
    if (created != 0)
        return created;
    for (auto& entry : sendTransfers)
        entry.second.transfer->sendCommand(request, multicastAddr, kSendTimeoutMs);
    return 0;
}

int DeviceDiscoveryServiceImpl::createSearchRequest(ByteBuffer& out)
{
    return ::createSearchRequest(sdk_search::kDiscoveryRequest, 0, out) ? 0 : -401;
}

int DeviceDiscoveryServiceImpl::receiveCommand(ITransfer& transfer, SafePointer<CommandParam>& command)
{
    if (transfer.getSocket() == nullptr)
        return -4;
    ByteBuffer datagram;
    InetAddr sender;
    const int received = transfer.recvCommand(datagram, kReceiveTimeoutMs, sender);
    if (received != 0)
        return received;
    return parseSearchCommand(datagram, command) ? 0 : -404;
}

int DeviceDiscoveryServiceImpl::handleCommand(const SafePointer<CommandParam>& command)
{
    if (command.isNull())
        return kSdkNothingToWorkOn;
    DeviceSummaryInfo summary;
    if (!takeDeviceSummary(command, summary))
        return kSdkNothingToWorkOn;
    if (deviceFilterFlag) {
        std::lock_guard<std::mutex> guard(filterMutex);
        if (!foundDeviceList.admit(summary))
            return 0;
    }
    listener->onDeviceFound(summary);
    return 0;
}

DeviceDiscoveryService::DeviceDiscoveryService() : impl(new (std::nothrow) DeviceDiscoveryServiceImpl()) {}

DeviceDiscoveryService::~DeviceDiscoveryService()
{
    delete impl;
}

void DeviceDiscoveryService::setNetworkCardNameList(const std::vector<std::string>& names)
{
    if (impl != nullptr)
        impl->setNetworkCardNameList(names);
}

void DeviceDiscoveryService::setDeviceFilterFlag(bool on)
{
    if (impl != nullptr)
        impl->setDeviceFilterFlag(on);
}

void DeviceDiscoveryService::setDeviceDiscoveryListener(const SafePointer<IDeviceDiscoveryListener>& listener)
{
    if (impl != nullptr)
        impl->setDeviceDiscoveryListener(listener);
}

int DeviceDiscoveryService::start()
{
    return impl != nullptr ? impl->start() : -12;
}

void DeviceDiscoveryService::stop()
{
    if (impl != nullptr)
        impl->stop();
}
