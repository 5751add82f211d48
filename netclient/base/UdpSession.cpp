/*
 * Carries messages to and from one peer as numbered datagrams, holding reliable ones until they
 * are acknowledged. SendMessage cuts a message into records and queues them; the message at the
 * front of sendQueue_ is the one in flight, and HandleAck frees its fragments and sends the next.
 * Receive sorts datagrams by type: reliable ones gather in pending_ until the expected message is
 * complete, then move to completed_, while unreliable ones have their own list. Records come from
 * the factory and go back to it. Nothing is timed here: the caller decides when to call
 * ResendFirst and SendKeepAlive.
 */
#include "netclient/base/UdpSession.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <random>

#include "netclient/base/NetBaseErrors.h"

using udpsession::After;
using udpsession::Head;

namespace {

constexpr uint32_t kMaxFragments = 65536;  // fragment numbers are 16-bit
// A fragment and its head fit the longest datagram a sender hands over.
constexpr uint32_t kMaxFragmentSize = udpsession::kMaxSendBytes - uint32_t(udpsession::kHeadBytes);

Head ControlHead(uint8_t type, uint32_t now)
{
    Head head;
    head.type = type;
    head.lastFragment = 1;
    head.timestamp = now;
    return head;
}

}  // namespace

CUdpPacket* CUdpPacketFactory::NewRecord()
{
    return new (std::nothrow) CUdpPacket;
}

// Tries the pool first, then NewRecord. The head, bytes and retries keep whatever a pooled record
// last held, so the caller must fill them.
CUdpPacket* CUdpPacketFactory::AllocEmpty()
{
    auto* record = static_cast<CUdpPacket*>(pool_ != nullptr ? pool_->Pop() : nullptr);
    if (record == nullptr)
        record = NewRecord();
    if (record != nullptr)
        record->payloadLength = 0;
    return record;
}

// The head is packed into bytes once, here. Re-sends use the same bytes, so a fragment keeps its
// number and its first timestamp however often it goes out.
CUdpPacket* CUdpPacketFactory::Alloc(const Head& head, const void* payload, uint32_t length)
{
    if (length > udpsession::kMaxPayload || (length > 0 && payload == nullptr))
        return nullptr;
    CUdpPacket* record = AllocEmpty();
    if (record == nullptr)
        return nullptr;
    record->head = head;
    udpsession::PackHead(head, record->bytes);
    if (length > 0)
        std::memcpy(record->Payload(), payload, length);
    record->payloadLength = length;
    record->retries = 0;
    return record;
}

CUdpPacket* CUdpPacketFactory::MakeFarewell(uint32_t now)
{
    return Alloc(ControlHead(udpsession::kTypeFarewell, now), nullptr, 0);
}

CUdpPacket* CUdpPacketFactory::MakeKeepAlive(uint32_t now)
{
    return Alloc(ControlHead(udpsession::kTypeKeepAlive, now), nullptr, 0);
}

CUdpPacket* CUdpPacketFactory::MakeAck(uint32_t msgId, uint16_t fragIndex, uint32_t now)
{
    Head head = ControlHead(udpsession::kTypeAck, now);
    head.ackMsgId = msgId;
    head.ackFragIndex = fragIndex;
    return Alloc(head, nullptr, 0);
}

CUdpPacket* CUdpPacketFactory::MakeReliable(bool start, uint32_t msgId, uint16_t fragIndex, bool last,
                                            const udpsession::Attributes& attributes, const void* payload,
                                            uint32_t length, uint32_t now)
{
    Head head;
    head.type = start ? udpsession::kTypeStart : udpsession::kTypeReliable;
    head.msgId = msgId;
    head.fragIndex = fragIndex;
    head.lastFragment = last ? 1 : 0;
    head.timestamp = now;
    head.attributes = attributes;
    return Alloc(head, payload, length);
}

CUdpPacket* CUdpPacketFactory::MakeUnreliable(uint32_t msgId, uint16_t fragIndex, bool last,
                                              const udpsession::Attributes& attributes, const void* payload,
                                              uint32_t length, uint32_t now)
{
    Head head;
    head.type = udpsession::kTypeUnreliable;
    head.msgId = msgId;
    head.fragIndex = fragIndex;
    head.lastFragment = last ? 1 : 0;
    head.timestamp = now;
    head.attributes = attributes;
    return Alloc(head, payload, length);
}

// A record the pool refuses is deleted instead, so the caller's ownership ends here either way.
void CUdpPacketFactory::Free(CUdpPacket* record)
{
    if (record == nullptr)
        return;
    if (pool_ != nullptr && pool_->Push(record) == NB_OK)
        return;
    delete record;
}

