#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/QKMutex.h"
#include "base/QKThread.h"
#include "searcher/FoundDeviceFilters.h"
#include "searcher/SearchDeviceInfo.h"
#include "searcher/SearchIPRange.h"

class NetSocket;

// What one search runs with: taken when the search starts and never changed
// while it runs, so the settings may be changed for the next search at any
// time.
struct UnicastSearchPlan {
    std::vector<uint32_t> addresses;
    uint16_t port = 0;
    int searchCount = 1;
    bool deviceFilter = false;
    bool firstPass = true;
};

// The worker of the unicast search: asks every address of the configured
// IPv4 ranges with the search request 30541, one fresh UDP socket per
// address, in batches of 400 with a 3-second listening window each, and
// reports every device that answers 30542 to the listener.
class UnicastSearchThread : public QKThread {
public:
    static constexpr uint16_t kDefaultPort = 30001;

    UnicastSearchThread();
    // Stops a running search first.
    ~UnicastSearchThread() override;

    void setSearchPort(uint16_t value) { port = value; }
    uint16_t getSearchPort() const { return port; }
    // Passes per start; -1 repeats until stop.
    void setSearchCount(int count) { searchCount = count; }
    void setDeviceFilterFlag(bool on) { deviceFilterFlag = on; }
    // Not owned; it must stay alive until the search is stopped (a call that
    // began before it was replaced may still be running). May be changed
    // while a search runs; it is called with no lock held.
    void setDeviceSearcherListener(IDeviceSearcherListener* value);

    // Adds the addresses from first to last (dotted IPv4 texts) that are not
    // held yet. False, with nothing added and the reason in
    // getLastRangeError(), when a text is not an IPv4 address, last lies
    // below first, or the range holds more than 65536 addresses.
    bool addSearchDeviceIPRange(const std::string& first, const std::string& last);
    void clearSearchDeviceIPRange();
    // Why the last refused range was refused (empty after a success).
    const std::string& getLastRangeError() const { return lastRangeError; }
    const std::vector<uint32_t>& getSearchAddresses() const { return ipList.addresses(); }

    // 0, -11 when a search runs already, -12 when the thread could not be
    // started. Forgets the devices reported so far either way. The search
    // runs with the ranges, port, count and filter flag of this moment.
    int startSearch();
    // Asks the search to end, waits for it and closes every open socket.
    void stopSearch();

protected:
    int run() override;

private:
    void runBatch(const UnicastSearchPlan& plan, const std::vector<uint32_t>& batch, bool firstPass);
    int sendBatch(const UnicastSearchPlan& plan, const std::vector<uint32_t>& batch, bool firstPass);
    void receiveAnswers(const UnicastSearchPlan& plan);
    // True when the socket is done with (read or failed) and may be closed.
    bool readAnswer(const UnicastSearchPlan& plan, NetSocket& socket, uint8_t* buffer, int size);
    void reportDevice(const UnicastSearchPlan& plan, const DeviceSummaryInfo& summary,
                      const std::string& source);
    void closeSockets();

    SearchIPRangeList ipList;
    std::string lastRangeError;
    uint16_t port = kDefaultPort;
    std::atomic<bool> stopFlag{false};
    IDeviceSearcherListener* listener = nullptr;
    QKMutex listenerMutex;
    std::vector<std::unique_ptr<NetSocket>> sockets;
    // The running search's settings; written only while no search runs.
    std::shared_ptr<const UnicastSearchPlan> plan;
    std::atomic<bool> firstPassFlag{true};
    int searchCount = 1;
    bool deviceFilterFlag = false;
    QKMutex filterMutex;
    SearchRecordRepeatFilter foundDeviceList;
};

// The unicast IP-range search as the active search page uses it. Every
// operation is called on one thread (the dialog's) and forwards to the
// worker; see UnicastSearchThread.
class UnicastSearcher {
public:
    UnicastSearcher();
    // Stops the search and deletes the worker.
    ~UnicastSearcher();
    UnicastSearcher(const UnicastSearcher&) = delete;
    UnicastSearcher& operator=(const UnicastSearcher&) = delete;

    void setSearchPort(uint16_t port);
    void setSearchCount(int count);
    void setDeviceFilterFlag(bool on);
    void setDeviceSearcherListener(IDeviceSearcherListener* listener);
    bool addSearchDeviceIPRange(const std::string& first, const std::string& last);
    void clearSearchDeviceIPRange();
    std::string getLastRangeError() const;
    int start();
    void stop();

private:
    UnicastSearchThread* thread;
};
