#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/InetAddr.h"
#include "base/QKMutex.h"
#include "base/QKThread.h"
#include "base/SafePointer.h"
#include "base/WorkerReadiness.h"
#include "protocol/CommandParam.h"
#include "protocol/Transfer.h"
#include "searcher/FoundDeviceFilters.h"
#include "searcher/IDeviceDiscoveryListener.h"

// The SDK discovery: every 10 seconds (process clock) it multicasts the
// search request 30539 to 234.5.6.7:31001 from port 31001 of every listed
// card, listens on port 31002 of the same cards and reports the device
// summary of every answer to its listener, on a thread of its own.
//
// Per card it opens a send socket bound to the card's first IPv4 address at
// 31001, multicasting out of that card, and a receive socket bound to the
// any-address at 31002 that joins the group on that card only (multicast-all
// off), so that it sees both the group's answers arriving on that card and
// unicast answers. A card without IPv4 address is skipped.
//
// Set-up operations and start/stop run on one thread (the dialog's), while
// the service is stopped; the listener is called on the service's thread
// with no lock held.
//
// In a forked child, which has none of its parent's threads, stop (and the
// destructor) waits neither for the parent's thread nor for the readiness
// set's lock that this thread waits holding; it closes the child's copies of
// the sockets but leaves the group memberships, which belong to the sockets
// the parent still reads, so the parent's search goes on. A start there
// first lets go of the parent's search in the same way.
class DeviceDiscoveryServiceImpl {
public:
    static constexpr int kSearchIntervalSeconds = 10;
    static constexpr int kWaitMs = 2000;

    DeviceDiscoveryServiceImpl();
    // Stops the thread and closes every socket.
    ~DeviceDiscoveryServiceImpl();
    DeviceDiscoveryServiceImpl(const DeviceDiscoveryServiceImpl&) = delete;
    DeviceDiscoveryServiceImpl& operator=(const DeviceDiscoveryServiceImpl&) = delete;

    void setNetworkCardNameList(const std::vector<std::string>& names);
    void setDeviceFilterFlag(bool on);
    // Shares the listener; an empty pointer is the owning-pointer misuse that
    // throws QKRuntimeError.
    void setDeviceDiscoveryListener(const SafePointer<IDeviceDiscoveryListener>& value);

    // Opens the sockets and starts the thread: 0; -11 already running; -12
    // the thread did not start; -661 no card names or no listener; -217 no
    // UDP transfer factory; -202 or -2 no socket; -214 none of the cards has
    // an IPv4 address; -203 bind failed; -215 the group could not be joined.
    // Sockets opened before a failure stay open until stop.
    int start();
    // Stops the thread, closes every socket and forgets the devices reported.
    // A socket leaves the group only in the process that joined it.
    void stop();

    // How many reported summaries the repeat filter keeps, and for how long
    // (see RepeatFilterLimits for the defaults). Any time.
    void setRepeatFilterLimits(const RepeatFilterLimits& limits);
    // Summaries the repeat filter holds now.
    size_t heldSummaries() const;

private:
    // The thread body: one search round; non-zero ends the thread.
    int run();

    struct CardTransfer {
        SafePointer<ITransfer> transfer;
        int cardIndex = 0;
        // The process that joined the group on the socket; 0: not joined.
        pid_t joinedBy = 0;
    };
    typedef std::map<int, CardTransfer> TransferMap;

    bool canStart() const;
    int openTransfers();
    int openCard(const std::string& cardName, const InetAddr& sendAddr, const InetAddr& receiveAddr);
    int openTransfer(const InetAddr& addr, const std::string& cardName, bool receive, CardTransfer& out);
    void closeTransfers();
    void closeTransferMap(TransferMap& table);
    int sendSearchRequest();
    int createSearchRequest(ByteBuffer& out);
    int waitForAnswers();
    void readSocket(int socket);
    int receiveCommand(ITransfer& transfer, SafePointer<CommandParam>& command);
    int handleCommand(const SafePointer<CommandParam>& command);
    bool stopRequested() const;

    QKMutex mutex;
    SafePointer<GThread> thread;
    SafePointer<IDeviceDiscoveryListener> listener;
    // The receive sockets' readiness set; a forked child takes its own.
    WorkerReadiness readiness{false};
    TransferMap receiveTransfers;
    // Receive sockets still in the readiness set's wait.
    int waitedSockets = 0;
    TransferMap sendTransfers;
    std::vector<std::string> networkCardNameList;
    bool deviceFilterFlag = false;
    InetAddr multicastAddr;
    int searchInterval = kSearchIntervalSeconds;
    uint64_t lastSearchTimeMs = 0;
    mutable std::mutex filterMutex;
    SummaryRepeatFilter foundDeviceList;
};

// The owning front of the discovery service that the multicast search page
// holds; every operation forwards to the implementation.
class DeviceDiscoveryService {
public:
    DeviceDiscoveryService();
    ~DeviceDiscoveryService();
    DeviceDiscoveryService(const DeviceDiscoveryService&) = delete;
    DeviceDiscoveryService& operator=(const DeviceDiscoveryService&) = delete;

    void setNetworkCardNameList(const std::vector<std::string>& names);
    void setDeviceFilterFlag(bool on);
    void setDeviceDiscoveryListener(const SafePointer<IDeviceDiscoveryListener>& listener);
    int start();
    void stop();

private:
    DeviceDiscoveryServiceImpl* impl;
};
