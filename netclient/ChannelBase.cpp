#include "netclient/ChannelBase.h"

#include <atomic>
#include <cstring>

#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/TalkFraming.h"

namespace {

std::atomic<int32_t> g_replyWaitMs{10000};

constexpr uint32_t kPiece1000 = 512;
constexpr uint32_t kMaxPiece1000Index = 10;
constexpr uint32_t kMaxPiece1042 = 1024;

}  // namespace

void ChannelBase::SetReplyWaitMs(int32_t ms)
{
    g_replyWaitMs = ms;
}

int32_t ChannelBase::ReplyWaitMs()
{
    return g_replyWaitMs;
}

ChannelBase::ChannelBase() = default;

ChannelBase::~ChannelBase() = default;

const CTcpSocketConfig& ChannelBase::GetOptions()
{
    return options_;
}

void ChannelBase::SetSendTimeoutMs(int32_t) {}

int ChannelBase::SendGather(const std::vector<Piece>&)
{
    return kNoTransport;
}

int ChannelBase::Send(const void*, uint32_t)
{
    return kNoTransport;
}

void ChannelBase::ArmReply(int* arrived, unsigned char* head, unsigned char* body, uint32_t capacity)
{
    std::lock_guard<std::mutex> guard(slotLock_);
    slotArrived_ = arrived;
    slotHead_ = head;
    slotBody_ = body;
    slotCapacity_ = capacity;
    slotReceived_ = 0;
}

uint32_t ChannelBase::DisarmReply()
{
    std::lock_guard<std::mutex> guard(slotLock_);
    slotArrived_ = nullptr;
    slotHead_ = nullptr;
    slotBody_ = nullptr;
    slotCapacity_ = 0;
    return slotReceived_;
}

int ChannelBase::AddRef()
{
    return kNoTransport;
}

int ChannelBase::Release()
{
    return kNoTransport;
}

bool ChannelBase::WaitReply(int32_t timeoutMs)
{
    return replyEvent_.Wait(timeoutMs);
}

void ChannelBase::DisconnectChannel() {}

std::string ChannelBase::GetPeerText()
{
    return std::string();
}

int ChannelBase::OnCenterCommand(uint32_t, const unsigned char*, const unsigned char*, uint32_t)
{
    return kCenterPacketIgnored;
}

void ChannelBase::ResetChannel()
{
    DisarmReply();
    type_ = kNone;
    mediaHeadOn_ = false;
    owner_ = nullptr;
    collector_.Reset();
}

bool ChannelBase::IsFixedTalk() const
{
    return type_ == kTalk && owner_ != nullptr && owner_->OwnerKind() == ChannelOwner::kTalkback &&
           owner_->UsesFixedTalkFrames();
}

uint32_t ChannelBase::HeadSize()
{
    return mediaHeadOn_ && (type_ == kLiveStream || type_ == kPicture) ? kMediaHeadSize : kCommHeadSize;
}

void ChannelBase::BodyOf(const unsigned char* head, uint32_t& bodyLength, int& kind)
{
    if (mediaHeadOn_ && (type_ == kLiveStream || type_ == kPicture)) {
        bodyLength = WordAt(head, 28);
        kind = type_ == kLiveStream ? -2 : -3;
        return;
    }
    if (IsFixedTalk() && IsBareTalkBlock(head)) {
        bodyLength = kTalkBlockRest;
        kind = -4;
        return;
    }
    bodyLength = WordAt(head, 24);
    kind = int(WordAt(head, 4));
}

void ChannelBase::TooLong(int kind, uint32_t length, uint32_t headSize)
{
    LogPrint(6, "数据包(%d)超长,len=%u/%u，断开连接。addr=%s[%s(%d)]", kind, length, headSize,
             GetPeerText().c_str(), __FILE__, __LINE__);
}

int ChannelBase::OnReceive(const unsigned char* data, uint32_t length, uint32_t* taken)
{
    if (taken != nullptr)
        *taken = length;
    // An empty block still finishes a held packet whose body is empty.
    if (length == 0 && taken == nullptr)
        return 0;
    const int rc = collector_.Feed(data, length, *this, taken);
    return rc == PacketCollector::kHeld ? kReceiveHeld : rc;
}

bool ChannelBase::Holds(const unsigned char* head)
{
    return LentToCaller() && !IsAnswerHead(head);
}