uint32_t NextSessionId()
{
    // A generator seeded once from the system's entropy, stepped by an
    // atomic counter and mixed (splitmix64): well spread and thread-safe.
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^
               uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    static std::atomic<uint64_t> counter{0};
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Keeps bits 16 to 47 of the mixed value.
    return uint32_t((z ^ (z >> 31)) >> 16);
}

// Nothing is sent yet. The first message will carry the start type, and the peer's own start
// replaces expectedMsgId.
CUdpSession::CUdpSession(const CNetEndpoint& peer, CUdpPacketFactory* factory, uint32_t now,
                         uint32_t nextMsgId, uint32_t expectedMsgId, uint32_t maxHeldFragments)
    : lastHeardMs_(now),
      lastKeepAliveMs_(now),
      expectedMsgId_(expectedMsgId),
      nextMsgId_(nextMsgId),
      maxHeld_(maxHeldFragments),
      factory_(factory),
      peer_(peer)
{
}

// The records go back to the factory, which must therefore outlive the session.
CUdpSession::~CUdpSession()
{
    FreeAll(sendQueue_);
    FreeAll(pending_);
    FreeAll(completed_);
    FreeAll(unreliable_);
}

void CUdpSession::FreeAll(List& list)
{
    for (CUdpPacket* record : list)
        factory_->Free(record);
    list.clear();
}

int CUdpSession::Send(IDatagramOut& out, const CUdpPacket* record)
{
    return out.SendDatagram(peer_, record->bytes, record->WireLength());
}

int CUdpSession::SendMessage(const CUdpConnectionConfig& options, IDatagramOut& out, const void* data,
                             uint32_t length, uint32_t now)
{
    if (length > 0 && data == nullptr)
        return NB_NULL;
    uint32_t size = options.fragmentSize == 0 ? 1 : options.fragmentSize;
    if (size > kMaxFragmentSize)
        size = kMaxFragmentSize;
    // Rounds up, in 64 bits so that the sum cannot wrap: 2500 bytes at size 1000 give (2500 + 999)
    // / 1000 = 3 fragments, of 1000, 1000 and 500 bytes.
    const uint64_t count = length == 0 ? 1 : (uint64_t(length) + size - 1) / size;
    if (count > kMaxFragments)
        return NB_UDP_TOO_LONG;
    const udpsession::Attributes attributes{options.attrByte1, options.attrByte0, options.attrWord0,
                                            options.attrWord1};
    // Every fragment is made before any is sent or queued, so that a record
    // that cannot be made leaves nothing half-sent under this number.
    List fragments;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = i * size;
        const uint32_t remaining = length - offset;
        const uint32_t n = remaining < size ? remaining : size;
        // Only the first fragment of the first message after construction or ResetSend is a start.
        CUdpPacket* record = factory_->MakeReliable(startPending_ && i == 0, nextMsgId_, uint16_t(i),
                                                    i + 1 == count, attributes, bytes + offset, n, now);
        if (record == nullptr) {
            FreeAll(fragments);
            return NB_NULL;
        }
        fragments.push_back(record);
    }
    // Read before queueing: while an earlier message is unacknowledged this one waits, and
    // HandleAck sends it when its turn comes.
    const bool wasIdle = sendQueue_.empty();
    if (startPending_)
        lastKeepAliveMs_ = now;
    startPending_ = false;
    active_ = true;
    ++nextMsgId_;
    int firstError = NB_OK;
    // The first error ends the sending but not the queueing, so the message is complete in the
    // queue for ResendFirst.
    for (CUdpPacket* record : fragments) {
        sendQueue_.push_back(record);
        // A failed send is a lost datagram: the re-sends make it good.
        if (wasIdle && firstError == NB_OK)
            firstError = Send(out, record);
    }
    return firstError;
}

int CUdpSession::Receive(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now)
{
    freeRecord = true;
    if (record == nullptr)
        return NB_NULL;
    // Any datagram counts as a sign of life, even one that is dropped below.
    lastHeardMs_ = now;
    const Head& head = record->head;
    if (head.type & udpsession::kKeepAlive) {
        // A keep-alive is never data, newer or not.
        if (After(head.timestamp, peerTick_))
            peerTick_ = head.timestamp;
        return NB_OK;
    }
    if (head.type & udpsession::kAck) {
        HandleAck(out, head);
        return NB_OK;
    }
    if (head.type & udpsession::kReliable)
        return HandleReliable(out, record, freeRecord, now);
    if ((head.type & udpsession::kUnreliable) && HeldFragments() < maxHeld_ &&
        OrderedInsert(unreliable_, record))
        freeRecord = false;
    return NB_OK;
}

