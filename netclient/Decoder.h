#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "netclient/DevlinkTypes.h"
#include "netclient/ObjectBase.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// The media packets a decoder channel writes for one frame: the frame cut
// into payloads of at most 1024 bytes, each behind a 32-byte media head
// (frame number, packet index and count, the type word, the frame's words
// +4 and +8, the payload length). The type word of a video frame carries
// fourth + 1 in its low 16 bits. out is resized to count x 32 + length.
void BuildDecoderPackets(const unsigned char* frame, uint32_t length, uint32_t frameNumber, uint32_t fourth,
                         std::vector<unsigned char>& out);

// A decoder channel (NET_StartDecoder): the caller's frames go to a device
// that decodes and shows them. Never parked: NET_StopDecoder destroys it
// (StopAndDestroy), once.
class CDecoder : public CObjectBase {
public:
    CDecoder(ClientTCP* channel, WinHandle noticeWindow);
    ~CDecoder() override;

    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::decoder; }
    bool IsParkable() override { return false; }

    // 0, 100, 998, 103, 102, 996, 10 or the device's result; the connection
    // is closed on failure.
    int Open(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
             const _OPEN_DECODER_INFO_S& info, WinHandle noticeWindow);
    // NET_SendDecoderData: length, -1 (null frame or fewer than 12 bytes),
    // -3 (a write failed; part of the frame may have gone).
    int SendFrame(const unsigned char* frame, uint32_t length, uint32_t fourth);
    // NET_SetDecoderScreenMode: 0, or 1 when the send failed.
    int SetScreenMode(uint32_t mode, uint32_t second);
    _DECODER_INFO_S Info();

    NoticeRecord* GetCloseMsg() override;

private:
    ClientTCP* channel_;
    WinHandle noticeWindow_;
    _OPEN_DECODER_INFO_S openInfo_{};
    _DECODER_INFO_S info_{};
    unsigned char deviceInfo_[268] = {};  // the open reply body
    std::atomic<uint32_t> videoFrames_{0};
    std::atomic<uint32_t> audioFrames_{0};
};
