#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "netclient/DevlinkTypes.h"
#include "netclient/Login.h"
#include "netclient/MediaFrames.h"
#include "netclient/ObjectBase.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// A live preview channel, the handle of NET_OpenPreviewChn: one stream of
// one camera channel. Its frame building (MediaFrameBuilder) knows nothing
// of the transport; this class opens the TCP connection, keeps the channel
// information and hands frames to the caller's data callback, on the
// channel's receive thread under the receive lock.
class CPreview : public CObjectBase, private MediaFrameBuilder::Sink {
public:
    // Binds itself to the channel as its owner (a null channel: a transport
    // that binds later).
    // feed: what carries the stream's packets (the datagram previews pass
    // kDatagrams).
    CPreview(ClientTCP* channel, WinHandle noticeWindow,
             MediaFrameBuilder::Feed feed = MediaFrameBuilder::kConnection);
    ~CPreview() override;

    Kind OwnerKind() const override { return kPreview; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::preview; }

    // The open over TCP: 0, 100 (bad argument, unresolvable address, channel
    // number above 3), 120 (no frame buffer), 998, send error - 10000, 102,
    // 996, 10 or the device's result. The connection is closed on failure.
    int Open(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
             const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow);
    // NET_ClosePreviewChn: no notice. The datagram previews add their bye.
    virtual void Close();
    // NET_ReadPreviewChnInfo: a copy taken under a lock of its own, so it
    // does not wait for a running data callback.
    _PREVIEW_CHN_INFO_S Info();

    NoticeRecord* GetCloseMsg() override;
    void SetReceiving(int value) override;
    int IsReceiving() override;
    // One media packet of the stream: false when it is malformed. A TCP
    // connection then ends; a datagram channel drops the datagram and goes
    // on (ChannelBase::OnDatagram).
    bool OnMediaPacket(const unsigned char* packet, uint32_t length) override;
    // A successful answer to the TCP open turns receiving on at once, as the
    // answer is read (by the opener reading in the receive thread's place,
    // or by that thread): a device streams right behind its answer, and
    // frames dropped until the opener wakes would hold delivery back to the
    // next key frame. The frames themselves reach the callback on the
    // receive thread.
    void OnOpenAnswer(const COMM_HEAD& head, const unsigned char* body, uint32_t length) override;

protected:
    // After a successful handshake: the device information, the stream
    // format and kinds, the channel information; receiving on.
    void Opened(const unsigned char* head, const unsigned char* deviceInfo, const char* address,
                uint16_t port, const char* user, const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow);
    bool HasFrameBuffer() const { return frames_.HasBuffer(); }
    // For a transport that builds frames its own way: the lock the data
    // callback runs under, and the delivery with the stream's kinds.
    NoticeLock& ReceiveLock() { return receiveLock_; }
    bool ReceivingLocked() const { return receiving_ != 0; }
    void DeliverVideo(const unsigned char* frame) { Deliver(frame, videoKind_); }
    void DeliverAudio(const unsigned char* payload) { Deliver(payload, audioKind_); }

private:
    // Under the receive lock: what the stream needs of the answer's device
    // information and of the open record.
    void AdoptStream(const unsigned char* deviceInfo, const _OPEN_PREVIEW_INFO_S& record);
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override;
    void OnAudio(const unsigned char* payload, uint32_t length) override;
    void Deliver(const unsigned char* data, uint32_t kind);

    ClientTCP* channel_;
    // The stream: written once under the receive lock before receiving is
    // on (by the TCP open's answer, or by Opened), only read afterwards.
    uint32_t videoKind_ = 0xFFFF;
    uint32_t audioKind_ = 0xFFFF;
    uint8_t subflow_ = 0;
    _OPEN_PREVIEW_INFO_S record_{};
    _OPEN_PREVIEW_INFO_S pendingRecord_{};  // of the TCP open waiting for its answer
    _STREAM_FORMAT_S format_{};
    unsigned char deviceInfo_[268] = {};  // the open reply body
    // What the caller's thread reads and the open's state, under infoLock_:
    // never held across a callback, so neither an information read nor the
    // end of an open waits for a running callback.
    std::mutex infoLock_;
    WinHandle noticeWindow_;
    uint32_t openReplyValue_ = 0;
    bool awaitingAnswer_ = false;
    bool streamAdopted_ = false;  // by the TCP open's answer
    // The connection ended while the open still ran: the open tells (996),
    // not a notice about a handle the caller never got.
    bool lostWhileOpening_ = false;
    _PREVIEW_CHN_INFO_S info_{};
    std::atomic<int> receiving_{0};
    NoticeLock receiveLock_;
    MediaFrameBuilder frames_;
};
