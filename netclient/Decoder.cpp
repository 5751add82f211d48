/*
 * Sends the caller's media frames over a device channel, cut into small packets that each carry a
 * head with the frame number, piece index and type word. Open runs the channel handshake and fills
 * the record that Info and the close notice hand out; GetCloseMsg yields nothing until it has
 * succeeded. SendFrame numbers a frame, has BuildDecoderPackets lay out its packets in one buffer
 * and writes that buffer in steps. SetScreenMode builds a small control frame that takes the same
 * path.
 */
#include "netclient/Decoder.h"

#include <algorithm>
#include <cstring>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/MediaFrames.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"
#include "netclient/TextField.h"

namespace {

constexpr uint32_t kDecoderSelector = 56;  // the open-info's size, behind the request
constexpr int32_t kDecoderSocketBuffer = 204800;
constexpr uint32_t kWriteStep = 65536;
constexpr int kNoticeDecoderLost = 22;
constexpr uint32_t kScreenModeFourth = 0xFFFF;

}  // namespace

// The piece count rounds up: 2500 bytes give (2500 + 1023) / 1024 = 3 pieces of 1024, 1024 and 452
// bytes, and out holds 3 x 32 + 2500 = 2596. The frame must have at least 12 bytes, because its
// first three words are read here; SendFrame checks that.
void BuildDecoderPackets(const unsigned char* frame, uint32_t length, uint32_t frameNumber, uint32_t fourth,
                         std::vector<unsigned char>& out)
{
    const uint32_t count = (length + kVideoPieceMax - 1) / kVideoPieceMax;
    out.resize(size_t(count) * kMediaHeadSize + length);
    uint32_t typeWord = WordAt(frame, 0);
    const uint8_t type = uint8_t(typeWord >> 24);
    // Only the word in the heads is changed; the first payload still carries the frame's own type
    // word. The sum wraps in 16 bits, so a fourth of 0xFFFF puts 0 there.
    if (type == kKeyFrame || type == kOtherFrame)
        typeWord = (typeWord & 0xFFFF0000u) | ((fourth + 1) & 0xFFFFu);
    unsigned char* at = out.data();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t payload = std::min(kVideoPieceMax, length - i * kVideoPieceMax);
        PutWord(at, 0, kCommMagic);
        PutWord(at, 4, frameNumber);
        PutWord(at, 8, i);
        PutWord(at, 12, count);
        PutWord(at, 16, typeWord);
        PutWord(at, 20, WordAt(frame, 4));
        PutWord(at, 24, WordAt(frame, 8));
        PutWord(at, 28, payload);
        std::memcpy(at + kMediaHeadSize, frame + size_t(i) * kVideoPieceMax, payload);
        at += kMediaHeadSize + payload;
    }
}

CDecoder::CDecoder(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel), noticeWindow_(noticeWindow)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CDecoder::~CDecoder() = default;

// A failed open returns before the record, the device info or the counters change, though a window
// passed in has by then replaced the constructor's.
int CDecoder::Open(const char* address, uint16_t port, const char* idText, const char* user,
                   const char* password, const _OPEN_DECODER_INFO_S& info, WinHandle noticeWindow)
{
    if (noticeWindow != nullptr)
        noticeWindow_ = noticeWindow;
    if (address == nullptr || channel_ == nullptr || std::strlen(address) >= sizeof info_.address)
        return ERR_BAD_ARGUMENT;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kDecoder, kOpenStream, user, password, idText, spec))
        return ERR_BAD_ARGUMENT;
    spec.selector = kDecoderSelector;
    spec.extra = &info;
    spec.extraLength = sizeof info;
    spec.socketBufferBytes = kDecoderSocketBuffer;
    unsigned char body[kOpenReplyCapacity] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, sizeof body, reply);
    if (rc != 0)
        return rc;
    openInfo_ = info;
    // Copies a fixed 268 bytes whatever the reply's length, which is why body starts out zeroed.
    std::memcpy(deviceInfo_, body, sizeof deviceInfo_);
    _DECODER_INFO_S record{};
    record.handle = this;
    CopyText(record.address, sizeof record.address, address);
    record.port = port;
    // The ID text and user name are kept in clear and the password field
    // stays empty. Their scrambled forms would hand back the credentials
    // themselves: the scrambling key is in every copy of the library, so anyone who can
    // read this record (or the close notice's copy) could unscramble the
    // password or replay it. The caller knows the texts it gave.
    CopyText(record.idText, sizeof record.idText, idText);
    CopyText(record.user, sizeof record.user, user);
    record.open0 = info.word0;
    record.one = 1;
    record.record0 = WordAt(deviceInfo_, 0);
    record.open4 = info.word4;
    record.open40 = info.word40;
    record.open44 = info.word44;
    record.format = info.format;
    record.pictureSizeCode = PictureSizeCode(info.format.width, info.format.height);
    record.open8 = info.word8;
    record.deviceType = WordAt(deviceInfo_, 140);
    record.four = 4;
    info_ = record;
    videoFrames_ = 0;
    audioFrames_ = 0;
    // Set last, since GetCloseMsg hands out the record as soon as IsOpen is true.
    SetOpen(true);
    return 0;
}

int CDecoder::SendFrame(const unsigned char* frame, uint32_t length, uint32_t fourth)
{
    if (frame == nullptr || length < 12)
        return NET_DECODER_BAD_FRAME;
    const uint8_t type = uint8_t(WordAt(frame, 0) >> 24);
    // Video and audio frames are counted separately, each from 1; a frame of another type goes out
    // as number 0. A number is used up even when the write fails.
    uint32_t number = 0;
    if (type == kKeyFrame || type == kOtherFrame)
        number = ++videoFrames_;
    else if (type == kAudioFrame)
        number = ++audioFrames_;
    std::vector<unsigned char> packets;
    BuildDecoderPackets(frame, length, number, fourth, packets);
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return NET_DECODER_WRITE_FAILED;
    // The steps ignore packet borders: a frame of 100000 bytes makes 98 packets, 103136 bytes in
    // all, written as 65536 and then 37600.
    for (size_t at = 0; at < packets.size(); at += kWriteStep) {
        const uint32_t step = uint32_t(std::min<size_t>(kWriteStep, packets.size() - at));
        if (channel->Send(packets.data() + at, step) != 0)
            return NET_DECODER_WRITE_FAILED;
    }
    return int(length);
}

int CDecoder::SetScreenMode(uint32_t mode, uint32_t second)
{
    unsigned char frame[20];
    PutWord(frame, 0, 1u << 16);
    PutWord(frame, 4, 8);
    PutWord(frame, 8, 1);
    PutWord(frame, 12, mode);
    PutWord(frame, 16, second);
    // SendFrame's error results, -1 and -3, both differ from 20 and so become ERR_FAILURE.
    return SendFrame(frame, sizeof frame, kScreenModeFourth) == int(sizeof frame) ? ERR_SUCCESS : ERR_FAILURE;
}

_DECODER_INFO_S CDecoder::Info()
{
    return info_;
}

NoticeRecord* CDecoder::GetCloseMsg()
{
    if (!IsOpen())
        return nullptr;
    return RaiseCloseNotice(kNoticeDecoderLost, noticeWindow_, [this] { return info_; });
}