bool ChannelBase::IsAnswerHead(const unsigned char* head) const
{
    if (mediaHeadOn_ && (type_ == kLiveStream || type_ == kPicture))
        return false;
    if (IsFixedTalk() && IsBareTalkBlock(head))
        return false;
    const uint32_t command = WordAt(head, 4);
    return command == kCmdOpen || command == kCmdOpenMarked || command == kCmdKeepAlive ||
           command >= kCmdReply;
}

int ChannelBase::OnDatagram(const unsigned char* data, uint32_t length)
{
    collector_.Reset();
    // Media the device sent first may overtake the open's answer on the
    // way: until the answer has switched the stream to the media head, a
    // datagram that is not an open answer is dropped, and the open waits on
    // for its answer. Read as a packet head, a media head would otherwise
    // end the stream or pass for the answer.
    if (type_ == kLiveStream && !mediaHeadOn_ && !IsOpenAnswerDatagram(data, length))
        return kReceiveGoOn;
    const int rc = OnReceive(data, length);
    if (rc != kReceiveBroken)
        return rc;
    // Every datagram stands alone, and the network may deliver one twice or
    // bring one that is no packet of the stream: the rest of a datagram
    // with a packet the stream cannot take (a head that announces more than
    // any packet, a packet its owner refuses) is dropped, and the next
    // datagram starts afresh. On a byte stream the same packet ends the
    // connection, since nothing behind it could be found again.
    collector_.Reset();
    return kReceiveGoOn;
}

// One whole open answer, as a device sends it: a packet head with the open
// command and a datagram that is exactly the head and the body it announces
// (a media head read as a packet head announces no body behind its own 32
// bytes).
bool ChannelBase::IsOpenAnswerDatagram(const unsigned char* data, uint32_t length)
{
    if (data == nullptr || length < kCommHeadSize)
        return false;
    const COMM_HEAD head = DecodeCommHead(data);
    return (head.magic == kCommMagic || head.magic == 0) && head.command == kCmdOpen &&
           uint64_t(head.length) + kCommHeadSize == length;
}

bool ChannelBase::Dispatch(const unsigned char* packet, uint32_t length)
{
    if (type_ == kPicture && mediaHeadOn_) {
        if (owner_ != nullptr && owner_->OwnerKind() == ChannelOwner::kPicFile)
            return owner_->OnPicturePacket(packet, length);
        LogPrint(6, "缺少抓图对象,断开连接,addr=%s[%s(%d)]", GetPeerText().c_str(), __FILE__, __LINE__);
        return false;
    }
    if (type_ == kLiveStream && mediaHeadOn_) {
        if (owner_ != nullptr && owner_->OwnerKind() == ChannelOwner::kPreview)
            return owner_->OnMediaPacket(packet, length);
        LogPrint(6, "缺少通道对象,断开连接,addr=%s[%s(%d)]", GetPeerText().c_str(), __FILE__, __LINE__);
        return false;
    }
    if (length < kCommHeadSize) {
        LogPrint(6, "收到COMM_HEAD不正确,断开连接,addr=%s[%s(%d)]", GetPeerText().c_str(), __FILE__,
                 __LINE__);
        return false;
    }
    if (IsFixedTalk() && IsBareTalkBlock(packet))
        return owner_->OnTalkData(packet, length);
    const COMM_HEAD head = DecodeCommHead(packet);
    if (head.magic != kCommMagic && head.magic != 0)
        return false;
    const unsigned char* body = packet + kCommHeadSize;
    const uint32_t bodyLength = length - kCommHeadSize;
    if (head.command < kCmdReply)
        return DispatchRequest(head, packet, body, bodyLength);
    if (head.command == kCmdPiecedReply)
        return DispatchPieced1000(packet, body, bodyLength);
    if (head.command == kCmdPiecedByOffsetReply)
        return DispatchPieced1042(packet, body, bodyLength);
    return DefaultReply(packet, body, bodyLength);
}

bool ChannelBase::DefaultReply(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength)
{
    if (CopyToBuf(packet, body, bodyLength)) {
        replyEvent_.Set();
        return true;
    }
    LogPrint(4, "OnDefault CopyToBuf error[%s(%d)]", __FILE__, __LINE__);
    if (MarkReplyTooLarge())
        replyEvent_.Set();
    return true;
}

// A reply whose body did not fit the armed buffer: the waiting request
// wakes at once and finds result 107 in the head, instead of waiting out
// the reply wait for a reply that already came. False when no request waits.
bool ChannelBase::MarkReplyTooLarge()
{
    std::lock_guard<std::mutex> guard(slotLock_);
    if (slotHead_ == nullptr)
        return false;
    PutWord(slotHead_, 20, ERR_REPLY_TOO_LARGE);
    if (slotArrived_ != nullptr)
        *slotArrived_ = 1;
    return true;
}

