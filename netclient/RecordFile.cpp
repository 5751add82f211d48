#include "netclient/RecordFile.h"

#include <cstring>
#include <memory>
#include <new>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/OpenRequest.h"

namespace {

constexpr int kNoticeRecordStreamLost = 21;
constexpr int32_t kLongestFileWaitMs = 59999;
constexpr uint32_t kRawKind = 0;
constexpr uint32_t kMediaKind = 1;

}  // namespace

CRecordFile::CRecordFile(ClientTCP* channel, WinHandle noticeWindow)
    : channel_(channel), noticeWindow_(noticeWindow)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CRecordFile::~CRecordFile() = default;

int CRecordFile::Connect(const char* address, uint16_t port, const char* idText, const char* user,
                         const char* password)
{
    if (address == nullptr || channel_ == nullptr)
        return ERR_BAD_ARGUMENT;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kRecordFile, kOpenRecord, user, password, idText, spec))
        return ERR_BAD_ARGUMENT;
    spec.replyWaitMs = waitMs_;
    unsigned char body[4] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, 0, reply);
    if (rc != 0)
        return rc;
    std::memcpy(openHead_, reply.head, sizeof openHead_);
    fileValue_ = WordAt(reply.head, 8);
    return 0;
}

int CRecordFile::OpenFile(const char* address, uint16_t port, const char* idText, const char* user,
                          const char* password, _REC_FILE_OPEN_S& record)
{
    waitMs_ = ChannelBase::ReplyWaitMs();
    if (record.waitMs >= 1 && record.waitMs <= uint32_t(kLongestFileWaitMs))
        waitMs_ = int32_t(record.waitMs);
    const int rc = Connect(address, port, idText, user, password);
    if (rc != 0)
        return rc;
    return OpenFileOnChannel(record);
}

int CRecordFile::OpenFileOnChannel(_REC_FILE_OPEN_S& record)
{
    waitMs_ = ChannelBase::ReplyWaitMs();
    if (record.waitMs >= 1 && record.waitMs <= uint32_t(kLongestFileWaitMs))
        waitMs_ = int32_t(record.waitMs);
    const int rc = Request(kCmdOpenFile, {{&record, sizeof record}}, record.answer, sizeof record.answer,
                           nullptr, false);
    if (rc != 0) {
        if (ChannelBase* channel = GetChannel())
            channel->DisconnectChannel();
        return rc;
    }
    streamMode_ = false;
    SetOpen(true);
    return 0;
}

int CRecordFile::OpenStream(const char* address, uint16_t port, const char* idText, const char* user,
                            const char* password, const _REC_STREAM_OPEN_S& record)
{
    if (!frames_.HasBuffer())
        return ERR_FAILURE;
    waitMs_ = ChannelBase::ReplyWaitMs();
    int rc = Connect(address, port, idText, user, password);
    if (rc != 0)
        return rc;
    {
        // Receiving is still off: no callback holds the lock.
        std::lock_guard<NoticeLock> guard(receiveLock_);
        frames_.Reset();
        std::lock_guard<std::mutex> state(stateLock_);
        stream_ = record;
        openingStream_ = true;
        lostWhileOpening_ = false;
    }
    SetReceiving(1);
    unsigned char body[16];
    const uint32_t sent[4] = {record.sentFirst, record.sentSecond, record.sentThird, record.sentFourth};
    for (int i = 0; i < 4; ++i)
        PutWord(body, uint32_t(4 * i), sent[i]);
    rc = Request(kCmdOpenStream, {{body, sizeof body}}, nullptr, 0, nullptr, false);
    bool lost = false;
    {
        // Open before the request ends: a loss from now on raises the
        // notice; one before it (the device may send data, and end, right
        // behind its answer) fails the open instead of leaving a dead handle.
        std::lock_guard<std::mutex> state(stateLock_);
        openingStream_ = false;
        lost = lostWhileOpening_;
        if (rc == 0 && !lost) {
            streamMode_ = true;
            SetOpen(true);
        }
    }
    if (rc != 0 || lost) {
        // Neither waits for the receive thread: data sent before the failure
        // may be in a callback that waits for a lock the caller holds around
        // this open. Receiving goes off without the receive lock, so nothing
        // behind that callback reaches one, and the thread ends the
        // connection once its pass is over.
        receiving_ = 0;
        channel_->DisconnectWithoutWait();
        return rc != 0 ? rc : int(ERR_CONNECTION_LOST);
    }
    return 0;
}

