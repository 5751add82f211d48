#pragma once

// The worker of CMSDeviceSearcherTool: listens for the announcements of
// older devices (commands 16, 20 and 23 of the older discovery protocol) on
// group 234.5.6.7, port 30003, with one UDP socket per network card, and
// reports each device to one IDeviceDiscoveryListener on its own thread.
//
// Each socket is bound to the any-address at the port and joins the group on
// its card only (multicast-all off), so it sees the group datagrams that
// arrive on that card. A datagram that is not a valid announcement is
// dropped; the socket keeps listening.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/InetAddr.h"
#include "base/QKMutex.h"
#include "base/QKThread.h"
#include "base/SafePointer.h"
#include "base/WorkerReadiness.h"
#include "model/device/DeviceIdentity.h"
#include "protocol/Transfer.h"
#include "searcher/FoundDeviceFilters.h"
#include "searcher/IDeviceDiscoveryListener.h"

class DeviceMulticastRecvThread : public QKThread {
public:
    static constexpr uint16_t kAnnouncePort = 30003;
    static constexpr int kWaitMs = 2000;
    static constexpr int kRecvBufferBytes = 1 << 20;

    DeviceMulticastRecvThread();
    // Stops the thread and closes every socket.
    ~DeviceMulticastRecvThread() override;

    void setNetworkCardNameList(const std::vector<std::string>& names);
    // Not owned; it must stay valid until the worker stops (a call that began
    // before it was replaced may still be running).
    void setDeviceSearcherListener(IDeviceDiscoveryListener* listener);
    void setDeviceFilterFlag(bool on);
    // Adds the range from startIp to endIp (dotted IPv4 texts) to the
    // address filter. False, with the reason printed and kept in
    // lastRangeError, for a range that SearchIPRangeList refuses (a text that
    // is no IPv4 address, a reversed range or one of more than 65,536
    // addresses); nothing is added then.
    bool addSearchDeviceIPRange(const char* startIp, const char* endIp);
    const std::string& lastRangeError() const { return rangeError; }

    // 0, -11 (runs already), -12 (no thread), -661 (no cards or no
    // listener), or a card's open code: -202, -2, the socket code, -214 (card
    // without IPv4 address), -203 (bind), -215 (join). On failure every
    // socket opened by this call is closed again. In a forked child it first
    // closes the child's copies of the parent's sockets.
    int start();
    // Ends the thread, closes the sockets and forgets the devices found. In a
    // forked child it waits for no thread and leaves the parent's search
    // untouched.
    void stop();

    // The steps of the thread, public for tests.
    // Reports the summary unless the repeat or the address filter drops it.
    int handleCommand(const DeviceSummaryInfo& summary);
    // True for a device ID not held, or held with another summary; the
    // summary is then held (at most RepeatFilterLimits' count and age).
    bool isNewOrChangedDevice(const DeviceSummaryInfo& summary);
    bool containsSearchDeviceIP(uint32_t address) const;
    size_t openSocketCount() const { return transfers.size(); }

protected:
    int run() override;

private:
    bool canStart();
    int openTransfers();
    int openTransfer(const std::string& cardName, const InetAddr& group, SafePointer<ITransfer>& out);
    void closeTransfers();
    void readFrom(int socket);

    std::atomic<bool> stopRequested{false};
    IDeviceDiscoveryListener* listener = nullptr;
    QKMutex listenerMutex;
    bool deviceFilterFlag = false;
    SearchRecordRepeatFilter foundDeviceList;
    std::vector<std::string> networkCardNameList;
    InetAddr multicastAddr;
    std::map<int, SafePointer<ITransfer>> transfers;
    // The sockets' readiness set, with the wake-up handle that ends its wait
    // when stop is asked for; a forked child takes its own (see
    // WorkerReadiness).
    WorkerReadiness readiness{true};
    // The address filter: inclusive ranges in host byte order.
    std::vector<std::pair<uint32_t, uint32_t>> searchDeviceRanges;
    std::string rangeError;
};