// An acknowledgement covers all earlier fragments of the front message. With 7/0, 7/1, 7/2 and 8/0
// queued (message/fragment), one for 7/1 frees 7/0 and 7/1; one for 7/2, the last fragment, frees
// the rest and sends message 8. One for message 8 while 7 is in front matches nothing and is
// ignored.
void CUdpSession::HandleAck(IDatagramOut& out, const Head& head)
{
    auto it = sendQueue_.begin();
    while (it != sendQueue_.end() && *it != nullptr && (*it)->head.msgId == head.ackMsgId &&
           (*it)->head.fragIndex != head.ackFragIndex)
        ++it;
    if (it == sendQueue_.end() || *it == nullptr || (*it)->head.msgId != head.ackMsgId)
        return;
    // Read now, because the record is freed before the answer is needed.
    const bool messageDone = (*it)->head.lastFragment != 0;
    ++it;
    for (auto drop = sendQueue_.begin(); drop != it; ++drop)
        factory_->Free(*drop);
    sendQueue_.erase(sendQueue_.begin(), it);
    if (!messageDone || sendQueue_.empty() || sendQueue_.front() == nullptr)
        return;
    // The previous message is through: the next one goes out whole.
    const uint32_t next = sendQueue_.front()->head.msgId;
    // Send results are ignored: a fragment that fails to go out is still queued and ResendFirst
    // reaches it.
    for (CUdpPacket* record : sendQueue_) {
        if (record == nullptr || record->head.msgId != next)
            break;
        Send(out, record);
    }
}

int CUdpSession::HandleReliable(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now)
{
    const Head head = record->head;
    // A peerTick_ of 0 lets the first start in whatever its timestamp. A re-sent start carries its
    // old timestamp, so it is not newer than peerTick_ and does not restart the numbering.
    // Messages already in completed_ remain available.
    if ((head.type & udpsession::kStart) && (peerTick_ == 0 || After(head.timestamp, peerTick_))) {
        // The peer (re)started its numbering: half-built messages are void.
        peerTick_ = head.timestamp;
        expectedMsgId_ = head.msgId;
        FreeAll(pending_);
        peerStarted_ = true;
        firstTakenMsgId_ = head.msgId;
        anyCompleted_ = false;
    }
    if (head.msgId != expectedMsgId_)
        return AckCompletedAgain(out, head, now);
    active_ = true;
    // Beyond the cap the datagram is dropped unacknowledged; the sender
    // re-sends it once the application has taken what is held.
    if (HeldFragments() >= maxHeld_)
        return NB_OK;
    const bool inserted = OrderedInsert(pending_, record);
    if (inserted)
        freeRecord = false;
    // A duplicate is counted but collects nothing, so it can still be answered when the earlier
    // acknowledgement was lost.
    const uint32_t count = CountContiguous(inserted);
    // The answer names the end of the unbroken run and goes out only if that run reaches this
    // fragment. With 0 and 1 held, fragment 3 gets no answer (1 < 3); fragment 2 then makes a run
    // of 4 and 3 is acknowledged. head.msgId is used because expectedMsgId_ may already have moved
    // on.
    if (count > 0 && count - 1 >= head.fragIndex)
        return SendAck(out, head.msgId, uint16_t(count - 1), now);
    return NB_OK;
}

// With firstTakenMsgId_ 100 and expectedMsgId_ 103, messages 100 to 102 are answered, while 99 and
// 104 are not.
int CUdpSession::AckCompletedAgain(IDatagramOut& out, const Head& head, uint32_t now)
{
    // Only messages taken since the peer's start lie before the expected
    // one; anything else is unknown and gets no answer.
    if (!peerStarted_ || !After(expectedMsgId_, head.msgId) || After(firstTakenMsgId_, head.msgId))
        return NB_OK;
    // If the last completed message ended at fragment 4, a re-sent fragment 1 is answered with 4,
    // which lets the sender drop the whole message. For older messages the last index is no longer
    // kept, so just the fragment received is acknowledged.
    const uint16_t upTo =
        anyCompleted_ && head.msgId == lastCompletedMsgId_ ? lastCompletedFragIndex_ : head.fragIndex;
    return SendAck(out, head.msgId, upTo, now);
}