// Requests and notices that belong to one kind of owner: on a channel of
// another owner they are ignored.
struct ChannelBase::OwnerRoute {
    uint32_t command;
    ChannelOwner::Kind kind;
    bool (ChannelBase::*handle)(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                                uint32_t bodyLength);
};

const ChannelBase::OwnerRoute* ChannelBase::FindOwnerRoute(uint32_t command)
{
    static const OwnerRoute kRoutes[] = {
        {kCmdUpgradeState, ChannelOwner::kLogin, &ChannelBase::ToUpgradeState},
        {kCmdTalkData, ChannelOwner::kTalkback, &ChannelBase::ToTalk},
        {kCmdAlarmMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdDataMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdBlockMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdShortMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdLongMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdLongMessage2, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdExtraMessage, ChannelOwner::kLogin, &ChannelBase::ToServerMessage},
        {kCmdFindRecNvs, ChannelOwner::kRecFileSearch, &ChannelBase::ToSearchAnswer},
        {kCmdFindRecFile, ChannelOwner::kRecFileSearch, &ChannelBase::ToSearchAnswer},
        {kCmdFindRecFileEx, ChannelOwner::kRecFileSearch, &ChannelBase::ToSearchAnswer},
        {kCmdStreamMedia, ChannelOwner::kRecordFile, &ChannelBase::ToRecordFileData},
        {kCmdStreamRaw, ChannelOwner::kRecordFile, &ChannelBase::ToRecordFileData},
    };
    for (const OwnerRoute& route : kRoutes) {
        if (route.command == command)
            return &route;
    }
    return nullptr;
}

bool ChannelBase::DispatchRequest(const COMM_HEAD& head, const unsigned char* packet,
                                  const unsigned char* body, uint32_t bodyLength)
{
    switch (head.command) {
    case kCmdOpen:
        if ((type_ == kLiveStream || type_ == kPicture) && head.result == 0)
            mediaHeadOn_ = true;
        if (owner_ != nullptr)
            owner_->OnOpenAnswer(head, body, bodyLength);
        if (CopyToBuf(packet, body, bodyLength) || MarkReplyTooLarge())
            replyEvent_.Set();
        return true;
    case kCmdKeepAlive: return true;
    case kCmdConnectCenter:
    case kCmdLogonCenter:
    case kCmdPreviewCenter:
    case kCmdTalkCenter:
    case kCmdBroadcastCenter:
    case kCmdRecSearchCenter:
    case kCmdRecFileCenter: return OnCenterCommand(head.command, packet, body, bodyLength) != 0;
    case kCmdCloseConnection: return false;
    case kCmdOpenMarked: return MarkedReply(packet, body, bodyLength);
    default: break;
    }
    const OwnerRoute* route = FindOwnerRoute(head.command);
    if (route == nullptr)
        return DefaultReply(packet, body, bodyLength);
    const ChannelOwner::Kind kind = owner_ != nullptr ? owner_->OwnerKind() : ChannelOwner::kOther;
    if (kind != route->kind)
        return true;
    return (this->*route->handle)(head, packet, body, bodyLength);
}

bool ChannelBase::ToUpgradeState(const COMM_HEAD& head, const unsigned char*, const unsigned char* body,
                                 uint32_t bodyLength)
{
    owner_->OnUpgradeState(head, body, bodyLength);
    return true;
}

bool ChannelBase::ToTalk(const COMM_HEAD&, const unsigned char*, const unsigned char* body,
                         uint32_t bodyLength)
{
    owner_->OnTalkData(body, bodyLength);
    return true;
}

bool ChannelBase::ToServerMessage(const COMM_HEAD& head, const unsigned char*, const unsigned char* body,
                                  uint32_t bodyLength)
{
    owner_->OnServerMessage(head, body, bodyLength);
    return true;
}

bool ChannelBase::ToSearchAnswer(const COMM_HEAD&, const unsigned char* packet, const unsigned char* body,
                                 uint32_t bodyLength)
{
    if (!CopyToBuf(packet, body, bodyLength))
        return true;
    CEvent* consumed = owner_->ConsumedEvent();
    if (consumed != nullptr)
        consumed->Reset();
    replyEvent_.Set();
    // Paces the device: the next packet waits until this one is taken.
    if (consumed != nullptr)
        consumed->Wait(ReplyWaitMs());
    return true;
}

bool ChannelBase::ToRecordFileData(const COMM_HEAD& head, const unsigned char*, const unsigned char* body,
                                   uint32_t bodyLength)
{
    return owner_->OnRecordFileData(head, body, bodyLength, head.command == kCmdStreamMedia ? 1 : 0);
}

