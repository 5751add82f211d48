#include "netclient/Talkback.h"

#include <cstring>
#include <mutex>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/TalkFraming.h"
#include "netclient/TextField.h"

namespace {

constexpr uint32_t kRecordDeviceType = 132;  // in the talk record of the open answer
constexpr int kNoticeTalkLost = 2;

}  // namespace

CTalkback::CTalkback(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel), noticeWindow_(noticeWindow)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CTalkback::~CTalkback() = default;

int CTalkback::Open(const char* address, uint16_t port, const char* idText, const char* user,
                    const char* password, NET_TALK_CALLBACK callback, uintptr_t userValue,
                    WinHandle noticeWindow)
{
    if (address == nullptr || channel_ == nullptr || std::strlen(address) >= sizeof info_.address)
        return ERR_BAD_ARGUMENT;
    {
        std::lock_guard<NoticeLock> guard(receiveLock_);
        callback_ = callback;
        userValue_ = userValue;
    }
    if (noticeWindow != nullptr)
        noticeWindow_ = noticeWindow;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kTalk, kOpenTalk, user, password, idText, spec))
        return ERR_BAD_ARGUMENT;
    spec.keepAliveTimeMs = 15000;
    spec.keepAliveIntervalMs = 5000;
    // The open answer itself is a packet: blocks are cut only after it.
    bareBlocks_ = false;
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    if (rc != 0) {
        // An answer too long for the body (or one that came as the wait ran
        // out) turned receiving on: off without the receive lock, since the
        // talk behind it may be in a callback that waits for a lock the
        // caller holds; nothing behind that one reaches a callback.
        receiving_ = 0;
        return rc;
    }

    AdoptRecord(body, address, port, user, userValue);
    SetDeviceId(0xFFFFFFFFu);
    SetOpen(true);
    SetReceiving(1);
    return 0;
}

void CTalkback::AdoptRecord(const unsigned char* record, const char* address, uint16_t port, const char* user,
                            uintptr_t userValue)
{
    _TALK_INFO_S info{};
    info.handle = this;
    CopyText(info.address, sizeof info.address, address);
    info.port = port;
    std::memcpy(info.deviceText, record + 4, sizeof info.deviceText - 1);
    CopyText(info.user, sizeof info.user, user);
    // The password stays out of the record: it is the caller's own, and the
    // record travels in notices and window messages.
    info.userValue = userValue;
    info.deviceType = WordAt(record, kRecordDeviceType);
    info.one = 1;
    info.record136 = WordAt(record, 136);
    info.record140 = WordAt(record, 140);
    info.record144 = WordAt(record, 144);
    info.record148 = WordAt(record, 148);
    // Not under the receive lock: talk right behind the open answer may
    // already be in the callback.
    std::lock_guard<std::mutex> state(infoLock_);
    std::memcpy(talkRecord_, record, sizeof talkRecord_);
    info_ = info;
}

void CTalkback::AdoptCenter(const unsigned char* block, const char* address, uint16_t port, const char* user,
                            NET_TALK_CALLBACK callback, uintptr_t userValue, uint32_t deviceId)
{
    // Decided before the handler returns, so before the device's first talk
    // bytes on this connection are cut.
    bareBlocks_ = UsesBareTalkBlocks(WordAt(block, kRecordDeviceType));
    {
        std::lock_guard<NoticeLock> guard(receiveLock_);
        callback_ = callback;
        userValue_ = userValue;
    }
    AdoptRecord(block, address, port, user, userValue);
    SetDeviceId(deviceId);
    SetOpen(true);
    SetReceiving(0);
}

void CTalkback::OnOpenAnswer(const COMM_HEAD& head, const unsigned char* body, uint32_t length)
{
    if (head.result != 0 || length < kRecordDeviceType + 4)
        return;
    bareBlocks_ = UsesBareTalkBlocks(WordAt(body, kRecordDeviceType));
    // Audio the device sends right behind its answer reaches the callback
    // (set before the open) instead of being dropped while the opener wakes.
    receiving_ = 1;
}

int CTalkback::Send(const void* data, uint32_t length)
{
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return ERR_FAILURE;
    unsigned char head[kCommHeadSize] = {};
    PutWord(head, 0, kCommMagic);
    PutWord(head, 4, kCmdTalkData);
    PutWord(head, 24, length);
    return channel->SendGather({{head, kCommHeadSize}, {data, length}}) == 0 ? int(ERR_SUCCESS)
                                                                             : int(ERR_SEND_FAILED);
}

void CTalkback::Stop()
{
    SetOpen(false);
    SetReceiving(0);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

_TALK_INFO_S CTalkback::Info()
{
    std::lock_guard<std::mutex> state(infoLock_);
    return info_;
}

NoticeRecord* CTalkback::GetCloseMsg()
{
    if (!IsOpen())
        return nullptr;
    SetOpen(false);
    SetReceiving(0);
    return RaiseCloseNotice(kNoticeTalkLost, noticeWindow_, [this] { return Info(); });
}

void CTalkback::SetReceiving(int value)
{
    SetReceivingSwitch(receiveLock_, receiving_, value);
}

int CTalkback::IsReceiving()
{
    return ReadReceivingSwitch(receiveLock_, receiving_);
}

bool CTalkback::OnTalkData(const unsigned char* data, uint32_t length)
{
    std::lock_guard<NoticeLock> guard(receiveLock_);
    if (receiving_ == 0 || callback_ == nullptr)
        return true;
    try {
        callback_(this, data, length, userValue_);
    } catch (...) {
    }
    return true;
}