// Keeps the list sorted by message, then fragment, searching from the back, where a datagram
// arriving in order finds its place at once. Inserting 5/1 into 5/0, 5/2, 6/0 steps over 6/0 and
// 5/2 and stops at 5/0. On false the list has not taken the record.
bool CUdpSession::OrderedInsert(List& list, CUdpPacket* record)
{
    const Head& head = record->head;
    auto it = list.end();
    while (it != list.begin()) {
        auto before = std::prev(it);
        const CUdpPacket* other = *before;
        if (other == nullptr)
            return false;
        if (other->head.msgId != head.msgId) {
            if (!After(other->head.msgId, head.msgId))
                break;  // an earlier message: insert after it
        } else {
            if (other->head.fragIndex == head.fragIndex)
                return false;  // a duplicate
            if (other->head.fragIndex < head.fragIndex)
                break;
        }
        it = before;
    }
    list.insert(it, record);
    return true;
}

// Counts the run that starts at fragment 0 of the expected message and ends at a gap or the last
// fragment. With collect set, a complete message moves to completed_: 9/0, 9/1 and a last 9/2 give
// 3, a last index of 2, and 10 as the next expected message.
uint32_t CUdpSession::CountContiguous(bool collect)
{
    uint32_t count = 0;
    bool last = false;
    auto it = pending_.begin();
    for (; it != pending_.end(); ++it) {
        const CUdpPacket* record = *it;
        if (record == nullptr || record->head.msgId != expectedMsgId_ || record->head.fragIndex != count)
            break;
        ++count;
        if (record->head.lastFragment != 0) {
            last = true;
            ++it;
            break;
        }
    }
    if (!collect || !last)
        return count;
    anyCompleted_ = true;
    lastCompletedMsgId_ = expectedMsgId_;
    lastCompletedFragIndex_ = uint16_t(count - 1);
    // Moves the list nodes without copying records, so HeldFragments is unchanged until the
    // application pops them.
    completed_.splice(completed_.end(), pending_, pending_.begin(), it);
    ++expectedMsgId_;
    DropStalePending();
    return count;
}

void CUdpSession::DropStalePending()
{
    // Fragments numbered beyond a message's last one can never complete.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (*it != nullptr && After(expectedMsgId_, (*it)->head.msgId)) {
            factory_->Free(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Sends just the front fragment. With resendLimit 3 it goes out three more times and the fourth
// call returns the limit code; a limit of 0 allows no re-send.
int CUdpSession::ResendFirst(IDatagramOut& out, uint16_t resendLimit, uint32_t now)
{
    if (sendQueue_.empty())
        return NB_OK;
    CUdpPacket* first = sendQueue_.front();
    if (first == nullptr)
        return NB_NULL;
    if (first->retries >= resendLimit)
        return NB_UDP_SESSION_RESEND_LIMIT;
    if (first->head.type & udpsession::kStart)
        lastKeepAliveMs_ = now;
    int rc = Send(out, first);
    // A failed send does not use up a re-send.
    if (rc == NB_OK)
        ++first->retries;
    return rc;
}

namespace {

// Frees the record whether or not the send worked: control datagrams are not queued, so none of
// them is repeated by ResendFirst.
int SendControl(IDatagramOut& out, CUdpPacketFactory& factory, const CNetEndpoint& peer, CUdpPacket* record)
{
    if (record == nullptr)
        return NB_NULL;
    int rc = out.SendDatagram(peer, record->bytes, record->WireLength());
    factory.Free(record);
    return rc;
}

}  // namespace

int CUdpSession::SendKeepAlive(IDatagramOut& out, uint32_t now)
{
    return SendControl(out, *factory_, peer_, factory_->MakeKeepAlive(now));
}

int CUdpSession::SendFarewell(IDatagramOut& out, uint32_t now)
{
    return SendControl(out, *factory_, peer_, factory_->MakeFarewell(now));
}

int CUdpSession::SendAck(IDatagramOut& out, uint32_t msgId, uint16_t fragIndex, uint32_t now)
{
    return SendControl(out, *factory_, peer_, factory_->MakeAck(msgId, fragIndex, now));
}

// nextMsgId_ is not reset: the next message takes the next number, and its start type makes the
// peer adopt that number. What was received stays in its lists.
void CUdpSession::ResetSend(uint32_t now)
{
    FreeAll(sendQueue_);
    lastHeardMs_ = now;
    lastKeepAliveMs_ = now;
    startPending_ = true;
}

// Messages follow one another in this list, so a caller pops until lastFragment is set to get one
// whole message.
CUdpPacket* CUdpSession::PopCompleted()
{
    if (completed_.empty())
        return nullptr;
    CUdpPacket* record = completed_.front();
    completed_.pop_front();
    return record;
}

CUdpPacket* CUdpSession::PopUnreliable()
{
    if (unreliable_.empty())
        return nullptr;
    CUdpPacket* record = unreliable_.front();
    unreliable_.pop_front();
    return record;
}
