#include "netclient/Broadcast.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/Scramble.h"
#include "netclient/base/ThreadCache.h"

namespace {

constexpr uint32_t kBroadcastSelectorWord = 1;  // the open request's selector of a broadcast
constexpr uint32_t kCmdBroadcastStop = 4;
constexpr int kNoticeOpenFailed = 6;
constexpr int kNoticeBroadcastLost = 7;

void CopyText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

// --- one device ------------------------------------------------------------------

CVoiceBroadcast::CVoiceBroadcast(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel), noticeWindow_(noticeWindow)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CVoiceBroadcast::~CVoiceBroadcast()
{
    WipeSecret(&password_[0], password_.size());
}

void CVoiceBroadcast::SetTarget(const char* address, uint16_t port, const char* idText, const char* user,
                                const char* password)
{
    std::lock_guard<std::mutex> guard(mutex_);
    address_ = address;
    port_ = port;
    idText_ = idText;
    user_ = user;
    WipeSecret(&password_[0], password_.size());
    password_ = password;
}

int CVoiceBroadcast::Open()
{
    OpenSpec spec;
    std::string address, idText, user, password;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        address = address_;
        spec.port = port_;
        idText = idText_;
        user = user_;
        password = password_;
    }
    const uint32_t resolved = ResolveAddress(address.c_str());
    if (channel_ == nullptr || resolved == 0)
        return ERR_BAD_ARGUMENT;
    spec.address = ntohl(resolved);
    spec.channelType = ChannelBase::kBroadcast;
    spec.command = kOpenTalk;
    spec.selector = kBroadcastSelectorWord;
    spec.user = user.c_str();
    spec.password = password.c_str();
    spec.idText = idText.c_str();
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    WipeSecret(&password[0], password.size());
    if (rc != 0)
        return rc;
    if (unlisted_) {
        // Deleted while it connected: nobody holds it any more.
        channel_->DisconnectChannel();
        return ERR_CONNECTION_LOST;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::memcpy(record_, body, sizeof record_);
        openedAddress_ = address;
        openedPort_ = spec.port;
        openedIdText_ = idText;
        everOpened_ = true;
        selector_ = WordAt(record_, 136);
    }
    SetDeviceId(0xFFFFFFFFu);
    SetOpen(true);
    return 0;
}

void CVoiceBroadcast::AdoptCenter(const unsigned char* block, const char* address, uint16_t port,
                                  const char* idText, const char* user, const char* password,
                                  uint32_t deviceId)
{
    SetTarget(address, port, idText, user, password);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::memcpy(record_, block, sizeof record_);
        selector_ = WordAt(record_, 136);
    }
    SetDeviceId(deviceId);
    SetOpen(true);
}

bool CVoiceBroadcast::Matches(const char* address, uint16_t port, const char* idText)
{
    std::lock_guard<std::mutex> guard(mutex_);
    return everOpened_ && openedAddress_ == address && openedPort_ == port && openedIdText_ == idText;
}

bool CVoiceBroadcast::SendBlock(ChannelBase& channel, const void* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return false;
    unsigned char head[kCommHeadSize] = {};
    PutWord(head, 0, kCommMagic);
    PutWord(head, 4, kCmdTalkData);
    PutWord(head, 24, length);
    return channel.SendGather({{head, kCommHeadSize}, {data, length}}) == 0;
}

void CVoiceBroadcast::Stop(ChannelBase& channel)
{
    unsigned char stop[kCommHeadSize] = {};
    PutWord(stop, 0, kCommMagic);
    PutWord(stop, 4, kCmdBroadcastStop);
    PutWord(stop, 16, 1);
    // Cleared first: the disconnect below is ours, not a lost connection.
    unlisted_ = true;
    SetOpen(false);
    // A forked child's copy of the parent's device tells it nothing (and
    // takes no send lock, which a parent's send may hold for good there).
    if (!Inherited())
        channel.Send(stop, sizeof stop);
    channel.DisconnectChannel();
}

