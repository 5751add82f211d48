#include "netclient/Preview.h"

#include <cstring>
#include <mutex>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/TextField.h"

namespace {

constexpr uint32_t kStreamFormats = 156;  // four formats in the device information, one per channel
constexpr int kNoticePreviewLost = 1;

}  // namespace

CPreview::CPreview(ClientTCP* channel, WinHandle noticeWindow, MediaFrameBuilder::Feed feed)
    : channel_(channel), noticeWindow_(noticeWindow), frames_(feed)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CPreview::~CPreview() = default;

int CPreview::Open(const char* address, uint16_t port, const char* idText, const char* user,
                   const char* password, const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow)
{
    if (address == nullptr || idText == nullptr || channel_ == nullptr)
        return ERR_BAD_ARGUMENT;
    // The channel number picks one of the device's four stream formats.
    if (record.channel > 3 || std::strlen(address) >= sizeof info_.address)
        return ERR_BAD_ARGUMENT;
    if (!frames_.HasBuffer())
        return ERR_NOT_CREATED;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kLiveStream, kOpenStream, user, password, idText, spec))
        return ERR_BAD_ARGUMENT;
    spec.selector =
        uint32_t(record.channel) | uint32_t(record.subflow) << 8 | uint32_t(record.sentAlong) << 16;
    spec.sendErrorAsCode = true;
    spec.keepAliveTimeMs = 15000;
    spec.keepAliveIntervalMs = 5000;
    // Large socket buffers: with the default a stream wakes the receive
    // thread for every few pieces.
    spec.socketBufferBytes = 204800;
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    {
        // No packet of a previous stream may be taken for this one. Receiving
        // is off: no callback holds the lock.
        std::lock_guard<NoticeLock> guard(receiveLock_);
        frames_.Reset();
        pendingRecord_ = record;
        std::lock_guard<std::mutex> state(infoLock_);
        awaitingAnswer_ = true;
        streamAdopted_ = false;
    }
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    bool lost = false;
    {
        // Open before the wait ends: a loss from now on raises the notice.
        // Not under the receive lock: the frames right behind the answer
        // may already be in the callback, which may wait for a lock the
        // caller holds around this open.
        std::lock_guard<std::mutex> state(infoLock_);
        if (rc == 0)
            SetOpen(true);
        awaitingAnswer_ = false;
        lost = lostWhileOpening_;
        lostWhileOpening_ = false;
    }
    if (rc != 0 || lost) {
        // An answer that came as the wait ran out, or one too long for the
        // body, turned receiving on. Off without the receive lock: the
        // frames behind the answer may be in a callback that waits for a
        // lock the caller holds; nothing behind that one reaches a callback.
        SetOpen(false);
        receiving_ = 0;
        return rc != 0 ? rc : int(ERR_CONNECTION_LOST);
    }
    Opened(reply.head, body, address, port, user, record, noticeWindow);
    return 0;
}

void CPreview::Opened(const unsigned char* head, const unsigned char* deviceInfo, const char* address,
                      uint16_t port, const char* user, const _OPEN_PREVIEW_INFO_S& record,
                      WinHandle noticeWindow)
{
    bool adopted = false;
    {
        std::lock_guard<std::mutex> state(infoLock_);
        adopted = streamAdopted_;
    }
    if (!adopted) {
        // Receiving is still off (a datagram or center-mode open): no
        // callback holds the lock.
        std::lock_guard<NoticeLock> guard(receiveLock_);
        AdoptStream(deviceInfo, record);
    }
    {
        _PREVIEW_CHN_INFO_S info{};
        info.handle = this;
        CopyText(info.address, sizeof info.address, address);
        info.port = port;
        std::memcpy(info.deviceName, deviceInfo_ + 4, 32);
        CopyText(info.user, sizeof info.user, user);
        // The password stays out of the record: it is the caller's own, and
        // the record travels in the close notice and window messages.
        info.userValue = record.userValue;
        info.one = 1;
        info.record0 = WordAt(deviceInfo_, 0);
        info.replyWord8 = WordAt(head, 8);
        info.replyWord12 = WordAt(head, 12);
        info.channel = record.channel;
        info.record148 = WordAt(deviceInfo_, 148);
        info.record152 = WordAt(deviceInfo_, 152);
        info.format = format_;
        info.videoType = videoKind_;
        info.transport = record.transport;
        info.callback = record.callback;
        info.context = record.context;
        info.deviceId = WordAt(deviceInfo_, 132);
        std::lock_guard<std::mutex> state(infoLock_);
        openReplyValue_ = WordAt(head, 16);
        info_ = info;
        if (noticeWindow != nullptr)
            noticeWindow_ = noticeWindow;
    }
    SetDeviceId(WordAt(deviceInfo_, 132));
    SetOpen(true);
    // After a TCP open the answer turned receiving on already, and this
    // does not wait.
    SetReceiving(1);
}

