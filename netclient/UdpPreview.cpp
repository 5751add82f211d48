/*
 * Opens, feeds and closes live previews over datagrams in three ways: by a request and answer on
 * the stream's own channel, as a stream a device sends to the center-mode server, and as a
 * multicast stream started, kept and stopped through MulticastStreamControl. Each way sets the
 * channel's peer before opening it. A successful open ends in Opened, which a center stream
 * reaches later through OpenedCenter. Media packets take the inherited path, or in center mode the
 * reordering engine, whose frames come back through ReorderSink. The engine runs under the receive
 * lock and only while receiving is on.
 */
#include "netclient/UdpPreview.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "netclient/ChannelOpen.h"
#include "netclient/DevlinkApi.h"
#include "netclient/MulticastControl.h"
#include "netclient/NetManager.h"
#include "netclient/OpenRequest.h"
#include "netclient/Scramble.h"
#include "netclient/base/NetClock.h"

namespace {

constexpr uint32_t kRetryPauseMs = 100;
constexpr uint32_t kCmdBye = 11;
constexpr uint32_t kOpenDatagramSize = kCommHeadSize + kOpenRequestSize;  // 140
constexpr uint32_t kByeUserAt = 12, kByePasswordAt = 29, kByeTextWidth = 17;

constexpr uint32_t kCenterReceiveBuffer = 2097152;

// Packs the stream's choice into one word, a byte apart: channel 2, subflow 1 and sentAlong 1 give
// 0x00010102.
uint32_t SelectorOf(const _OPEN_PREVIEW_INFO_S& record)
{
    return uint32_t(record.channel) | uint32_t(record.subflow) << 8 | uint32_t(record.sentAlong) << 16;
}

// Copies at most 16 bytes into a 17-byte field and writes no terminator, so the field must be
// zeroed beforehand. A text of 16 bytes is copied whole, one of 20 is cut to 16.
void PutPlain(unsigned char* field, const std::string& text)
{
    std::memcpy(field, text.data(), text.size() < kByeTextWidth ? text.size() : kByeTextWidth - 1);
}

}  // namespace

CUdpPreview::CUdpPreview(ClientUDP* channel, WinHandle noticeWindow)
    : CPreview(nullptr, noticeWindow, MediaFrameBuilder::kDatagrams), udp_(channel)
{
    if (udp_ != nullptr)
        udp_->Bind(this, this);
}

// The credentials live as long as the preview because the bye needs them; they are wiped here
// before the strings give their memory back.
CUdpPreview::~CUdpPreview()
{
    WipeSecret(&user_[0], user_.size());
    WipeSecret(&password_[0], password_.size());
}

// Must run before anything that can lead to a bye or a stop request, which are built from these
// members. Null becomes an empty text, since a std::string cannot be assigned a null pointer.
void CUdpPreview::Remember(const char* user, const char* password, const _OPEN_PREVIEW_INFO_S& record)
{
    user_ = user != nullptr ? user : "";
    password_ = password != nullptr ? password : "";
    channel_ = record.channel;
    subflow_ = record.subflow;
}

