/*
 * Opens a login session over its channel, keeps the login information the device answers with, and
 * turns the device's later server messages into notices. Login and AdoptCenter are two ways into
 * the same state: they fill the session's records, mark it open and switch receiving on last. From
 * then on a server message is handled under the notice lock, copied into a record the session owns
 * and posted from there. Logout and a lost channel switch receiving off, after which arriving
 * messages are dropped.
 */
#include "netclient/Login.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <new>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/TextField.h"
#include "netclient/base/NetClock.h"

namespace {

// Counts the terminating zero: Login accepts an address of 131 characters and refuses one of 132.
constexpr uint32_t kAddressField = 132;
constexpr uint32_t kPiece = 1024;
constexpr uint32_t kFirstBytes = 23;

}  // namespace

bool NoticeLock::TryTake()
{
    bool expected = false;
    if (!held_.compare_exchange_strong(expected, true))
        return false;
    // Written only once the flag is won, so a thread that finds its own id here really holds the
    // lock.
    holder_.store(std::this_thread::get_id());
    return true;
}

// A waiter counts itself in under the mutex before it looks again, and a
// releaser clears the flag before it looks at the count: either the
// releaser sees the waiter and wakes it, or the waiter sees the flag clear.
void NoticeLock::lock()
{
    if (TryTake())
        return;
    std::unique_lock<std::mutex> guard(mutex_);
    ++waiters_;
    // The predicate takes the lock itself, so the wait ends with it owned; a woken thread that
    // loses the race sleeps again.
    released_.wait(guard, [&] { return TryTake(); });
    --waiters_;
}

void NoticeLock::unlock()
{
    // Cleared before the flag: once held_ is false another thread may store its own id, which a
    // later clear would wipe out.
    holder_.store(std::thread::id());
    held_.store(false);
    if (waiters_.load() == 0)
        return;
    // Holding the mutex keeps the wake-up from falling between a waiter's failed look and its
    // sleep, where it would be lost.
    std::lock_guard<std::mutex> guard(mutex_);
    released_.notify_all();
}

bool NoticeLock::TryLockFor(uint32_t timeoutMs)
{
    if (TryTake())
        return true;
    std::unique_lock<std::mutex> guard(mutex_);
    ++waiters_;
    CNetClock& clock = NetClock();
    const bool taken =
        clock.WaitUntil(guard, released_, clock.NowMs() + timeoutMs, [&] { return TryTake(); });
    --waiters_;
    return taken;
}

void SetReceivingSwitch(NoticeLock& lock, std::atomic<int>& receiving, int value)
{
    // Switching on what an open answer switched on already waits for
    // nothing.
    if (lock.HeldByThisThread() || (value != 0 && receiving.load() == value)) {
        // NoticeLock is not recursive: a callback switching its own channel would otherwise wait
        // out the full second for a lock its own thread holds.
        receiving = value;
        return;
    }
    // When switching off, getting the lock means a delivery under way has ended and the next one
    // reads 0. If the second runs out, that delivery may still be running when this returns.
    const bool taken = lock.TryLockFor(1000);
    receiving = value;
    if (taken)
        lock.unlock();
}

int ReadReceivingSwitch(NoticeLock& lock, const std::atomic<int>& receiving)
{
    std::lock_guard<NoticeLock> guard(lock);
    return receiving;
}

CLogin::~CLogin() = default;

CLogin::CLogin(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel),
      noticeWindow_(noticeWindow),
      ringCData_(new (std::nothrow) unsigned char[4 * size_t(kDataCapacity)])
{
    if (channel_ != nullptr)
        channel_->Bind(this);
    // The entries share one block of 4 x 65536 = 262144 bytes, entry 2 starting at byte 131072. If
    // the allocation failed, the pointers are null and OnDataPiece stores no data, though its
    // notices still go out.
    for (int i = 0; i < 4; ++i)
        ringC_[i].data = ringCData_ ? ringCData_.get() + size_t(i) * kDataCapacity : nullptr;
}

