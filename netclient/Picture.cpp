/*
 * Opens a picture channel to a device, sends capture requests on it and passes finished pictures
 * on. Open runs the handshake through RunChannelOpen, copies the device's answer into an
 * information record and only then turns receiving on. Capture just sends; the picture comes back
 * in pieces through OnPicturePacket, which joins them in pictures_. Two locks divide the state:
 * lock_ covers the receiving path, infoLock_ the record that Info copies.
 */
#include "netclient/Picture.h"

#include <cstring>
#include <mutex>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/TextField.h"

namespace {

constexpr uint32_t kStreamFormats = 156;
constexpr uint32_t kStreamFormatSize = 28;
constexpr int kNoticePictureLost = 13;
constexpr uint32_t kCmdCapturePicture = 103;

}  // namespace

CPicFile::CPicFile(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel), noticeWindow_(noticeWindow)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CPicFile::~CPicFile() = default;

int CPicFile::Open(const char* address, uint16_t port, const char* idText, const char* user,
                   const char* password, const _OPEN_PICTURE_INFO_S& record, WinHandle noticeWindow)
{
    // A null window keeps the one given to the constructor.
    if (noticeWindow != nullptr)
        noticeWindow_ = noticeWindow;
    if (address == nullptr || channel_ == nullptr || std::strlen(address) >= sizeof info_.address)
        return ERR_BAD_ARGUMENT;
    // The channel number picks one of the device's four stream formats.
    if (record.channel > 3)
        return ERR_BAD_ARGUMENT;
    if (!pictures_.HasBuffer())
        return ERR_FAILURE;  // the picture channel's answer for what could not be made
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kPicture, kOpenPicture, user != nullptr ? user : "",
                      password != nullptr ? password : "", idText != nullptr ? idText : "", spec))
        return ERR_BAD_ARGUMENT;
    // OnPicturePacket takes the callback and its arguments from record_, so it must be filled
    // before receiving goes on below.
    record_ = record;
    spec.selector = record.channel;
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    if (rc != 0)
        return rc;

    std::memcpy(deviceInfo_, body, sizeof deviceInfo_);
    // Channel 3 starts at 156 + 3 * 28 = 240 and ends at 268, exactly the size of deviceInfo_; the
    // channel check above keeps this read in bounds.
    const unsigned char* format = deviceInfo_ + kStreamFormats + record.channel * kStreamFormatSize;
    _PICTURE_INFO_S info{};
    info.handle = this;
    CopyText(info.address, sizeof info.address, address);
    info.port = port;
    CopyText(info.idText, sizeof info.idText, idText);
    CopyText(info.user, sizeof info.user, user);
    // The password stays out of the record: it is the caller's own, and the
    // record travels in the close notice and window messages.
    info.userValue = record.userValue;
    info.one = 1;
    info.record0 = WordAt(deviceInfo_, 0);
    info.replyWord8 = WordAt(reply.head, 8);
    info.replyWord12 = WordAt(reply.head, 12);
    info.channel = record.channel;
    info.record148 = WordAt(deviceInfo_, 148);
    info.record152 = WordAt(deviceInfo_, 152);
    info.width = WordAt(format, 8);
    info.height = WordAt(format, 4);
    info.videoType = WordAt(format, 0);
    info.word8 = record.word8;
    info.callback = record.callback;
    info.context = record.context;
    info.deviceId = WordAt(deviceInfo_, 132);
    {
        std::lock_guard<std::mutex> state(infoLock_);
        // The record is built in a local and copied in one step, so Info never returns a
        // half-filled one.
        info_ = info;
    }
    {
        // Receiving is still off: no callback holds the lock.
        std::lock_guard<NoticeLock> guard(lock_);
        pictures_.Reset();
    }
    SetDeviceId(info.deviceId);
    // Until this call GetCloseMsg returns null, so a connection lost earlier raises no notice.
    SetOpen(true);
    SetReceiving(1);
    return 0;
}

int CPicFile::Capture()
{
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return ERR_FAILURE;
    unsigned char request[kCommHeadSize] = {};
    PutWord(request, 0, kCommMagic);
    PutWord(request, 4, kCmdCapturePicture);
    // Success means only that the request went out; the picture arrives later on the receive path.
    // Any send error becomes ERR_FAILURE.
    return channel->Send(request, sizeof request) == 0 ? ERR_SUCCESS : ERR_FAILURE;
}

void CPicFile::Close()
{
    // The open flag goes down before the disconnect, so GetCloseMsg finds the object closed and
    // raises no notice for the caller's own close.
    SetOpen(false);
    SetReceiving(0);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

_PICTURE_INFO_S CPicFile::Info()
{
    std::lock_guard<std::mutex> state(infoLock_);
    return info_;
}

NoticeRecord* CPicFile::GetCloseMsg()
{
    if (!IsOpen())
        return nullptr;
    SetReceiving(0);
    return RaiseCloseNotice(kNoticePictureLost, noticeWindow_, [this] { return Info(); });
}

void CPicFile::SetReceiving(int value)
{
    SetReceivingSwitch(lock_, receiving_, value);
}

int CPicFile::IsReceiving()
{
    return ReadReceivingSwitch(lock_, receiving_);
}

bool CPicFile::OnPicturePacket(const unsigned char* packet, uint32_t length)
{
    std::lock_guard<NoticeLock> guard(lock_);
    // Packets that come while receiving is off are dropped but still count as handled.
    if (receiving_ == 0)
        return true;
    const unsigned char* picture = nullptr;
    uint32_t pictureLength = 0;
    // OnPiece stands first in the condition so that pieces are consumed even when the caller gave
    // no callback.
    if (pictures_.OnPiece(packet, length, picture, pictureLength) && record_.callback != nullptr)
        record_.callback(this, picture, pictureLength, record_.userValue, record_.context);
    return true;
}
