#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/DevSearchWire.h"
#include "netclient/DevlinkTypes.h"
#include "netclient/NetManager.h"
#include "netclient/SearchRecord.h"

class CUdpSocket;

namespace devlink {

// Where the search sends from and how long a request waits for its reply.
struct SearchSettings {
    std::vector<uint32_t> interfaces;  // the host's IPv4 addresses, network order
    uint32_t defaultAddress = 0;       // network order; sendSocket binds it
    int32_t replyWaitMs = 10000;
};

// The device search and remote configuration service. Devices answer the
// broadcast and group requests by unicast (read from the sockets the
// requests left from) and by the group at the reply port (read from the
// group sockets, each bound to the any-address on that port and joined on
// one interface, with a 20-byte prefix naming the interface the reply is
// meant for).
//
// Every interface of the list is served, however many there are: one send
// socket and one group socket each. The raw IP copy of a request (an IPv4
// packet of protocol 0 to the group) goes out only where the process may
// open a raw socket; nothing depends on it. Every request and the replies
// that answer it are matched under one lock, so one configuration or stream
// request runs at a time.
class CDevSearch : public DeviceSearchService, private ISearchReplies {
public:
    explicit CDevSearch(SearchSettings settings);
    ~CDevSearch() override;
    CDevSearch(const CDevSearch&) = delete;
    CDevSearch& operator=(const CDevSearch&) = delete;

    // Whether the constructor made its send socket.
    bool Ok() const { return sendSocket_ >= 0; }
    // The interface list and default address the next StartReceive uses; the
    // send socket is made again when the default address changed.
    void SetSettings(const SearchSettings& settings);

    // Opens the per-interface sockets and starts the reply threads; false
    // when the group socket of the default interface cannot be made (the
    // unicast replies are read all the same).
    bool StartReceive();
    // Ends the reply threads and a running collector (the collector ends
    // after the callback it is in, when the caller is that callback), then
    // closes every socket but the send socket.
    void StopReceive();
    // The library's start: the receivers open with the first request that
    // needs them, so that a program that never searches joins no group.
    bool Start() override { return true; }
    void Stop() override { StopReceive(); }
    // Takes no lock: a thread of the parent's may hold any of them for good.
    void LeaveToParent() override;

    // Starts one search: 0; 100 for a zero time-out or no callback; 1 while
    // a search runs. The callback is called on the collector thread.
    int Search(uint32_t timeoutMs, NET_FINDDEV_CALLBACK callback);
    bool Searching() const { return searching_.load(); }

    // Sends a configuration to the device of fields.mac and waits for its
    // answer: the device's result, 100 for a text that is no address (nothing
    // sent), 1 without an answer. A 10 is tried once more with scrambler A
    // after 100 ms.
    int ConfigDevice(const ConfigFields& fields);
    // Sends a raw configuration (no answer awaited): 0; 100 for more than
    // 1380 bytes of data or a missing MAC.
    int ConfigDeviceRaw(const char* user, const char* password, const uint8_t* mac, uint32_t value,
                        const uint8_t* data, size_t length);

    // The multicast live stream of a device (address in network order): the
    // device's result with its 268-byte record and the reply words a, b, c
    // (head words 8, 12, 16); 100 for a text too long for its field; 1
    // without an answer. A 10 is tried once more with scrambler A.
    int OpenMulticastStream(uint32_t device, uint32_t port, const char* idText, const char* user,
                            const char* password, uint32_t selector, uint8_t* record, uint32_t* a,
                            uint32_t* b, uint32_t* c);
    // Asks the device to stop the stream of `channel`: 1 when the datagram
    // went out, 0 otherwise. No answer is awaited.
    int StopMulticastStream(uint32_t device, uint32_t channel);
    // The stream's keep-alive: the bytes sent, or -1.
    int SendKeepAlive(uint32_t device, uint32_t channel);

    // Whether the raw IP copy goes out (a raw socket could be opened).
    bool RawCopyOpen();

private:
    struct Collector;
    struct Pending;

    void EnsureReceiving();
    void OpenSendSocket(uint32_t address);  // receiveMutex_ held
    int SendRequest(const std::vector<uint8_t>& request, bool broadcast, bool group, bool rawCopy);
    void SendSearch();
    int ExchangeConfig(const uint8_t* block, const uint8_t* mac);
    int ExchangeStream(const uint8_t* block, uint32_t device, uint8_t* record, uint32_t* a, uint32_t* b,
                       uint32_t* c);
    bool WaitReply(std::unique_lock<std::mutex>& lock);
    void StopCollector();
    // Waits until the collector's work has returned (not on its own thread).
    static void AwaitCollector(Collector& run);
    void UnicastLoop(int stopFd);
    void GroupLoop(int stopFd);
    // Reads the sockets' datagrams until the stop descriptor is readable.
    void ReadLoop(int stopFd, const std::vector<int>& sockets, bool viaGroup);
    void HandleDatagram(const uint8_t* data, size_t length, uint32_t source, bool viaGroup);
    void OnSearchReply(const SearchReply& reply, uint32_t source, bool alternative) override;
    void OnConfigReply(const SearchReply& reply, uint32_t source) override;
    void OnStreamReply(const SearchReply& reply, uint32_t source, bool alternative) override;
    static void CollectorLoop(std::shared_ptr<Collector> run, CFoundList* found, std::atomic<bool>* searching,
                              CDevSearch* self);

    std::mutex settingsMutex_;
    SearchSettings settings_;
    int sendSocket_ = -1;
    uint32_t sendAddress_ = 0;

    // The receivers of one StartReceive.
    std::mutex receiveMutex_;
    std::vector<int> interfaceSockets_;
    std::vector<int> groupSockets_;
    std::unique_ptr<CUdpSocket> rawSocket_;
    std::vector<uint32_t> receiveInterfaces_;
    int stopFd_ = -1;
    std::thread unicastThread_, groupThread_;

    // The running search.
    CFoundList found_;
    std::atomic<bool> searching_{false};
    std::mutex collectorMutex_;
    std::shared_ptr<Collector> collector_;  // the running search, or the last one that ended

    // One request at a time, and what its reply must match.
    std::mutex requestMutex_;
    std::mutex replyMutex_;
    std::condition_variable replyArrived_;
    std::unique_ptr<Pending> pending_;
};

// The service the library runs (null before NET_InitLib or after
// NET_ReleaseLib).
CDevSearch* RunningDevSearch();
// The factory NET_InitLib uses: a search over the manager's addresses.
std::unique_ptr<DeviceSearchService> MakeDevSearch();

}  // namespace devlink