int CLogin::Login(const char* address, uint16_t port, const char* idText, const char* user,
                  const char* password, uintptr_t userValue, WinHandle noticeWindow)
{
    if (noticeWindow != nullptr)
        noticeWindow_ = noticeWindow;
    if (address == nullptr || idText == nullptr || channel_ == nullptr)
        return ERR_BAD_ARGUMENT;
    // The address text must fit the login information's field.
    if (std::strlen(address) >= kAddressField)
        return ERR_BAD_ARGUMENT;
    scramblerB_ = true;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kLoginSession, kOpenLogin, user, password, idText, spec))
        return ERR_BAD_ARGUMENT;
    address_ = htonl(spec.address);
    port_ = port;
    spec.sendErrorAsCode = true;
    spec.keepAliveTimeMs = 30000;
    spec.keepAliveIntervalMs = 5000;
    // Starts zeroed, so parts a short reply leaves unfilled do not carry stack contents into the
    // login information.
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    scramblerB_ = reply.scramblerB;
    if (rc != 0)
        return rc;

    std::memcpy(deviceInfo_, body, sizeof deviceInfo_);
    _SERVER_INFO_S info{};
    info.handle = this;
    CopyText(info.address, sizeof info.address, address);
    info.port = port;
    // Bytes 4 to 35 of the device record hold the name. Rename writes both places, so they must
    // stay in step.
    std::memcpy(info.deviceName, deviceInfo_ + 4, 32);
    info.deviceId = WordAt(deviceInfo_, 132);
    CopyText(info.user, sizeof info.user, user);
    info.userValue = userValue;
    info.one = 1;
    info.record0 = WordAt(deviceInfo_, 0);
    info.replyWord8 = WordAt(reply.head, 8);
    info.replyVersion = WordAt(reply.head, 12);
    info.replyWord16 = WordAt(reply.head, 16);
    info.record136 = WordAt(deviceInfo_, 136);
    info.deviceType = WordAt(deviceInfo_, 140);
    info.record144 = WordAt(deviceInfo_, 144);
    info.record148 = WordAt(deviceInfo_, 148);
    info.record152 = WordAt(deviceInfo_, 152);
    std::memcpy(info.streamFormats, deviceInfo_ + 156, sizeof info.streamFormats);
    {
        // The record is built aside and assigned whole, so ServerInfo never copies a half-filled
        // one.
        std::lock_guard<std::mutex> state(infoLock_);
        serverInfo_ = info;
    }
    {
        // Receiving is still off: no notice holds the lock.
        std::lock_guard<NoticeLock> guard(noticeLock_);
        userValue_ = userValue;
        upgradeState_.handle = this;
        upgradeState_.userValue = userValue;
    }
    SetDeviceId(info.deviceId);
    SetOpen(true);
    // Comes last because OnServerMessage drops everything while the switch is 0: no notice goes
    // out before its handle and user value are set.
    SetReceiving(1);
    return 0;
}

// deviceInfo must point to at least 268 bytes, since the record is copied whole with no length to
// check.
void CLogin::AdoptCenter(const _SERVER_INFO_S& info, const unsigned char* deviceInfo)
{
    {
        std::lock_guard<std::mutex> state(infoLock_);
        std::memcpy(deviceInfo_, deviceInfo, sizeof deviceInfo_);
        serverInfo_ = info;
        serverInfo_.handle = this;
    }
    {
        std::lock_guard<NoticeLock> guard(noticeLock_);
        userValue_ = info.userValue;
        upgradeState_.handle = this;
        upgradeState_.userValue = info.userValue;
    }
    SetDeviceId(info.deviceId);
    SetOpen(true);
    SetReceiving(1);
}

