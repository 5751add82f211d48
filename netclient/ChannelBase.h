#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/CommHead.h"
#include "netclient/PacketCollector.h"
#include "netclient/base/NetEndpoint.h"
#include "netclient/base/SyncObjects.h"

// What a channel needs of the object that owns it (login session, preview,
// picture, talk, record search, record file, ...). Each hook answers what
// the channel's dispatch hands on; the defaults ignore the packet.
class ChannelOwner {
public:
    enum Kind { kOther, kLogin, kPreview, kTalkback, kPicFile, kRecFileSearch, kRecordFile };

    virtual ~ChannelOwner() = default;
    virtual Kind OwnerKind() const { return kOther; }
    // Talk owners of devices outside types 17 to 79 get bare 120-byte blocks
    // (TalkFraming.h); decided by their open answer.
    virtual bool UsesFixedTalkFrames() const { return false; }
    // A command-0 answer, before the waiting open wakes and before the next
    // byte is cut: on the receive thread, or on the opener's thread when it
    // reads its answer in the receive thread's place. What an owner must
    // know before the stream goes on; it runs no user callback.
    virtual void OnOpenAnswer(const COMM_HEAD&, const unsigned char*, uint32_t) {}
    virtual bool OnMediaPacket(const unsigned char*, uint32_t) { return true; }
    virtual bool OnPicturePacket(const unsigned char*, uint32_t) { return true; }
    // One block of talk audio: a command-3 body, or a bare 120-byte block.
    virtual bool OnTalkData(const unsigned char*, uint32_t) { return true; }
    virtual void OnUpgradeState(const COMM_HEAD&, const unsigned char*, uint32_t) {}
    virtual void OnServerMessage(const COMM_HEAD&, const unsigned char*, uint32_t) {}
    virtual bool OnRecordFileData(const COMM_HEAD&, const unsigned char*, uint32_t, int) { return true; }
    // Record search: the event its consumer sets once it took a packet.
    virtual CEvent* ConsumedEvent() { return nullptr; }
};

// Results of the transport operations (a connection's, not Devlink's result
// codes): what the base answers for a transport it does not have, and what a
// center-mode handler answers for a packet it ignores.
constexpr int kNoTransport = -1;
constexpr int kCenterPacketIgnored = 1;
// OnReceive: go on, the stream is broken (the transport ends the
// connection), no packet buffer, or a packet held for the receive thread.
enum ReceiveResult { kReceiveGoOn = 0, kReceiveBroken = -1, kReceiveNoBuffer = -2, kReceiveHeld = 1 };

// The part of every channel that turns the received byte stream back into
// packets, dispatches them by command and lets one request at a time wait
// for its reply. Transports feed OnReceive and implement the send and
// reference operations.
class ChannelBase : private PacketCollector::Sink {
public:
    enum Type {
        kNone = 0,
        kCenterMain = 1,
        kLoginSession = 2,
        kLiveStream = 3,
        kTalk = 4,
        kDecoder = 5,
        kPicture = 6,
        kRecordSearch = 7,
        kRecordFile = 8,
        kBroadcast = 9
    };
    struct Piece {
        const void* data;
        uint32_t length;
    };

    ChannelBase();
    virtual ~ChannelBase();
    ChannelBase(const ChannelBase&) = delete;
    // False when the packet buffer could not be allocated: such a channel
    // could never read an answer, so an open treats it as not made.
    bool Made() const { return collector_.HasBuffer(); }
    ChannelBase& operator=(const ChannelBase&) = delete;

    // Transport operations (the base answers -1 / nothing).
    virtual const CTcpSocketConfig& GetOptions();
    // Changes the send time-out of the options in force (-1: no limit);
    // the base has no sends and ignores it.
    virtual void SetSendTimeoutMs(int32_t ms);
    virtual int SendGather(const std::vector<Piece>& pieces);
    virtual int Send(const void* data, uint32_t length);
    virtual void ArmReply(int* arrived, unsigned char* head, unsigned char* body, uint32_t capacity);
    virtual uint32_t DisarmReply();
    // Waits at most timeoutMs (-1: no limit) for the reply event; whether it
    // was set. The base waits on the event; a transport may read the answer
    // itself meanwhile.
    virtual bool WaitReply(int32_t timeoutMs);
    virtual int AddRef();
    virtual int Release();
    // Closes the connection if it is open (the transports name it so; the
    // connection classes have their own Disconnect).
    virtual void DisconnectChannel();
    virtual std::string GetPeerText();
    // Center-mode handlers of commands 14, 15, 16, 17, 18, 105 and 106: the
    // base answers 1 (packet ignored).
    virtual int OnCenterCommand(uint32_t command, const unsigned char* head, const unsigned char* body,
                                uint32_t length);