int CUdpPreview::OpenUdp(const char* address, uint16_t port, const char* idText, const char* user,
                         const char* password, const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow)
{
    if (address == nullptr || idText == nullptr || udp_ == nullptr || record.channel > 3)
        return ERR_BAD_ARGUMENT;
    if (!HasFrameBuffer())
        return ERR_NOT_CREATED;
    const uint32_t resolved = ResolveAddress(address);
    if (resolved == 0)
        return ERR_BAD_ARGUMENT;
    // Made before the socket opens, so the first media packet already finds the engine; without it
    // OnMediaPacket would take the inherited path.
    if (centerMode_)
        reorder_.reset(new devlink::CReorder(sink_, &devlink::SharedResendCounter()));
    Remember(user, password, record);
    const uint32_t selector = SelectorOf(record);

    CUdpSocketConfig socket;
    socket.receiveBufferBytes = 204800;
    udp_->SetType(ChannelBase::kLiveStream);
    udp_->SetPeer(CNetEndpoint(ntohl(resolved), port));
    if (udp_->Open(selector, socket, uint32_t(ChannelTimes::ThreadStopTimeoutMs())) != 0)
        return ERR_SEND_FAILED;

    unsigned char head[kCommHeadSize] = {};
    unsigned char body[kOpenReplyCapacity] = {};
    // At most two tries: the first is encoded with Scrambler::B, and only an ERR_REFUSED answer
    // leads to a second with Scrambler::A after 100 ms. Every other failure closes the channel and
    // returns, so code behind the loop can rely on head and body holding an accepted answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        unsigned char request[kOpenDatagramSize] = {};
        PutWord(request, 0, kCommMagic);
        PutWord(request, 4, kCmdOpen);
        PutWord(request, 24, kOpenRequestSize);
        if (!EncodeOpenRequest(kOpenStream, selector, user, password, idText,
                               attempt == 0 ? Scrambler::B : Scrambler::A, request + kCommHeadSize)) {
            udp_->DisconnectChannel();
            return ERR_BAD_ARGUMENT;
        }
        // Held from arming the reply until its result is read, so exchanges under this lock cannot
        // mix their answers.
        CAutoLock lock(&ObjectLock());
        int arrived = 0;
        // Reset and arming come before the send: an answer may arrive before Send returns, and a
        // signal left from an earlier try must not end this wait.
        udp_->ReplyEvent().Reset();
        udp_->ArmReply(&arrived, head, body, sizeof body);
        const int sent = udp_->Send(request, sizeof request);
        // Wiped before the send result is looked at, so the failure path leaves no encoded
        // credentials on the stack either.
        WipeSecret(request, sizeof request);
        if (sent != 0) {
            udp_->DisarmReply();
            udp_->DisconnectChannel();
            return ERR_SEND_FAILED;
        }
        if (!udp_->ReplyEvent().Wait(ChannelBase::ReplyWaitMs())) {
            // The armed reply points at arrived, head and body on this stack, so each way out of
            // the exchange disarms it first.
            udp_->DisarmReply();
            udp_->DisconnectChannel();
            return ERR_NO_REPLY;
        }
        udp_->DisarmReply();
        // The event can also be signalled with no answer stored; arrived is then still 0, and the
        // zeroed head must not be read as result 0, which means success.
        const uint32_t result = arrived == 0 ? uint32_t(ERR_CONNECTION_LOST) : WordAt(head, 20);
        if (result == 0)
            break;
        if (result != ERR_REFUSED || attempt != 0) {
            udp_->DisconnectChannel();
            return int(result);
        }
        // Released before the pause, so other users of the object lock do not wait out the 100 ms.
        lock.Unlock();
        NetSleepMs(kRetryPauseMs);
    }
    Opened(head, body, address, port, user, record, noticeWindow);
    return 0;
}

int CUdpPreview::OpenCenterUdp(uint32_t localAddress, uint32_t deviceAddress, const char* user,
                               const char* password, const _OPEN_PREVIEW_INFO_S& record)
{
    if (udp_ == nullptr || !HasFrameBuffer())
        return ERR_SEND_FAILED;
    centerMode_ = true;
    reorder_.reset(new devlink::CReorder(sink_, &devlink::SharedResendCounter()));
    Remember(user, password, record);
    // No open answer starts the stream: its datagrams carry the media head
    // from the first.
    udp_->SetType(ChannelBase::kLiveStream);
    udp_->SetMediaHeadOn();
    // The address is fixed but the port starts as 0 and is learnt from the device's datagrams.
    // Both settings precede Open, after which packets may arrive at once.
    udp_->SetPeer(CNetEndpoint(deviceAddress, 0));
    udp_->LearnPeerPort();
    CUdpSocketConfig socket;
    socket.address = localAddress;
    socket.receiveBufferBytes = kCenterReceiveBuffer;
    if (udp_->Open(SelectorOf(record), socket, uint32_t(ChannelTimes::ThreadStopTimeoutMs())) != 0)
        return ERR_SEND_FAILED;
    return 0;
}

// The registration's password is not kept: the information record travels
// in notices and window messages.
void CUdpPreview::OpenedCenter(const unsigned char* head, const unsigned char* deviceInfo,
                               const char* address, uint16_t port, const char* user, const char* /*password*/,
                               const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow)
{
    Opened(head, deviceInfo, address, port, user, record, noticeWindow);
    SetReceiving(0);
}