void CPreview::AdoptStream(const unsigned char* deviceInfo, const _OPEN_PREVIEW_INFO_S& record)
{
    std::memcpy(deviceInfo_, deviceInfo, kDeviceInfoSize);
    record_ = record;
    subflow_ = record.subflow;
    std::memcpy(&format_, deviceInfo_ + kStreamFormats + record.channel * sizeof format_, sizeof format_);
    AdjustStreamFormat(WordAt(deviceInfo_, 140), format_, videoKind_, audioKind_);
}

void CPreview::OnOpenAnswer(const COMM_HEAD& head, const unsigned char* body, uint32_t length)
{
    if (head.result != 0 || length < kDeviceInfoSize)
        return;
    std::lock_guard<NoticeLock> guard(receiveLock_);
    std::lock_guard<std::mutex> state(infoLock_);
    if (!awaitingAnswer_)
        return;
    streamAdopted_ = true;
    AdoptStream(body, pendingRecord_);
    receiving_ = 1;
}

void CPreview::Close()
{
    SetOpen(false);
    SetReceiving(0);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

_PREVIEW_CHN_INFO_S CPreview::Info()
{
    std::lock_guard<std::mutex> state(infoLock_);
    return info_;
}

NoticeRecord* CPreview::GetCloseMsg()
{
    WinHandle window = nullptr;
    {
        std::lock_guard<std::mutex> state(infoLock_);
        if (awaitingAnswer_) {
            lostWhileOpening_ = true;
            receiving_ = 0;
            return nullptr;
        }
        window = noticeWindow_;
    }
    if (!IsOpen())
        return nullptr;
    SetReceiving(0);
    return RaiseCloseNotice(kNoticePreviewLost, window, [this] { return Info(); });
}

void CPreview::SetReceiving(int value)
{
    SetReceivingSwitch(receiveLock_, receiving_, value);
}

int CPreview::IsReceiving()
{
    return ReadReceivingSwitch(receiveLock_, receiving_);
}

bool CPreview::OnMediaPacket(const unsigned char* packet, uint32_t length)
{
    std::lock_guard<NoticeLock> guard(receiveLock_);
    if (receiving_ == 0)
        return true;
    const MediaFrameBuilder::Result result = frames_.OnPacket(packet, length, *this);
    if (result == MediaFrameBuilder::kAccepted)
        return true;
    if (result == MediaFrameBuilder::kBadPacket) {
        const MediaHead head = DecodeMediaHead(packet);
        LogPrint(4, "%d接收错误(flag=%d,sz=%d,pkno=%d)[%s(%d)]", int(GetDeviceId()), int(head.magic),
                 int(head.payloadSize), int(head.index + 1), __FILE__, __LINE__);
    }
    return false;
}

void CPreview::OnVideoFrame(const unsigned char* frame, uint32_t)
{
    Deliver(frame, videoKind_);
}

void CPreview::OnAudio(const unsigned char* payload, uint32_t)
{
    Deliver(payload, audioKind_);
}

void CPreview::Deliver(const unsigned char* data, uint32_t kind)
{
    if (record_.callback == nullptr)
        return;
    try {
        record_.callback(this, data, record_.userValue, record_.context, kind, &format_);
    } catch (...) {
        // The caller's exception must not end the receive thread.
    }
}