    // One received block: 0 go on, -1 the stream is broken (the transport
    // ends the connection), -2 no packet buffer. While a caller reads the
    // stream in the receive thread's place (LentToCaller), only the answer
    // it waits for (a reply, an open answer) is taken: the block stops in
    // front of any other packet, and in front of a packet whose first bytes
    // the receive thread took, with kReceiveHeld; taken says how many of
    // its bytes went in, and the transport hands the rest to the receive
    // thread, which feeds it (an empty rest too) before it reads again.
    int OnReceive(const unsigned char* data, uint32_t length, uint32_t* taken = nullptr);
    // One datagram, which holds whole packets: what a datagram leaves of a
    // packet unfinished is dropped, never joined to the next datagram's
    // bytes, and so is the rest of a datagram from a packet that would
    // break a byte stream (a head announcing more than a packet holds, a
    // packet the dispatch refuses): such a datagram never ends the channel.
    // A live stream that waits for its open answer drops every datagram but
    // a whole open answer (media may overtake the answer). Results as
    // OnReceive, but never -1.
    int OnDatagram(const unsigned char* data, uint32_t length);
    // One whole packet: false closes the connection.
    bool Dispatch(const unsigned char* packet, uint32_t length) override;
    // Deliver a reply into the armed slot.
    bool CopyToBuf(const unsigned char* head, const unsigned char* body, uint32_t length);
    bool CopyToBuf2(const unsigned char* head, const unsigned char* body, uint32_t length, uint32_t offset);

    void SetType(int type) { type_ = type; }
    int GetType() const { return type_; }
    bool MediaHeadOn() const { return mediaHeadOn_; }
    // A stream that starts without a command-0 answer (multicast) switches
    // to the media head at once.
    void SetMediaHeadOn() { mediaHeadOn_ = true; }
    void SetOwner(ChannelOwner* owner) { owner_ = owner; }
    ChannelOwner* GetOwner() const { return owner_; }
    CEvent& ReplyEvent() { return replyEvent_; }
    // Back to the state after construction (a reused transport).
    void ResetChannel();

    // The reply wait every request uses, in milliseconds (default 10000).
    static void SetReplyWaitMs(int32_t ms);
    static int32_t ReplyWaitMs();

protected:
    // Whether the calling thread reads the stream in the receive thread's
    // place (a transport that lends its stream to a waiting caller).
    virtual bool LentToCaller() const { return false; }

private:
    uint32_t HeadSize() override;
    void BodyOf(const unsigned char* head, uint32_t& bodyLength, int& kind) override;
    void TooLong(int kind, uint32_t length, uint32_t headSize) override;
    bool Holds(const unsigned char* head) override;
    bool Borrowed() override { return LentToCaller(); }
    // An answer a waiting caller takes itself: a reply, an open answer, or a
    // keep-alive (which runs nothing).
    bool IsAnswerHead(const unsigned char* head) const;
    static bool IsOpenAnswerDatagram(const unsigned char* data, uint32_t length);
    bool DispatchRequest(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                         uint32_t bodyLength);
    struct OwnerRoute;
    static const OwnerRoute* FindOwnerRoute(uint32_t command);
    bool ToUpgradeState(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                        uint32_t bodyLength);
    bool ToTalk(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                uint32_t bodyLength);
    bool ToServerMessage(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                         uint32_t bodyLength);
    bool ToSearchAnswer(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                        uint32_t bodyLength);
    bool ToRecordFileData(const COMM_HEAD& head, const unsigned char* packet, const unsigned char* body,
                          uint32_t bodyLength);
    bool MarkReplyTooLarge();
    bool MarkedReply(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength);
    bool DispatchPieced1000(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength);
    bool DispatchPieced1042(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength);
    bool DefaultReply(const unsigned char* packet, const unsigned char* body, uint32_t bodyLength);
    bool IsFixedTalk() const;

    int type_ = kNone;
    bool mediaHeadOn_ = false;
    ChannelOwner* owner_ = nullptr;
    CEvent replyEvent_{true, false};
    std::mutex slotLock_;
    unsigned char* slotHead_ = nullptr;
    unsigned char* slotBody_ = nullptr;
    int* slotArrived_ = nullptr;
    uint32_t slotCapacity_ = 0;
    uint32_t slotReceived_ = 0;
    PacketCollector collector_;
    CTcpSocketConfig options_;
};
