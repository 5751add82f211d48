#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "netclient/DevlinkTypes.h"
#include "netclient/Login.h"
#include "netclient/ObjectBase.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// A talkback channel, the handle of NET_StartTalk: audio blocks pass
// through unchanged both ways. The caller's blocks go out as command-3
// packets; the device's reach the talk callback on the channel's receive
// thread under the receive lock (the callback must not stop its own talk),
// only while receiving is enabled. A stop raises no notice; a connection
// the device ends while the talk is open raises notice 2 once.
class CTalkback : public CObjectBase {
public:
    static constexpr uint32_t kTalkRecordSize = 152;  // the open answer's record kept

    CTalkback(ClientTCP* channel, WinHandle noticeWindow);
    ~CTalkback() override;

    Kind OwnerKind() const override { return kTalkback; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::talk; }
    bool UsesFixedTalkFrames() const override { return bareBlocks_.load(); }

    // 0, 100 (unresolvable address), 998, 103, 102, 996, 10 or the device's
    // result; the connection is closed on failure.
    int Open(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
             NET_TALK_CALLBACK callback, uintptr_t userValue, WinHandle noticeWindow);
    // A talk a device opened to the center-mode server: filled from the
    // record it registered with (its 152-byte block) in place of an open
    // answer, and open; receiving stays off until the request hands it out.
    void AdoptCenter(const unsigned char* block, const char* address, uint16_t port, const char* user,
                     NET_TALK_CALLBACK callback, uintptr_t userValue, uint32_t deviceId);
    // NET_SendTalkData: 0 sent, 1 no channel, 103 the write failed. No lock
    // is taken, so sending and receiving overlap.
    int Send(const void* data, uint32_t length);
    // NET_StopTalk: no callback and no notice after it returns.
    void Stop();
    // NET_QueryTalkInfo: a copy taken under a lock of its own, so it does
    // not wait for a running talk callback.
    _TALK_INFO_S Info();

    NoticeRecord* GetCloseMsg() override;
    void SetReceiving(int value) override;
    int IsReceiving() override;
    void OnOpenAnswer(const COMM_HEAD& head, const unsigned char* body, uint32_t length) override;
    bool OnTalkData(const unsigned char* data, uint32_t length) override;

private:
    // The talk record of an open answer (or of a center registration) and
    // the information record built from it.
    void AdoptRecord(const unsigned char* record, const char* address, uint16_t port, const char* user,
                     uintptr_t userValue);

    ClientTCP* channel_;
    WinHandle noticeWindow_;
    NET_TALK_CALLBACK callback_ = nullptr;
    uintptr_t userValue_ = 0;
    std::mutex infoLock_;  // info_ and talkRecord_; never held across a callback
    _TALK_INFO_S info_{};
    unsigned char talkRecord_[kTalkRecordSize] = {};
    // Set by the open answer as it is read (on the opener's thread or the
    // receive thread), before any talk data of the device is cut.
    std::atomic<bool> bareBlocks_{false};
    std::atomic<int> receiving_{0};
    NoticeLock receiveLock_;
};