bool ChannelBase::MarkedReply(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength)
{
    if (!CopyToBuf(packet, body, bodyLength))
        return true;
    {
        std::lock_guard<std::mutex> guard(slotLock_);
        if (slotArrived_ != nullptr)
            *slotArrived_ = 2;
    }
    replyEvent_.Set();
    return true;
}

bool ChannelBase::DispatchPieced1000(const unsigned char* packet, const unsigned char* body,
                                     uint32_t bodyLength)
{
    unsigned char head[kCommHeadSize];
    std::memcpy(head, packet, kCommHeadSize);
    const uint32_t result = WordAt(head, 20);
    const uint32_t pieceLength = WordAt(head, 24);
    const uint32_t index = WordAt(head, 16);
    if (result != 0 || pieceLength > kPiece1000 || index > kMaxPiece1000Index) {
        // A piece out of range is a failure (1), also when it is too long:
        // a head alone with result 0 would read as success with no data. A
        // device's own non-zero result is kept: it says more.
        if (result == 0)
            PutWord(head, 20, ERR_FAILURE);
        CopyToBuf(head, nullptr, 0);
        replyEvent_.Set();
        return true;
    }
    if (!CopyToBuf2(head, body, bodyLength, index * kPiece1000))
        return false;
    if (bodyLength < kPiece1000)
        replyEvent_.Set();
    return true;
}

bool ChannelBase::DispatchPieced1042(const unsigned char* packet, const unsigned char* body,
                                     uint32_t bodyLength)
{
    unsigned char head[kCommHeadSize];
    std::memcpy(head, packet, kCommHeadSize);
    const uint32_t result = WordAt(head, 20);
    const uint32_t offset = WordAt(head, 8);
    const uint32_t total = WordAt(head, 12);
    const uint32_t pieceLength = WordAt(head, 24);
    if (result != 0 || pieceLength == 0 || pieceLength > kMaxPiece1042) {
        CopyToBuf(head, nullptr, 0);
        replyEvent_.Set();
        return true;
    }
    if (!CopyToBuf2(head, body, bodyLength, offset)) {
        PutWord(head, 20, ERR_REPLY_TOO_LARGE);
        CopyToBuf(head, nullptr, 0);
        replyEvent_.Set();
        return true;
    }
    if (uint64_t(offset) + pieceLength >= total)
        replyEvent_.Set();
    return true;
}

bool ChannelBase::CopyToBuf(const unsigned char* head, const unsigned char* body, uint32_t length)
{
    std::lock_guard<std::mutex> guard(slotLock_);
    if (slotHead_ == nullptr || head == nullptr)
        return length == 0;
    std::memcpy(slotHead_, head, kCommHeadSize);
    if (slotArrived_ != nullptr)
        *slotArrived_ = 1;
    if (body == nullptr || length == 0)
        return true;
    if (slotBody_ == nullptr || slotCapacity_ < length) {
        LogPrint(6, "CopyToBuf Fail. cmd=%u,bufaddr=%p,recbuffersize=%u,factsize=%u,addr=%s", WordAt(head, 4),
                 static_cast<void*>(slotBody_), slotCapacity_, length, GetPeerText().c_str());
        return false;
    }
    std::memcpy(slotBody_, body, length);
    slotReceived_ = length;
    return true;
}

bool ChannelBase::CopyToBuf2(const unsigned char* head, const unsigned char* body, uint32_t length,
                             uint32_t offset)
{
    std::lock_guard<std::mutex> guard(slotLock_);
    if (slotHead_ == nullptr || head == nullptr)
        return false;
    std::memcpy(slotHead_, head, kCommHeadSize);
    if (slotArrived_ != nullptr)
        *slotArrived_ = 1;
    if (body == nullptr || length == 0)
        return true;
    // offset comes from the network: it must lie inside the buffer before the
    // room behind it is worked out, or the difference wraps.
    if (slotBody_ == nullptr || offset > slotCapacity_ || length > slotCapacity_ - offset) {
        LogPrint(6, "CopyToBuf2 Fail.bufaddr=%p,recbuffersize=%u,factsize=%u,addr=%s",
                 static_cast<void*>(slotBody_), offset <= slotCapacity_ ? slotCapacity_ - offset : 0u, length,
                 GetPeerText().c_str());
        return false;
    }
    std::memcpy(slotBody_ + offset, body, length);
    slotReceived_ = offset + length;
    return true;
}