_BROADCAST_DEV_INFO_S CVoiceBroadcast::Info()
{
    std::lock_guard<std::mutex> guard(mutex_);
    _BROADCAST_DEV_INFO_S info{};
    info.handle = this;
    CopyText(info.address, sizeof info.address, address_);
    info.port = port_;
    CopyText(info.idText, sizeof info.idText, idText_);
    CopyText(info.user, sizeof info.user, user_);
    // The password stays out: the record travels in notices and window messages.
    info.one = 1;
    info.record132 = WordAt(record_, 132);
    info.audioSelector = WordAt(record_, 136);
    return info;
}

NoticeRecord* CVoiceBroadcast::GetCloseMsg()
{
    if (!IsOpen())
        return nullptr;
    SetOpen(false);
    return RaiseCloseNotice(kNoticeBroadcastLost, noticeWindow_, [this] { return Info(); });
}

void CVoiceBroadcast::RaiseOpenFailed()
{
    if (unlisted_ || (GetNoticeCallback() == nullptr && noticeWindow_ == nullptr))
        return;
    _BROADCAST_DEV_INFO_S record = Info();
    DeliverNotice(kNoticeOpenFailed, &record, noticeWindow_, true);
}

// --- the manager -------------------------------------------------------------------

namespace {
BroadcastManager* g_manager = nullptr;
}  // namespace

BroadcastManager& BroadcastManager::Instance()
{
    // Never destroyed: open threads may still run when the process ends. A
    // forked child gets a manager of its own, not started: the parent's
    // broadcast, its devices, its open threads and its lock (held by a block
    // that waits for room at a device for as long as the send waits) stay
    // the parent's, untouched.
    static std::once_flag once;
    std::call_once(once, [] {
        g_manager = new BroadcastManager;
        pthread_atfork(nullptr, nullptr, [] { g_manager = new BroadcastManager; });
    });
    return *g_manager;
}

void BroadcastManager::Start(void* noticeWindow)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (noticeWindow != nullptr)
        noticeWindow_ = noticeWindow;
    started_ = true;
}

bool BroadcastManager::Close()
{
    std::vector<Entry> taken;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!started_)
            return false;
        taken.swap(devices_);
        started_ = false;
    }
    StopAndRelease(taken);
    return true;
}

bool BroadcastManager::Started()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return started_;
}

void* BroadcastManager::NoticeWindow()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return noticeWindow_;
}

size_t BroadcastManager::DeviceCount()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return devices_.size();
}

// Outside the list's lock: a device's disconnect may come back to the list
// (a center-mode connection takes itself off it), and the last reference
// parks the device and ends its channel.
void BroadcastManager::StopAndRelease(const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        entry.device->Stop(*entry.channel);
        entry.channel->Release();
    }
}

int BroadcastManager::Add(const char* address, uint16_t port, const char* idText, const char* user,
                          const char* password, void** outHandle)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!started_)
        return ERR_FAILURE;
    const Entry* reused = nullptr;
    for (const Entry& entry : devices_) {
        if (entry.client == nullptr || !entry.device->Matches(address, port, idText))
            continue;
        if (entry.client->IsConnected() || entry.device->IsOpen()) {
            *outHandle = entry.device;
            return 0;
        }
        reused = &entry;
        break;
    }
    Entry entry{};
    if (reused != nullptr) {
        entry = *reused;
    } else {
        entry.client = new (std::nothrow) ClientTCP;
        if (entry.client == nullptr)
            return ERR_NOT_CREATED;
        if (!entry.client->Made()) {
            delete entry.client;
            return ERR_NOT_CREATED;
        }
        entry.channel = entry.client;
        entry.device = new (std::nothrow) CVoiceBroadcast(entry.client, noticeWindow_);
        if (entry.device == nullptr) {
            delete entry.client;
            return ERR_NOT_CREATED;
        }
        entry.channel->AddRef();  // the list's
        devices_.push_back(entry);
    }
    entry.device->SetTarget(address, port, idText, user, password);
    StartOpen(entry);
    *outHandle = entry.device;
    return 0;
}

