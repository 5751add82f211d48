#include "netclient/NetManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "netclient/ChannelOpen.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/Notice.h"
#include "netclient/Profile.h"
#include "netclient/base/ThreadBase.h"
#include "netclient/base/ThreadCache.h"

namespace {

std::atomic<DeviceSearchFactory> g_searchFactory{nullptr};

MessageThread* g_messageThread = nullptr;
std::once_flag g_messageOnce;

// At unload the message thread stops (with its stop time-out) and the
// notices still queued are freed. It runs first of the unload's steps, so
// that the wait for the kept threads that follows covers the message
// thread's too: no thread of the library runs on in unmapped code.
void StopMessageThread()
{
    delete g_messageThread;
    g_messageThread = nullptr;
}

// The queue's lock is held over a fork: a forked child that exits frees
// the queued notices, and no thread of the parent's could let it go there.
void LockMessageQueue()
{
    if (g_messageThread != nullptr)
        g_messageThread->QueueLock().lock();
}

void UnlockMessageQueue()
{
    if (g_messageThread != nullptr)
        g_messageThread->QueueLock().unlock();
}

// With the service lock held, in a forked child: a search the parent made
// is left to it and forgotten.
void LeaveInheritedSearchLocked(std::unique_ptr<DeviceSearchService>& search, uint32_t madeIn)
{
    if (search == nullptr || madeIn == ForkGeneration())
        return;
    search->LeaveToParent();
    search.release();  // not destroyed: see LeaveToParent
}

}  // namespace

MessageThread& CNetManager::Messages()
{
    std::call_once(g_messageOnce, [] {
        g_messageThread = new MessageThread;
        threadcache::AtUnload(StopMessageThread);
        pthread_atfork(LockMessageQueue, UnlockMessageQueue, UnlockMessageQueue);
    });
    return *g_messageThread;
}

void CNetManager::SetDeviceSearchFactory(DeviceSearchFactory factory)
{
    g_searchFactory.store(factory);
}

DeviceSearchService* CNetManager::DeviceSearch()
{
    std::lock_guard<std::mutex> guard(serviceMutex_);
    return searchGeneration_ == ForkGeneration() ? deviceSearch_.get() : nullptr;
}

int CNetManager::InitLib(void* noticeWindow, uint32_t noticeMessage, int reserved, int centerMode,
                         const char* localAddress)
{
    LogPrint(7, "网络库开始初始化");
    SetNoticeWindow(noticeWindow);
    SetNoticeMessage(noticeMessage);
    ReadConfiguration();
    if (!SetLocalAddress(localAddress))
        return ERR_FAILURE;
    if (!RefreshLocalAddresses())
        return ERR_FAILURE;
    {
        std::lock_guard<std::mutex> guard(serviceMutex_);
        LeaveInheritedSearchLocked(deviceSearch_, searchGeneration_);
        const DeviceSearchFactory factory = g_searchFactory.load();
        if (deviceSearch_ == nullptr && factory != nullptr) {
            deviceSearch_ = factory();
            if (deviceSearch_ == nullptr)
                return ERR_FAILURE;
            searchGeneration_ = ForkGeneration();
            deviceSearch_->Start();
        }
    }
    if (!Messages().IsRunning())
        Messages().Start();
    SetReserved(reserved);
    SetCenterMode(centerMode);
    SetStarted(true);
    LogPrint(0, "网络库初始化成功");
    return 0;
}

int CNetManager::ReleaseLib()
{
    std::unique_ptr<DeviceSearchService> search;
    {
        std::lock_guard<std::mutex> guard(serviceMutex_);
        LeaveInheritedSearchLocked(deviceSearch_, searchGeneration_);
        search = std::move(deviceSearch_);
    }
    if (search != nullptr)
        search->Stop();
    search.reset();
    // The center-mode server stops here once center mode can listen.
    SetStarted(false);
    LogPrint(7, "网络库注销完成");
    return 0;
}

CNetManager& CNetManager::Instance()
{
    // Never destroyed: receive threads may read it while the process ends.
    static CNetManager* manager = new CNetManager;
    return *manager;
}

void CNetManager::ReadConfiguration()
{
    const std::string file = devlink::ConfigFilePath();
    ChannelTimes::Set(ChannelTimes::ConnectTimeoutMs(), devlink::ProfileInt(file, "TIMEOUT", "SEND", 2000),
                      devlink::ProfileInt(file, "TIMEOUT", "ENDTHREAD", 30000));
    const int queuePosts = devlink::ProfileInt(file, "NOTICE", "QUEUE", int(kNoticeQueuePosts));
    SetNoticeQueueLimit(queuePosts > 0 ? size_t(queuePosts) : kNoticeQueuePosts);
    LogSettings log = GetLogSettings();
    log.configFile = file;
    log.on = devlink::ProfileInt(file, "DEBUG", "OPEN", 0);
    log.lowestLevel = devlink::ProfileInt(file, "DEBUG", "LEVEL", 3);
    log.reread = devlink::ProfileInt(file, "DEBUG", "REALTIME", 1);
    log.logName = devlink::ProfileString(file, "DEBUG", "LOGNAME", "c:\\Global.log", 259);
    SetLogSettings(log);
}

bool CNetManager::SetLocalAddress(const char* text)
{
    if (text == nullptr || *text == '\0')
        return true;
    // The text must fit its 20-byte field with its zero.
    if (std::strlen(text) >= kLocalAddressTextSize)
        return false;
    std::lock_guard<std::mutex> guard(mutex_);
    localAddressText_ = text;
    in_addr parsed{};
    localBindAddress_ = inet_pton(AF_INET, text, &parsed) == 1 ? parsed.s_addr : 0;
    return true;
}

std::string CNetManager::LocalAddressText()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return localAddressText_;
}

bool CNetManager::RefreshLocalAddresses()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    std::vector<uint32_t> cards, loopback;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0)
            loopback.push_back(address);
        else if (std::find(cards.begin(), cards.end(), address) == cards.end())
            cards.push_back(address);
    }
    freeifaddrs(list);
    // A computer without a network card still reaches devices on itself.
    std::vector<uint32_t>& table = cards.empty() ? loopback : cards;
    if (table.empty() || table.size() >= kMaxLocalAddresses)
        return false;
    std::lock_guard<std::mutex> guard(mutex_);
    localAddresses_ = table;
    if (localBindAddress_ == 0 ||
        std::find(localAddresses_.begin(), localAddresses_.end(), localBindAddress_) == localAddresses_.end())
        localBindAddress_ = localAddresses_.front();
    return true;
}

std::vector<uint32_t> CNetManager::LocalAddresses()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return localAddresses_;
}

uint32_t CNetManager::LocalBindAddress()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return localBindAddress_;
}

uint32_t ResolveAddress(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) == 1)
        return parsed.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &answer) != 0 || answer == nullptr)
        return 0;
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(answer);
    return address;
}