void CLogin::Logout()
{
    // Must precede the disconnect: GetCloseMsg returns null for a session that is not open, which
    // is what keeps a logout from raising the login-lost notice.
    SetOpen(false);
    SetReceiving(0);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

_SERVER_INFO_S CLogin::ServerInfo()
{
    std::lock_guard<std::mutex> state(infoLock_);
    return serverInfo_;
}

NoticeRecord* CLogin::GetCloseMsg()
{
    if (!IsOpen())
        return nullptr;
    SetReceiving(0);
    LogPrint(6, "CLogin::登录通道断开(%s)[%s(%d)]",
             channel_ != nullptr ? channel_->GetPeerText().c_str() : "", __FILE__, __LINE__);
    return RaiseCloseNotice(kNoticeLoginLost, noticeWindow_, [this] { return ServerInfo(); });
}

void CLogin::SetReceiving(int value)
{
    SetReceivingSwitch(noticeLock_, receiving_, value);
}

int CLogin::IsReceiving()
{
    return ReadReceivingSwitch(noticeLock_, receiving_);
}

// Callers hold noticeLock_, under which the user value is written.
void CLogin::FillHead(_SERVER_MSG_HEAD_S& head)
{
    head.handle = this;
    head.userValue = userValue_;
    head.address = address_;
    head.port = port_;
}

// Runs under noticeLock_, which guards ring and position. A short body is padded with zeros, so
// nothing of the slot's previous message shows through, and a long one is cut to the record's
// size.
template <typename Record>
void CLogin::PostRing(Record (&ring)[4], uint32_t& position, const unsigned char* body, uint32_t length,
                      int code)
{
    Record& entry = ring[position];
    FillHead(entry.head);
    std::memset(entry.body, 0, sizeof entry.body);
    std::memcpy(entry.body, body, length < sizeof entry.body ? length : sizeof entry.body);
    PostNotice(code, &entry, sizeof entry, noticeWindow_);
    position = (position + 1) % 4;
}

void CLogin::OnServerMessage(const COMM_HEAD& head, const unsigned char* body, uint32_t length)
{
    std::lock_guard<NoticeLock> guard(noticeLock_);
    if (receiving_ == 0)
        return;
    switch (head.command) {
    // Commands 8 and 100 share ringA_, as 101 and 102 share ringB_, so either command of a pair
    // uses up slots of the other.
    case 8: PostRing(ringA_, positionA_, body, length, kNoticeServerMsg8); break;
    case 100: PostRing(ringA_, positionA_, body, length, kNoticeServerMsg100); break;
    case 102: PostRing(ringB_, positionB_, body, length, kNoticeServerMsg102); break;
    case 101: PostRing(ringB_, positionB_, body, length, kNoticeServerMsg101); break;
    case 21: PostRing(ringD_, positionD_, body, length, kNoticeBlockMsg); break;
    case 104:
        FillHead(extra_.head);
        std::memset(extra_.body, 0, sizeof extra_.body);
        std::memcpy(extra_.body, body, length < sizeof extra_.body ? length : sizeof extra_.body);
        PostNotice(kNoticeExtraMsg, &extra_, sizeof extra_, noticeWindow_);
        break;
    case 20: OnDataPiece(head, body, length); break;
    default: break;
    }
}

// Gathers one message from numbered pieces: param is the index from 0, sequence the number of
// pieces. The ring position moves only when the last index arrives, so until then the pieces go
// into the same entry.
void CLogin::OnDataPiece(const COMM_HEAD& head, const unsigned char* body, uint32_t length)
{
    _SERVER_MSG_DATA_S& entry = ringC_[positionC_];
    const uint32_t index = head.param;
    const uint32_t count = head.sequence;
    entry.word12 = head.version;
    if (index == 0) {
        FillHead(entry.head);
        // A first piece of 1024 bytes puts 23 here and 1001 in the data buffer; piece 1 then lands
        // at 1024 - 23 = 1001, right behind them.
        const uint32_t first = length < kFirstBytes ? length : kFirstBytes;
        std::memset(entry.first, 0, sizeof entry.first);
        std::memcpy(entry.first, body, first);
        if (length > first && entry.data != nullptr && length - first <= kDataCapacity)
            std::memcpy(entry.data, body + first, length - first);
    } else {
        // A piece lands at index x 1024 - 23 of the entry's bounded buffer; one
        // that would pass its end is dropped.
        const uint64_t offset = uint64_t(index) * kPiece - kFirstBytes;
        // Computed in 64 bits: in 32, index 4194305 would wrap to offset 1001 and pass this check.
        if (entry.data != nullptr && offset + length <= kDataCapacity)
            std::memcpy(entry.data + offset, body, length);
    }
    if (uint64_t(index) + 1 != count)
        return;
    // Derived from the last piece alone: index 2 with 500 bytes gives 2048 + 500 - 23 = 2525. It
    // is signed because a lone piece under 23 bytes comes out negative and counts as 0. The upper
    // clamp also bounds the copy in PostDataNotice.
    const int64_t total = int64_t(index) * kPiece + length - kFirstBytes;
    entry.totalLength = uint32_t(total < 0 ? 0 : total > int64_t(kDataCapacity) ? kDataCapacity : total);
    PostDataNotice(entry);
    positionC_ = (positionC_ + 1) % 4;
}

// A window's copy of a data message carries its data behind the record,
// and the copy's data pointer points there.
void CLogin::PostDataNotice(_SERVER_MSG_DATA_S& entry)
{
    if (!NoticeGoesToWindow(noticeWindow_)) {
        PostNoticeCopy(kNoticeDataMsg, &entry, nullptr, 0, noticeWindow_);
        return;
    }
    const size_t dataBytes = entry.data != nullptr ? entry.totalLength : 0;
    const size_t bytes = sizeof entry + dataBytes;
    std::shared_ptr<unsigned char> copy(new (std::nothrow) unsigned char[bytes],
                                        std::default_delete<unsigned char[]>());
    if (copy == nullptr)
        return;
    // Only this local record gets the new pointer; the ring entry must keep pointing at its own
    // buffer for the messages that reuse it.
    _SERVER_MSG_DATA_S record = entry;
    record.data = dataBytes != 0 ? copy.get() + sizeof entry : nullptr;
    std::memcpy(copy.get(), &record, sizeof record);
    if (dataBytes != 0)
        std::memcpy(copy.get() + sizeof entry, entry.data, dataBytes);
    PostNoticeCopy(kNoticeDataMsg, &entry, std::move(copy), bytes, noticeWindow_);
}

void CLogin::OnUpgradeState(const COMM_HEAD& head, const unsigned char*, uint32_t)
{
    std::lock_guard<NoticeLock> guard(noticeLock_);
    if (receiving_ == 0)
        return;
    // PostUpgradeProgress fills the same record from the upgrade worker, also under noticeLock_,
    // so the two notices cannot mix their states.
    upgradeState_.state = int32_t(head.param);
    // Done or failed: a new upgrade may start.
    if (upgradeState_.state == 100 || upgradeState_.state == -1)
        upgradeBusy_ = false;
    // Posted after the flag is cleared, so a callback told of 100 or -1 already finds UpgradeBusy
    // false.
    PostNotice(kNoticeUpgradeState, &upgradeState_, sizeof upgradeState_, noticeWindow_);
}
