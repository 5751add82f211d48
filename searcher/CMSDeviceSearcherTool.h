#pragma once

// Finds devices of the older generation by the announcements they multicast
// (group 234.5.6.7, port 30003) on the network cards it is given, and reports
// each to a listener on a thread of its own between start and stop. Part of
// Lanscout's exported class interface.
//
// Order of use: setNetworkCardNameList, setDeviceFilterFlag,
// setDeviceSearcherListener and any addSearchDeviceIPRange; start; later
// stop (start may follow again); destroy. Call these from one thread.
//
// A forked child holds a copy of a running search but not its thread: there
// stop, start and the destructor wait for no thread of the parent's and
// close only the child's copies of the sockets; the parent's search goes on.

#include <string>
#include <vector>

#include "base/Export.h"
#include "searcher/IDeviceDiscoveryListener.h"

class DeviceMulticastRecvThread;

class LANSCOUT_EXPORT CMSDeviceSearcherTool {
public:
    CMSDeviceSearcherTool();
    // stop, then the worker is destroyed.
    ~CMSDeviceSearcherTool();
    CMSDeviceSearcherTool(const CMSDeviceSearcherTool&) = delete;
    CMSDeviceSearcherTool& operator=(const CMSDeviceSearcherTool&) = delete;

    // The names of the cards to listen on (as getNetworkCardNameList gives
    // them).
    void setNetworkCardNameList(const std::vector<std::string>& names);
    // The listener stays the caller's; it is called on the worker's thread,
    // one call at a time, and must outlive the search.
    void setDeviceSearcherListener(IDeviceDiscoveryListener* listener);
    // With the filter on, a device is reported again only when its summary
    // changed.
    void setDeviceFilterFlag(bool on);
    // Reports only devices whose address lies in one of the ranges added
    // (none added: every device). False for a reversed range, a text that is
    // no IPv4 address or a range of more than 65,536 addresses.
    bool addSearchDeviceIPRange(const char* startIp, const char* endIp);
    // 0, or a negative code: -11 running already, -12 no thread, -661 no
    // cards or no listener, -214 a card without IPv4 address, -203 bind
    // failed, -215 joining the group failed, -202/-2 no socket.
    int start();
    // Returns when the thread has ended; the sockets are closed.
    void stop();

private:
    DeviceMulticastRecvThread* worker;
};