// With the lock held. The thread's channel reference is taken here, so a
// delete before the thread runs cannot free the device under it. Nobody
// waits for the open: the thread is a kept one that the library's unload
// waits for.
void BroadcastManager::StartOpen(const Entry& entry)
{
    entry.channel->AddRef();
    CVoiceBroadcast* device = entry.device;
    ChannelBase* channel = entry.channel;
    threadcache::RunUnowned([this, device, channel] {
        int rc = ERR_FAILURE;
        try {
            rc = device->Open();
        } catch (...) {
        }
        // Told before the reference goes: a delete meanwhile may leave this
        // the last one.
        if (rc != 0) {
            LogPrint(6, "broadcast open failed(%d),addr=%s[%s(%d)]", rc, channel->GetPeerText().c_str(),
                     __FILE__, __LINE__);
            device->RaiseOpenFailed();
        }
        channel->Release();
        std::lock_guard<std::mutex> guard(mutex_);
        --openThreads_;
        threadsChanged_.notify_all();
    });
    ++openThreads_;
}

bool BroadcastManager::WaitForOpens(int realTimeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex_);
    return threadsChanged_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                                    [&] { return openThreads_ == 0; });
}

bool BroadcastManager::AddCenter(CVoiceBroadcast& device, ChannelBase& channel)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!started_)
        return false;
    channel.AddRef();  // the list's
    devices_.push_back(Entry{&device, &channel, nullptr});
    return true;
}

bool BroadcastManager::TakeOff(CVoiceBroadcast& device)
{
    ChannelBase* listed = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const Entry& entry) { return entry.device == &device; });
        if (it == devices_.end())
            return false;
        listed = it->channel;
        devices_.erase(it);
    }
    listed->Release();
    return true;
}

int BroadcastManager::Remove(CVoiceBroadcast& device)
{
    ChannelBase* listed = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A forked child's delete of a device its parent added is the close
        // of an inherited handle: it lets go of the child's copy, whether or
        // not the child started a broadcast of its own (the device is on
        // the parent's list, never on this one). A device that connected in
        // is the parent's center-mode service's, not the child's to close.
        if (!started_ && !(device.Inherited() && !device.ConnectedIn()))
            return ERR_FAILURE;
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const Entry& entry) { return entry.device == &device; });
        if (it != devices_.end()) {
            listed = it->channel;
            devices_.erase(it);
        }
    }
    // The caller's handle holds a reference on the channel, so it outlives
    // the stop also when the list's reference was the other one.
    if (ChannelBase* channel = listed != nullptr ? listed : device.GetChannel())
        device.Stop(*channel);
    if (listed != nullptr)
        listed->Release();
    return 0;
}

int BroadcastManager::Info(CVoiceBroadcast& device, _BROADCAST_DEV_INFO_S& record)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Entry& entry : devices_) {
        if (entry.device == &device) {
            record = device.Info();
            return 0;
        }
    }
    return ERR_FAILURE;
}

int BroadcastManager::AllInfo(_BROADCAST_DEV_INFO_S* buffer, uint32_t& sizeInOut)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const uint64_t needed = uint64_t(devices_.size()) * sizeof(_BROADCAST_DEV_INFO_S);
    if (buffer != nullptr && sizeInOut < needed) {
        sizeInOut = uint32_t(needed);
        return ERR_TOO_LARGE;
    }
    sizeInOut = uint32_t(needed);
    if (buffer == nullptr)
        return 0;
    for (size_t i = 0; i < devices_.size(); ++i)
        buffer[i] = devices_[i].device->Info();
    return 0;
}

bool BroadcastManager::SelectorReaches(uint32_t selector, uint32_t audioSelector)
{
    return audioSelector == selector || (selector == kEverySelector && audioSelector == 0);
}

int BroadcastManager::Send(const void* data, uint32_t length, uint32_t selector)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!started_)
        return ERR_FAILURE;
    if (length > kMaxBlock)
        return ERR_TOO_LARGE;
    // Only devices whose open succeeded: one still opening has not had its
    // answer, and one that failed or was lost has no connection to write to.
    for (const Entry& entry : devices_) {
        if (entry.device->IsOpen() && SelectorReaches(selector, entry.device->AudioSelector()))
            entry.device->SendBlock(*entry.channel, data, length);
    }
    return 0;
}
