#pragma once

#include <cstdint>
#include <list>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/UdpConnection.h"
#include "netclient/base/UdpSessionWire.h"

// One datagram of the session protocol with its bookkeeping: the bytes in
// wire order (head, then payload), the head as built or read, and what the
// sender and receiver keep about it.
struct CUdpPacket {
    unsigned char bytes[udpsession::kHeadBytes + udpsession::kMaxPayload];
    udpsession::Head head;
    uint32_t payloadLength = 0;
    uint16_t retries = 0;       // re-sends done
    uint32_t receivedAtMs = 0;  // the library tick at receipt
    CNetEndpoint source;

    unsigned char* Payload() { return bytes + udpsession::kHeadBytes; }
    const unsigned char* Payload() const { return bytes + udpsession::kHeadBytes; }
    uint32_t WireLength() const { return uint32_t(udpsession::kHeadBytes) + payloadLength; }
};

// The free records of a server (it owns them).
using CUdpPacketPool = CTypedPtrQueue<CUdpPacket>;

// Makes and frees datagram records, through a pool of free records when it
// has one. Every Make* writes the head at `now` (the sender's tick).
class CUdpPacketFactory {
public:
    explicit CUdpPacketFactory(CPtrQueue* pool = nullptr) : pool_(pool) {}
    virtual ~CUdpPacketFactory() = default;
    CUdpPacketFactory(const CUdpPacketFactory&) = delete;
    CUdpPacketFactory& operator=(const CUdpPacketFactory&) = delete;

    void SetPool(CPtrQueue* pool) { pool_ = pool; }

    // A record from the pool or a new one (null: no memory) with the head
    // written and length bytes of payload (at most 65536) copied.
    CUdpPacket* Alloc(const udpsession::Head& head, const void* payload, uint32_t length);
    // A record whose payload length is 0 and whose head is left as it was.
    CUdpPacket* AllocEmpty();
    CUdpPacket* MakeFarewell(uint32_t now);
    CUdpPacket* MakeKeepAlive(uint32_t now);
    CUdpPacket* MakeAck(uint32_t msgId, uint16_t fragIndex, uint32_t now);
    CUdpPacket* MakeReliable(bool start, uint32_t msgId, uint16_t fragIndex, bool last,
                             const udpsession::Attributes& attributes, const void* payload, uint32_t length,
                             uint32_t now);
    CUdpPacket* MakeUnreliable(uint32_t msgId, uint16_t fragIndex, bool last,
                               const udpsession::Attributes& attributes, const void* payload, uint32_t length,
                               uint32_t now);
    // Back to the pool, or destroyed without one (null: nothing).
    void Free(CUdpPacket* record);

protected:
    // Where records come from when the pool has none; tests make it fail.
    virtual CUdpPacket* NewRecord();

private:
    CPtrQueue* pool_;
};

// Where a session's datagrams go (the packet socket; a list in tests).
class IDatagramOut {
public:
    // 0, or a socket code.
    virtual int SendDatagram(const CNetEndpoint& to, const unsigned char* bytes, uint32_t length) = 0;

protected:
    ~IDatagramOut() = default;
};

// One peer of the session protocol: it sends one reliable message at a time,
// keeps its fragments until they are acknowledged, re-sends the oldest on
// request, and rebuilds the peer's messages in order. No lock and no clock of
// its own: every operation takes `now` (the library's wrapping millisecond
// tick) and runs under its server's session lock.
class CUdpSession {
public:
    // nextMsgId and expectedMsgId are the random start values; at most
    // maxHeldFragments received records are kept (pending, completed and
    // unreliable together); beyond that datagrams are dropped.
    CUdpSession(const CNetEndpoint& peer, CUdpPacketFactory* factory, uint32_t now, uint32_t nextMsgId,
                uint32_t expectedMsgId, uint32_t maxHeldFragments);
    virtual ~CUdpSession();
    CUdpSession(const CUdpSession&) = delete;
    CUdpSession& operator=(const CUdpSession&) = delete;

