#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MessageThread;

// The device-search service the library starts with NET_InitLib and stops
// with NET_ReleaseLib. The search itself registers how it is made; without
// one no search runs and the search calls answer 1.
class DeviceSearchService {
public:
    virtual ~DeviceSearchService() = default;
    // Starts its receivers (the result is not looked at by NET_InitLib).
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // In a forked child, of a service the parent made: closes this process's
    // copies of its descriptors and touches nothing else. Its threads stayed
    // in the parent (none is signalled, joined or waited for) and what it
    // shares with the parent goes on serving the parent. The object is never
    // destroyed after, since its destructor would wait for those threads.
    // The base does nothing.
    virtual void LeaveToParent() {}
};
using DeviceSearchFactory = std::unique_ptr<DeviceSearchService> (*)();

// The library-wide state that is not per session or channel: the time-outs
// and log settings read from "kernnet.ini", the local address text and bind
// address, and the table of the computer's own IPv4 addresses.
class CNetManager {
public:
    static constexpr size_t kMaxLocalAddresses = 200;
    static constexpr size_t kLocalAddressTextSize = 20;

    static CNetManager& Instance();

    // The start of the library (NET_InitLib): 0, or 1 when the local
    // address text is too long, the computer has no usable IPv4 address or
    // the device-search object cannot be made. What was read before a
    // failure stays set. A second start without ReleaseLib reads the settings
    // and the notice target again and keeps the services that run.
    int InitLib(void* noticeWindow, uint32_t noticeMessage, int reserved, int centerMode,
                const char* localAddress);
    // Stops and forgets the device search; sessions and channels stay. In a
    // forked child a search the parent made is left to the parent
    // (LeaveToParent) instead of stopped; so is it by a start in the child,
    // which makes one of its own.
    int ReleaseLib();
    static void SetDeviceSearchFactory(DeviceSearchFactory factory);
    // The running device search, null when none (in a forked child also
    // while the only one is the parent's).
    DeviceSearchService* DeviceSearch();
    // The message thread of deferred notices: started by InitLib, stopped
    // when the library is unloaded.
    static MessageThread& Messages();

    // Reads TIMEOUT/ENDTHREAD (30000) and TIMEOUT/SEND (2000) into the
    // channel time-outs and DEBUG/OPEN, LEVEL, REALTIME and LOGNAME into the
    // log's settings (the log learns the file's path). Missing file or keys
    // give the defaults.
    void ReadConfiguration();

    // Keeps the text and makes its dotted value the bind address (0 when it
    // is no dotted address). False, nothing kept, for a text of 20 or more
    // characters; null or empty keeps nothing and answers true.
    bool SetLocalAddress(const char* text);
    std::string LocalAddressText();

    // Rebuilds the address table from the up IPv4 interfaces (loopback only
    // when the computer has no other). False for none, or 200 or more. The
    // bind address stays when it is in the table, else becomes the first.
    bool RefreshLocalAddresses();
    std::vector<uint32_t> LocalAddresses();  // network order
    uint32_t LocalBindAddress();             // network order

    // The notice target of NET_InitLib (every owner copies the window when
    // it is created), the words stored by NET_InitLib, and the flag that
    // NET_PM_CloseService sets for good.
    void SetNoticeWindow(void* window) { noticeWindow_.store(window); }
    void* NoticeWindow() const { return noticeWindow_.load(); }
    void SetReserved(int value) { reserved_.store(value); }
    void SetCenterMode(int value) { centerMode_.store(value); }
    bool CenterModeEnabled() const { return centerMode_.load() != 0; }
    void SetCenterClosing() { centerClosing_.store(1); }
    bool CenterClosing() const { return centerClosing_.load() != 0; }

    // Whether NET_InitLib ran without a NET_ReleaseLib since.
    void SetStarted(bool started) { started_.store(started); }
    bool Started() const { return started_.load(); }

private:
    std::atomic<void*> noticeWindow_{nullptr};
    std::atomic<int> reserved_{0};
    std::atomic<int> centerMode_{0};
    std::atomic<int> centerClosing_{0};
    std::atomic<bool> started_{false};
    std::mutex serviceMutex_;
    std::unique_ptr<DeviceSearchService> deviceSearch_;
    uint32_t searchGeneration_ = 0;  // the fork generation deviceSearch_ was made in
    std::mutex mutex_;
    std::string localAddressText_;
    uint32_t localBindAddress_ = 0;
    std::vector<uint32_t> localAddresses_;
};

// A dotted text, or else the first IPv4 address of a host-name look-up, in
// network order; 0 for null, empty or unresolvable text.
uint32_t ResolveAddress(const char* text);
