/*
 * One UDP socket per named card feeds a single worker thread that turns announcement datagrams
 * into listener calls. start opens the sockets, enters each in the transfers map and the readiness
 * set, and launches the thread last. run waits on the set and readFrom parses a datagram, which
 * handleCommand passes through the repeat and address filters. stop raises the flag, wakes the
 * worker and joins it before the sockets go, so the map does not change while run uses it. Only
 * the listener pointer has a mutex; set the card names, the filter flag and the ranges before
 * start.
 */
#include "searcher/DeviceMulticastRecvThread.h"

#include <net/if.h>

#include <cstdio>
#include <new>

#include "base/Clock.h"
#include "base/ConsoleSink.h"
#include "base/ErrorCodes.h"
#include "base/Logger.h"
#include "base/NetSocket.h"
#include "base/NetworkCards.h"
#include "protocol/TransferUdp.h"
#include "searcher/SearchIPRange.h"
#include "searcher/older/AnnouncementReader.h"

DeviceMulticastRecvThread::DeviceMulticastRecvThread() : QKThread("DeviceMulticastRecvThread")
{
    multicastAddr.setIP("234.5.6.7");
    multicastAddr.setPORT(kAnnouncePort);
    multicastAddr.setIPProtoVer(1);
}

DeviceMulticastRecvThread::~DeviceMulticastRecvThread()
{
    // Joined here, while the members that run uses still exist; the base class destructor would
    // come too late for that.
    stop();
}

void DeviceMulticastRecvThread::setNetworkCardNameList(const std::vector<std::string>& names)
{
    networkCardNameList = names;
}

void DeviceMulticastRecvThread::setDeviceSearcherListener(IDeviceDiscoveryListener* newListener)
{
    // handleCommand copies the pointer under the same mutex, so a replacement counts from the next
    // device on.
    QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
    listener = newListener;
}

void DeviceMulticastRecvThread::setDeviceFilterFlag(bool on)
{
    deviceFilterFlag = on;
}

bool DeviceMulticastRecvThread::addSearchDeviceIPRange(const char* startIp, const char* endIp)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty text and
    // goes through the same check as other input.
    std::string first = startIp == nullptr ? "" : startIp;
    std::string last = endIp == nullptr ? "" : endIp;
    uint32_t from = 0;
    uint32_t to = 0;
    SearchIPRangeList::Status status = SearchIPRangeList::checkRange(first, last, from, to);
    if (status != SearchIPRangeList::kAdded) {
        rangeError = describeRangeStatus(status, first, last);
        std::printf("%s\n", rangeError.c_str());
        return false;
    }
    searchDeviceRanges.emplace_back(from, to);
    rangeError.clear();
    return true;
}

bool DeviceMulticastRecvThread::containsSearchDeviceIP(uint32_t address) const
{
    for (const auto& range : searchDeviceRanges)
        if (range.first <= address && address <= range.second)
            return true;
    return false;
}

bool DeviceMulticastRecvThread::canStart()
{
    QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
    return !networkCardNameList.empty() && listener != nullptr;
}

int DeviceMulticastRecvThread::start()
{
    // This test has to come first, because a running worker is still using the sockets that the
    // next step closes.
    if (isRunning())
        return -11;
    // Sockets of an earlier run are closed by stop; none should be left.
    closeTransfers();
    int rc = openTransfers();
    // openTransfers gives up at the first card that fails, with the earlier cards already in the
    // map; closing them here makes start all or nothing.
    if (rc != 0) {
        closeTransfers();
        return rc;
    }
    // All three steps precede the launch because run reads their results at once. If the flag were
    // cleared later, run could see the true left by an earlier stop and end immediately.
    readiness.arm();
    foundDeviceList.clear();
    stopRequested = false;
    if (QKThread::start() < 0) {
        stopRequested = true;
        closeTransfers();
        return -12;
    }
    return 0;
}

void DeviceMulticastRecvThread::stop()
{
    // The flag is raised before the wake-up; a worker woken first could find it still false and go
    // back to waiting.
    stopRequested = true;
    readiness.wake();
    // The wake-up ends the readiness wait at once, so a plain join does not
    // wait long, and it needs no clock (a test's fake clock may stand still).
    join();
    // The worker uses both the device list and the sockets without a lock, so they may be touched
    // only after the join.
    foundDeviceList.clear();
    closeTransfers();
}

int DeviceMulticastRecvThread::openTransfers()
{
    if (!canStart())
        return kSdkNothingToWorkOn;
    for (const std::string& name : networkCardNameList) {
        SafePointer<ITransfer> transfer;
        int rc = openTransfer(name, multicastAddr, transfer);
        if (rc != 0)
            return rc;
        // The handle is the shared key: the readiness set reports it, and readFrom looks up the
        // transfer by it.
        int socket = transfer->getSocket()->getHandle();
        readiness.set().addSocket(socket);
        transfers[socket] = transfer;
    }
    return 0;
}

