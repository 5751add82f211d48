#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "netclient/ClientUDP.h"
#include "netclient/Preview.h"
#include "netclient/Reorder.h"

// A live preview over datagrams (NET_OpenPreviewChn with transport 1): the
// open request and its answer travel in datagrams to and from the device's
// port, the media packets arrive as datagrams from the device's address,
// keep-alives keep the stream going and a bye ends it. Frames are built in
// order as on TCP; a preview of a device that connected in (center mode)
// puts its packets through the reordering engine instead, which also asks
// for missing packets again.
class CUdpPreview;

// What a center-mode stream tells the server that made it. Every call runs
// on the stream's threads (the caller's close, the receive thread's end).
class ICenterStreamHost {
public:
    // Before the bye of a close: the device is told over its main
    // connection (local UDP port, 0 when the channel is not open).
    virtual void OnCenterStreamClosing(CUdpPreview& preview, uint16_t localPort) = 0;
    // The stream ended (lost or closed): it leaves its device object.
    virtual void OnCenterStreamEnded(CUdpPreview& preview) = 0;
    // While the server closes, its streams neither touch it nor raise notices.
    virtual bool CenterClosing() const = 0;

protected:
    ~ICenterStreamHost() = default;
};

class CUdpPreview : public CPreview, public IUdpStreamOwner {
public:
    // Binds itself to the channel as its owner.
    CUdpPreview(ClientUDP* channel, WinHandle noticeWindow);
    ~CUdpPreview() override;

    // 0, 100 (bad argument, unresolvable address), 120 (no frame buffer), 103
    // (socket or send failure), 102, 996, 10 or the device's result. The
    // channel is closed on failure.
    int OpenUdp(const char* address, uint16_t port, const char* idText, const char* user,
                const char* password, const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow);
    // Clears the open flag, tells the center-mode server (center mode), sends
    // the bye and closes the channel.
    void Close() override;

    // A stream a device sends to the center-mode server: the datagram
    // channel on localAddress (host order; port chosen by the system), with
    // packets taken only from deviceAddress (host order) and the device's
    // port learnt from its datagrams. The device is asked for it afterwards
    // (the channel's local port); user and password are its registration's,
    // for the bye. 0, or 103 when the channel cannot open.
    int OpenCenterUdp(uint32_t localAddress, uint32_t deviceAddress, const char* user, const char* password,
                      const _OPEN_PREVIEW_INFO_S& record);
    // The device confirmed the stream: filled as an open answer would fill
    // it, receiving off until the request hands it out.
    void OpenedCenter(const unsigned char* head, const unsigned char* deviceInfo, const char* address,
                      uint16_t port, const char* user, const char* password,
                      const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow);

    // Center mode: packets go through the reordering engine. Set right after
    // creation, before the open, with the server told of the stream's end.
    void SetCenterMode(bool on) { centerMode_ = on; }
    void SetCenterHost(ICenterStreamHost* host) { host_ = host; }
    bool CenterMode() const { return centerMode_; }
    uint32_t Channel() const { return channel_; }
    uint8_t Subflow() const { return subflow_; }
    ClientUDP* UdpChannel() const { return udp_; }

    bool OnMediaPacket(const unsigned char* packet, uint32_t length) override;
    bool KeepAlive() override;
    void Pace(uint32_t now) override;
    int PaceWaitMs(uint32_t now) override;
    bool OnStreamEnded() override;

protected:
    // The bye datagram of this preview's credentials.
    void SendBye();
    void Remember(const char* user, const char* password, const _OPEN_PREVIEW_INFO_S& record);

private:
    // The reordering engine's results, on the receive thread.
    struct ReorderSink : devlink::IReorderSink {
        explicit ReorderSink(CUdpPreview& preview) : preview(preview) {}
        void OnVideoFrame(const uint8_t* data, size_t length) override;
        void OnAudio(const uint8_t* data, size_t length) override;
        void SendResend(const uint8_t* request, size_t length) override;
        CUdpPreview& preview;
    };

    ClientUDP* udp_;
    ReorderSink sink_{*this};
    bool centerMode_ = false;
    ICenterStreamHost* host_ = nullptr;
    uint32_t channel_ = 0;
    uint8_t subflow_ = 0;
    std::string user_, password_;  // for the bye; never logged
    std::unique_ptr<devlink::CReorder> reorder_;
};

// A live preview of a stream the device sends to a multicast group
// (transport 2): started, kept and stopped through the device group's
// control datagrams; the channel takes datagrams only from the device.
class CMultiPreview : public CUdpPreview {
public:
    CMultiPreview(ClientUDP* channel, WinHandle noticeWindow);

    // 0, 100, 120, 103 (socket or group failure), or the answer to the
    // stream open unchanged (1 when the device did not answer).
    int OpenMulticast(const char* address, uint16_t port, const char* idText, const char* user,
                      const char* password, const _OPEN_PREVIEW_INFO_S& record, WinHandle noticeWindow);
    // Clears the open flag, asks the device to stop and closes the channel.
    void Close() override;
    bool KeepAlive() override;

private:
    uint32_t deviceAddress_ = 0;  // host order
};

// The local port of a multicast preview: the group's base port plus the
// channel, plus 4 for the second stream; 0 when it leaves the port range.
uint16_t MulticastLocalPort(uint32_t basePort, uint32_t channel, uint8_t subflow);
