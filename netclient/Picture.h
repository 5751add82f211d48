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

// A picture channel, the handle of NET_OpenPicChn: asks the device for one
// picture at a time (NET_CapturePicFile) and hands each whole picture to the
// caller's picture callback, on the channel's receive thread under the
// picture lock (the callback may close its own channel; an exception
// it throws ends the connection).
class CPicFile : public CObjectBase {
public:
    CPicFile(ClientTCP* channel, WinHandle noticeWindow);
    ~CPicFile() override;

    Kind OwnerKind() const override { return kPicFile; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::picture; }

    // 0, 100 (unresolvable address, channel number above 3), 1 (no picture
    // buffer), 998, 103, 102, 996, 10 or the device's result; the connection
    // is closed on failure.
    int Open(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
             const _OPEN_PICTURE_INFO_S& record, WinHandle noticeWindow);
    // NET_CapturePicFile: 0 sent, 1 the send failed.
    int Capture();
    void Close();
    // NET_GetPicInfo: a copy taken under a lock of its own, so it does not
    // wait for a running picture callback.
    _PICTURE_INFO_S Info();

    NoticeRecord* GetCloseMsg() override;
    void SetReceiving(int value) override;
    int IsReceiving() override;
    bool OnPicturePacket(const unsigned char* packet, uint32_t length) override;

private:
    ClientTCP* channel_;
    WinHandle noticeWindow_;
    _OPEN_PICTURE_INFO_S record_{};
    std::mutex infoLock_;  // info_; never held across a callback
    _PICTURE_INFO_S info_{};
    unsigned char deviceInfo_[268] = {};  // the open reply body
    std::atomic<int> receiving_{0};
    NoticeLock lock_;
    PictureBuilder pictures_;
};