int DeviceMulticastRecvThread::openTransfer(const std::string& cardName, const InetAddr& group,
                                            SafePointer<ITransfer>& out)
{
    ITransfer* raw = new (std::nothrow) UDPTransfer(group.getIPProtoVer());
    if (raw == nullptr)
        return -2;
    // Wrapped at once, since the early returns below do no cleanup of their own.
    SafePointer<ITransfer> transfer(raw);
    int rc = transfer->createSocket();
    if (rc != 0)
        return rc;
    // Reuse must be set before the bind to count for it. Each card's socket binds the same
    // any-address and port, so without it the second card would fail.
    transfer->setReuseAddr(true);
    std::vector<std::string> ips;
    getNetworkCardIPList(cardName, ips);
    int index = static_cast<int>(if_nametoindex(cardName.c_str()));
    // Zero is what if_nametoindex returns for an unknown name; it must not reach the join, where
    // it would not name this card.
    if (ips.empty() || index == 0)
        return kSdkSocketAddressFailed;
    NetSocket* socket = transfer->getSocket();
    // The any-address: a socket bound to the card's own address would get
    // no group datagrams.
    if (!socket->bindAny(group.getPORT())) {
        std::printf("DeviceDiscoveryServiceImpl::openTransfer bind() error iiiiiiiiiiii \n");
        return kSdkBindFailed;
    }
    // With multicast-all on, Linux also delivers groups joined by other sockets. Two cards would
    // then each get the other's announcements, and every device would arrive twice.
    if (!socket->setMulticastAll(false) || !socket->joinGroupOnInterface(group, index))
        return kSdkSocketOptionGetFailed;
    transfer->setRecvBufferSize(kRecvBufferBytes);
    out = transfer;
    return 0;
}

void DeviceMulticastRecvThread::closeTransfers()
{
    // The handles leave the set before the map lets go of the transfers, because the system can
    // give a closed handle's number to a new socket.
    for (auto& entry : transfers)
        readiness.set().removeSocket(entry.first);
    transfers.clear();
    readiness.disarm();
}

int DeviceMulticastRecvThread::run()
{
    releaseStartedGate();
    const int wakeFd = readiness.wakeHandle();
    SocketReadSelect& readSelect = readiness.set();
    while (!stopRequested && !transfers.empty()) {
        int n = readSelect.select(kWaitMs);
        // Without the wake-up handle an empty set would not block at all.
        if (n < 0 && wakeFd < 0)
            clockSleepMs(kWaitMs);
        // The flag is tested again before each ready socket, so after a stop at most the datagram
        // in hand is finished. A negative n skips the loop.
        for (int i = 0; i < n && !stopRequested; ++i) {
            int state = SocketReadSelect::kNothing;
            int socket = readSelect.getSocket(i, state);
            // The wake-up handle is reported like a socket but has no transfer; the loop
            // conditions then see the flag.
            if (socket == wakeFd)
                continue;
            if (state == SocketReadSelect::kReadable)
                readFrom(socket);
            else if (state == SocketReadSelect::kNothing)
                consolePrintf("socket have no data\n");
        }
    }
    return 0;
}

void DeviceMulticastRecvThread::readFrom(int socket)
{
    auto found = transfers.find(socket);
    if (found == transfers.end())
        return;
    oldproto::AnnouncementReader reader;
    DeviceSummaryInfo summary;
    int rc = reader.readAnnouncement(found->second, summary);
    if (rc != 0) {
        // Anything else on the port is dropped; the card keeps listening.
        debugPrint(3, "DeviceMulticastRecvThread dropped a datagram, code %d\n", rc);
        return;
    }
    rc = handleCommand(summary);
    consolePrintf("RecordTransferThread::run handleCommand, nRet = %d\n", rc);
}

int DeviceMulticastRecvThread::handleCommand(const DeviceSummaryInfo& summary)
{
    // The repeat filter runs first, so a device outside the ranges is held as well. With the flag
    // off nothing is held and each announcement goes on to the address filter.
    if (deviceFilterFlag && !isNewOrChangedDevice(summary))
        return 0;
    uint32_t address = 0;
    // No ranges means no address filter. Once there is one, a device whose address text does not
    // parse is dropped.
    bool wanted = searchDeviceRanges.empty() ||
                  (parseIPv4Text(summary.getDeviceIP(), address) && containsSearchDeviceIP(address));
    if (!wanted)
        return 0;
    // The listener is called with no lock held: a slow listener holds up
    // only this thread, never a caller that replaces it or stops the search.
    IDeviceDiscoveryListener* current = nullptr;
    {
        QKMutexGuard guard(&listenerMutex, __FILE__, __LINE__);
        current = listener;
    }
    if (current != nullptr)
        current->onDeviceFound(summary);
    return 0;
}

bool DeviceMulticastRecvThread::isNewOrChangedDevice(const DeviceSummaryInfo& summary)
{
    // Asking also records: the same summary gives true the first time and false when asked again
    // while it is still held.
    return foundDeviceList.admit(summary);
}