    // Cuts the message into fragments of options.fragmentSize (1 to 65459
    // bytes used; an empty message is one empty fragment) and queues them;
    // they go out at once when nothing was queued before. 0; -3 when a record
    // cannot be made or data is null (nothing queued); -207 above 65536
    // fragments; a send error (the message stays queued in full and goes out
    // through re-sends: it must not be sent again).
    int SendMessage(const CUdpConnectionConfig& options, IDatagramOut& out, const void* data, uint32_t length,
                    uint32_t now);
    // Handles one datagram from the peer. freeRecord tells the caller
    // whether it still owns the record (false: a list of the session took it).
    int Receive(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now);
    // Re-sends the oldest queued fragment: 0 (also when nothing is queued);
    // -302 once it has been re-sent resendLimit times; -3; a send error.
    int ResendFirst(IDatagramOut& out, uint16_t resendLimit, uint32_t now);
    int SendKeepAlive(IDatagramOut& out, uint32_t now);
    int SendFarewell(IDatagramOut& out, uint32_t now);
    int SendAck(IDatagramOut& out, uint32_t msgId, uint16_t fragIndex, uint32_t now);
    // Forgets what is queued for sending; the next message starts anew.
    void ResetSend(uint32_t now);
    // The first record of a completed message (fragments in order, the last
    // with lastFragment set) / of the unreliable list; the caller owns it and
    // gives it back through the factory. Null when none.
    CUdpPacket* PopCompleted();
    CUdpPacket* PopUnreliable();

    const CNetEndpoint& Peer() const { return peer_; }
    uint32_t LastHeardMs() const { return lastHeardMs_; }
    uint32_t LastKeepAliveMs() const { return lastKeepAliveMs_; }
    void SetLastKeepAliveMs(uint32_t now) { lastKeepAliveMs_ = now; }
    uint32_t PeerTick() const { return peerTick_; }
    uint32_t ExpectedMsgId() const { return expectedMsgId_; }
    uint32_t NextMsgId() const { return nextMsgId_; }
    bool IsActive() const { return active_; }
    bool HasCompleted() const { return !completed_.empty(); }
    bool HasUnreliable() const { return !unreliable_.empty(); }
    size_t QueuedToSend() const { return sendQueue_.size(); }
    size_t PendingFragments() const { return pending_.size(); }
    size_t HeldFragments() const { return pending_.size() + completed_.size() + unreliable_.size(); }

private:
    using List = std::list<CUdpPacket*>;
    void HandleAck(IDatagramOut& out, const udpsession::Head& head);
    int HandleReliable(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now);
    int AckCompletedAgain(IDatagramOut& out, const udpsession::Head& head, uint32_t now);
    static bool OrderedInsert(List& list, CUdpPacket* record);
    uint32_t CountContiguous(bool collect);
    void DropStalePending();
    void FreeAll(List& list);
    int Send(IDatagramOut& out, const CUdpPacket* record);

    List sendQueue_;
    List pending_;
    List completed_;
    List unreliable_;
    uint32_t lastHeardMs_;
    uint32_t lastKeepAliveMs_;
    uint32_t peerTick_ = 0;
    uint32_t expectedMsgId_;
    uint32_t nextMsgId_;
    bool startPending_ = true;
    bool active_ = false;
    // Since the peer's start: the first message number taken and the last
    // message completed with its last fragment, so that a datagram of a
    // message already completed (its acknowledgement lost) is acknowledged
    // again instead of being re-sent until the sender gives up.
    bool peerStarted_ = false;
    uint32_t firstTakenMsgId_ = 0;
    bool anyCompleted_ = false;
    uint32_t lastCompletedMsgId_ = 0;
    uint16_t lastCompletedFragIndex_ = 0;
    uint32_t maxHeld_;
    CUdpPacketFactory* factory_;
    CNetEndpoint peer_;
};

// A well-spread 32-bit start value for message numbers.
uint32_t NextSessionId();