// Builds a 140-byte datagram, a 28-byte head and a 112-byte block, with the credentials at block
// offsets 12 and 29 (bytes 40 and 57 of the datagram). The send result is ignored, as the stream
// is ending either way.
void CUdpPreview::SendBye()
{
    unsigned char bye[kOpenDatagramSize] = {};
    PutWord(bye, 0, kCommMagic);
    PutWord(bye, 4, kCmdBye);
    PutWord(bye, 24, kOpenRequestSize);
    unsigned char* block = bye + kCommHeadSize;
    PutWord(block, 0, kCommMagic);
    PutWord(block, 4, kOpenStream);
    // The device reads the credentials of a bye in plain, as its protocol
    // has them; they go nowhere else.
    PutPlain(block + kByeUserAt, user_);
    PutPlain(block + kByePasswordAt, password_);
    if (udp_ != nullptr)
        udp_->Send(bye, sizeof bye);
    WipeSecret(bye, sizeof bye);
}

void CUdpPreview::Close()
{
    SetOpen(false);
    SetReceiving(0);
    // A forked child's copy of the parent's stream tells nobody: the
    // device would stop sending to the parent.
    if (!Inherited()) {
        // Comes before the disconnect below, because the local port can be read only while the
        // channel is open.
        if (centerMode_ && host_ != nullptr)
            host_->OnCenterStreamClosing(*this, udp_ != nullptr && udp_->IsOpen() ? udp_->GetLocalPort() : 0);
        // Always, also in center mode: the device stops sending at once
        // instead of after its own time-out. The send has left when it
        // returns, so the close may follow at once.
        SendBye();
    }
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

// Without center mode or an engine the inherited path takes the packet. Otherwise the lock keeps
// this call apart from Pace, which changes the same engine from its own call; while receiving is
// off the packet is dropped and still reported as handled.
bool CUdpPreview::OnMediaPacket(const unsigned char* packet, uint32_t length)
{
    if (!centerMode_ || reorder_ == nullptr)
        return CPreview::OnMediaPacket(packet, length);
    std::lock_guard<NoticeLock> guard(ReceiveLock());
    if (!ReceivingLocked())
        return true;
    return reorder_->OnPacket(packet, length, NetTickCount());
}

bool CUdpPreview::KeepAlive()
{
    if (udp_ == nullptr)
        return false;
    // A center-mode device that sent nothing yet has no known port: the
    // keep-alive is counted as unanswered without being sent.
    if (!udp_->PeerKnown())
        return true;
    return udp_->SendKeepAlive() == 0;
}

void CUdpPreview::Pace(uint32_t now)
{
    if (reorder_ == nullptr)
        return;
    std::lock_guard<NoticeLock> guard(ReceiveLock());
    if (ReceivingLocked())
        reorder_->Pace(now);
}

int CUdpPreview::PaceWaitMs(uint32_t now)
{
    if (reorder_ == nullptr)
        return kNoDeadline;
    std::lock_guard<NoticeLock> guard(ReceiveLock());
    // The engine's next deadline: a resend, a stall, the pre-buffer's end or
    // the next frame due. While receiving is off the steps do nothing, so
    // nothing is due either.
    if (!ReceivingLocked())
        return kNoDeadline;
    // A negative wait from the engine means it has no deadline; 0 is kept and means a step is due
    // now.
    const int wait = reorder_->PaceWaitMs(now);
    return wait < 0 ? kNoDeadline : wait;
}

// Returns false only when the server is closing, and then leaves the host's list alone.
// CenterClosing must therefore be asked before OnCenterStreamEnded.
bool CUdpPreview::OnStreamEnded()
{
    if (!centerMode_)
        return true;
    if (host_ == nullptr)
        return true;
    if (host_->CenterClosing())
        return false;
    host_->OnCenterStreamEnded(*this);
    return true;
}

void CUdpPreview::ReorderSink::OnVideoFrame(const uint8_t* data, size_t)
{
    preview.DeliverVideo(data);
}

void CUdpPreview::ReorderSink::OnAudio(const uint8_t* data, size_t)
{
    preview.DeliverAudio(data);
}

// Resend requests leave through the media channel itself, so they go to the same peer that sends
// the packets.
void CUdpPreview::ReorderSink::SendResend(const uint8_t* request, size_t length)
{
    if (preview.udp_ != nullptr)
        preview.udp_->Send(request, uint32_t(length));
}

// Base 5000 with channel 2 gives 5002, and 5006 for the second stream. The step of 4 keeps both
// streams apart, as OpenMulticast admits channels 0 to 3 only. A sum such as 65533 + 3 = 65536
// gives 0, which the caller treats as a failure.
uint16_t MulticastLocalPort(uint32_t basePort, uint32_t channel, uint8_t subflow)
{
    const uint32_t port = basePort + channel + (subflow != 0 ? 4u : 0u);
    return port == 0 || port > 65535 ? 0 : uint16_t(port);
}

CMultiPreview::CMultiPreview(ClientUDP* channel, WinHandle noticeWindow) : CUdpPreview(channel, noticeWindow)
{
}

int CMultiPreview::OpenMulticast(const char* address, uint16_t port, const char* idText, const char* user,
                                 const char* password, const _OPEN_PREVIEW_INFO_S& record,
                                 WinHandle noticeWindow)
{
    ClientUDP* udp = UdpChannel();
    if (address == nullptr || idText == nullptr || udp == nullptr || record.channel > 3)
        return ERR_BAD_ARGUMENT;
    if (!HasFrameBuffer())
        return ERR_NOT_CREATED;
    const uint32_t resolved = ResolveAddress(address);
    if (resolved == 0)
        return ERR_BAD_ARGUMENT;
    // Kept for the stream's whole life: together with the channel number it tells the control
    // which stream a keep-alive or stop is meant for.
    deviceAddress_ = ntohl(resolved);
    Remember(user, password, record);

    devlink::StreamOpenAnswer answer;
    const int rc = devlink::MulticastStreamControl::Instance().OpenMulticastStream(
        deviceAddress_, port, idText, user, password, SelectorOf(record), answer);
    if (rc != 0)
        return rc;
    DeviceInfoView info;
    DecodeDeviceInfo(answer.record, sizeof answer.record, info);
    // The base port serves twice: as the start for the local port and, unchanged, in the group
    // endpoint joined below.
    const uint32_t basePort = WordAt(answer.record, 152);
    const uint16_t localPort = MulticastLocalPort(basePort, record.channel, record.subflow);
    if (localPort == 0 || info.multicastGroup == 0)
        return ERR_SEND_FAILED;

    // No command-0 answer starts a multicast stream: its packets carry the
    // media head from the first.
    udp->SetType(ChannelBase::kLiveStream);
    udp->SetMediaHeadOn();
    udp->SetPeer(CNetEndpoint(deviceAddress_, port));
    CUdpSocketConfig socket;
    socket.port = localPort;
    // Lets several sockets on this host bind the same port, as receivers of one multicast stream
    // must.
    socket.reuseAddress = true;
    socket.receiveBufferBytes = 204800;
    if (udp->Open(SelectorOf(record), socket, uint32_t(ChannelTimes::ThreadStopTimeoutMs())) != 0)
        return ERR_SEND_FAILED;
    // Joining needs the open socket, so a failure here has to close the channel again.
    if (udp->JoinGroup(CNetEndpoint(ntohl(info.multicastGroup), uint16_t(basePort))) != 0) {
        udp->DisconnectChannel();
        return ERR_SEND_FAILED;
    }
    // The control's answer comes without a packet head, which Opened takes, so one is built from
    // its three words; all other fields stay zero.
    unsigned char head[kCommHeadSize] = {};
    PutWord(head, 8, answer.a);
    PutWord(head, 12, answer.b);
    PutWord(head, 16, answer.c);
    Opened(head, answer.record, address, port, user, record, noticeWindow);
    return 0;
}

// Replaces the inherited close, so no bye is sent: the stop request goes through the shared
// control instead of this channel.
void CMultiPreview::Close()
{
    SetOpen(false);
    SetReceiving(0);
    // A forked child's copy of the parent's stream tells nobody: the
    // device would stop sending to the parent.
    if (!Inherited())
        devlink::MulticastStreamControl::Instance().StopMulticastStream(deviceAddress_, Channel());
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

bool CMultiPreview::KeepAlive()
{
    return devlink::MulticastStreamControl::Instance().SendKeepAlive(deviceAddress_, Channel()) == 0;
}