void CRecordFile::Close()
{
    // A forked child's copy of the parent's file tells the device nothing:
    // the close would end the parent's file, and its answer would reach the
    // parent's receive thread. Nor does it take the file lock or the object
    // lock, which a parent's thread in a request holds for good there.
    if (!streamMode_ && IsOpen() && !Inherited()) {
        std::lock_guard<std::mutex> file(fileLock_);
        // A device that let the last request go unanswered, or a connection
        // that is gone, would only make the close wait a whole reply wait
        // more: it is told, not waited for.
        if (deviceSilent_)
            SendWithoutWait(kCmdCloseFile);
        else
            Request(kCmdCloseFile, {}, nullptr, 0);
    }
    SetOpen(false);
    SetReceiving(0);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

void CRecordFile::FillHead(unsigned char* head, uint32_t command, uint32_t bodyLength)
{
    if (command == kCmdOpenFile || command == kCmdOpenStream)
        std::memcpy(head, openHead_, kCommHeadSize);
    PutWord(head, 0, kCommMagic);
    PutWord(head, 4, command);
    PutWord(head, 8, fileValue_);
    PutWord(head, 20, 0);
    PutWord(head, 24, bodyLength);
}

void CRecordFile::SendWithoutWait(uint32_t command)
{
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return;
    unsigned char head[kCommHeadSize] = {};
    FillHead(head, command, 0);
    CAutoLock lock(&ObjectLock());
    channel->Send(head, kCommHeadSize);
}

int CRecordFile::Request(uint32_t command, const std::vector<ChannelBase::Piece>& body, void* answer,
                         uint32_t capacity, uint32_t* answerLength, bool sameCommand)
{
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return ERR_SEND_FAILED;
    unsigned char head[kCommHeadSize] = {};
    uint32_t bodyLength = 0;
    for (const ChannelBase::Piece& piece : body)
        bodyLength += piece.length;
    FillHead(head, command, bodyLength);
    std::vector<ChannelBase::Piece> pieces{{head, kCommHeadSize}};
    pieces.insert(pieces.end(), body.begin(), body.end());

    unsigned char answerHead[kCommHeadSize] = {};
    int arrived = 0;
    CAutoLock lock(&ObjectLock());
    channel->ReplyEvent().Reset();
    channel->ArmReply(&arrived, answerHead, static_cast<unsigned char*>(answer), capacity);
    const int sent = pieces.size() == 1 ? channel->Send(head, kCommHeadSize) : channel->SendGather(pieces);
    if (sent != 0) {
        channel->DisarmReply();
        channel->ReplyEvent().Set();
        deviceSilent_ = true;
        return ERR_SEND_FAILED;
    }
    if (!channel->ReplyEvent().Wait(waitMs_)) {
        channel->DisarmReply();
        channel->ReplyEvent().Set();
        deviceSilent_ = true;
        return ERR_NO_REPLY;
    }
    const uint32_t length = channel->DisarmReply();
    if (arrived == 0) {
        deviceSilent_ = true;
        return ERR_CONNECTION_LOST;
    }
    deviceSilent_ = false;
    if (answerLength != nullptr)
        *answerLength = length;
    if (sameCommand && WordAt(answerHead, 4) != command)
        return ERR_SEND_FAILED;
    return int(WordAt(answerHead, 20));
}

int CRecordFile::Read(uint32_t size, uint32_t count, void* buffer, uint32_t& outLength)
{
    unsigned char body[8];
    PutWord(body, 0, size);
    PutWord(body, 4, count);
    // The answer lands in the caller's buffer, which holds size x count bytes.
    const uint64_t capacity = uint64_t(size) * count;
    std::lock_guard<std::mutex> file(fileLock_);
    outLength = 0;
    return Request(kCmdReadFile, {{body, sizeof body}}, buffer,
                   capacity > UINT32_MAX ? UINT32_MAX : uint32_t(capacity), &outLength);
}

int CRecordFile::Write(const void* buffer, uint32_t size, uint32_t count, uint32_t& outResult)
{
    const uint64_t bytes = uint64_t(size) * count;
    // One packet's body: the sizes and the data must fit the device's packet.
    if (bytes + 8 > kPacketBufferSize - kCommHeadSize)
        return ERR_BAD_ARGUMENT;
    unsigned char body[8];
    PutWord(body, 0, size);
    PutWord(body, 4, count);
    unsigned char answer[4] = {};
    std::lock_guard<std::mutex> file(fileLock_);
    const int rc =
        Request(kCmdWriteFile, {{body, sizeof body}, {buffer, uint32_t(bytes)}}, answer, sizeof answer);
    outResult = WordAt(answer, 0);
    return rc;
}

int CRecordFile::Seek(uint32_t first, uint32_t second)
{
    unsigned char body[8];
    PutWord(body, 0, first);
    PutWord(body, 4, second);
    return Request(kCmdSeekFile, {{body, sizeof body}}, nullptr, 0);
}

int CRecordFile::SeekStream(uint32_t first, uint32_t second)
{
    if (!streamMode_)
        return ERR_BAD_ARGUMENT;
    unsigned char body[8];
    PutWord(body, 0, second != 0 ? 1 : 0);
    PutWord(body, 4, first);
    return Request(kCmdSeekStream, {{body, sizeof body}}, nullptr, 0);
}

int CRecordFile::SetSpeed(uint32_t first, uint32_t second, uint32_t third)
{
    if (!streamMode_)
        return ERR_BAD_ARGUMENT;
    unsigned char body[4] = {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(third)};
    return Request(kCmdStreamSpeed, {{body, sizeof body}}, nullptr, 0);
}

int CRecordFile::SetStep(uint32_t first, uint32_t second)
{
    if (!streamMode_)
        return ERR_BAD_ARGUMENT;
    unsigned char body[4] = {uint8_t(first), uint8_t(second), 0, 0};
    return Request(kCmdStreamStep, {{body, sizeof body}}, nullptr, 0);
}

int CRecordFile::Tell(uint32_t& position)
{
    position = 0;
    unsigned char answer[4] = {};
    const int rc = Request(kCmdTellFile, {}, answer, sizeof answer);
    position = WordAt(answer, 0);
    return rc;
}

int CRecordFile::Eof(uint32_t& flag)
{
    flag = 0;
    unsigned char answer[4] = {};
    const int rc = Request(kCmdEndOfFile, {}, answer, sizeof answer);
    flag = WordAt(answer, 0);
    return rc;
}

int CRecordFile::GetFrame(bool head, void* buffer, uint32_t& outLength, long& outValue)
{
    std::unique_ptr<unsigned char[]> answer(new (std::nothrow) unsigned char[kFrameAnswerCapacity]);
    if (answer == nullptr)
        return ERR_FAILURE;
    std::lock_guard<std::mutex> file(fileLock_);
    uint32_t length = 0;
    const int rc =
        Request(head ? kCmdHeadFrame : kCmdNextFrame, {}, answer.get(), kFrameAnswerCapacity, &length);
    if (rc != 0)
        return rc;
    outLength = 0;
    outValue = 0;
    if (length <= 3)
        return 0;
    // The device's word is unsigned: 0x80000000 and above must not read negative.
    outValue = long(WordAt(answer.get(), 0));
    outLength = length - 4;
    std::memcpy(buffer, answer.get() + 4, outLength);
    return 0;
}

NoticeRecord* CRecordFile::GetCloseMsg()
{
    deviceSilent_ = true;  // the connection is gone
    {
        std::lock_guard<std::mutex> state(stateLock_);
        if (openingStream_) {
            lostWhileOpening_ = true;
            receiving_ = 0;
            return nullptr;
        }
    }
    if (!streamMode_ || !IsOpen())
        return nullptr;
    SetReceiving(0);
    return RaiseCloseNotice(kNoticeRecordStreamLost, noticeWindow_, [this] {
        // OpenStream writes the record under this lock on the caller's thread.
        std::lock_guard<std::mutex> state(stateLock_);
        return stream_;
    });
}

void CRecordFile::SetReceiving(int value)
{
    SetReceivingSwitch(receiveLock_, receiving_, value);
}

int CRecordFile::IsReceiving()
{
    return ReadReceivingSwitch(receiveLock_, receiving_);
}

bool CRecordFile::OnRecordFileData(const COMM_HEAD&, const unsigned char* body, uint32_t length, int media)
{
    std::lock_guard<NoticeLock> guard(receiveLock_);
    if (receiving_ == 0)
        return true;
    if (media == 0) {
        Deliver(body, kRawKind, length);
        return true;
    }
    packetLength_ = length;
    return frames_.OnPacket(body, length, *this) == MediaFrameBuilder::kAccepted;
}

void CRecordFile::OnVideoFrame(const unsigned char* frame, uint32_t)
{
    Deliver(frame, kMediaKind, packetLength_);
}

void CRecordFile::OnAudio(const unsigned char* payload, uint32_t)
{
    Deliver(payload, kMediaKind, packetLength_);
}

void CRecordFile::Deliver(const unsigned char* data, uint32_t kind, uint32_t length)
{
    if (stream_.callback == nullptr)
        return;
    try {
        stream_.callback(this, data, kind, length, stream_.userValue, stream_.context);
    } catch (...) {
        // The caller's exception must not end the receive thread.
    }
}
