#include "netclient/ClientUDP.h"

#include "netclient/CommHead.h"
#include "netclient/NetLog.h"
#include "netclient/ObjectBase.h"
#include "netclient/base/NetClock.h"

ClientUDP::ClientUDP()
{
    keepAlive_.lastTick = NetTickCount();
}

ClientUDP::~ClientUDP()
{
    CUdpConnection::Close(false);
}

void ClientUDP::Bind(CObjectBase* owner, IUdpStreamOwner* stream)
{
    ownerObject_ = owner;
    stream_ = stream;
    SetOwner(owner);
    if (owner != nullptr)
        owner->SetChannel(this);
}

int ClientUDP::Open(uint32_t keepAliveValue, const CUdpSocketConfig& socketConfig, uint32_t stopTimeoutMs)
{
    keepAliveValue_ = keepAliveValue;
    keepAlive_.lastTick = NetTickCount();
    keepAlive_.missed = 0;
    // A new stream: its port is found anew (before the receive thread runs).
    gate_.Reset();
    streamPort_ = 0;
    otherPortDropped_ = 0;
    unloggedDrops_ = 0;
    dropsLogged_ = false;
    CUdpConnectionConfig config;
    config.stopTimeoutMs = stopTimeoutMs;
    const int rc = CUdpConnection::Open(config, &socketConfig);
    if (rc == 0)
        AddRef();
    return rc;
}

int ClientUDP::SendKeepAlive()
{
    unsigned char head[kCommHeadSize] = {};
    PutWord(head, 0, kCommMagic);
    PutWord(head, 4, kCmdKeepAlive);
    PutWord(head, 16, keepAliveValue_);
    return Send(head, sizeof head);
}

CNetEndpoint ClientUDP::Peer() const
{
    if (!learnPort_)
        return peer_;
    return CNetEndpoint(peer_.address(), uint16_t(streamPort_.load()));
}

CNetEndpoint ClientUDP::LastSource() const
{
    return CNetEndpoint(lastSourceAddress_.load(), uint16_t(lastSourcePort_.load()));
}

int ClientUDP::AddRef()
{
    return ++refs_;
}

int ClientUDP::Release()
{
    // As ClientTCP: the count goes down under the handle registry's lock, so
    // a handle check either took its reference first or finds the owner gone.
    return ReleaseOwningChannel(*this, ownerObject_, [this] {
        const int count = --refs_;
        if (count == 0)
            stream_ = nullptr;
        return count;
    });
}

int ClientUDP::Send(const void* data, uint32_t length)
{
    const CNetEndpoint peer = Peer();
    if (peer.port() == 0)
        return kNoTransport;
    return SendTo(peer, data, length);
}

int ClientUDP::SendGather(const std::vector<Piece>& pieces)
{
    std::vector<unsigned char> joined;
    for (const Piece& piece : pieces) {
        const auto* bytes = static_cast<const unsigned char*>(piece.data);
        if (piece.length != 0 && bytes != nullptr)
            joined.insert(joined.end(), bytes, bytes + piece.length);
    }
    if (joined.empty())
        return 0;
    return Send(joined.data(), uint32_t(joined.size()));
}

void ClientUDP::DisconnectChannel()
{
    // The end hook drops the channel's own reference; ours keeps the object
    // alive until Close has returned.
    AddRef();
    CUdpConnection::Close(false);
    Release();
}

std::string ClientUDP::GetPeerText()
{
    return std::string();
}

void ClientUDP::OnThreadStart(uint32_t) {}

void ClientUDP::OnThreadEnd(uint32_t, int)
{
    OnUdpChannelEnd();
}

bool ClientUDP::OnIdle()
{
    try {
        return PumpUdp();
    } catch (...) {
        return false;
    }
}

int ClientUDP::ReceiveWaitMs()
{
    if (stream_ == nullptr)
        return kNoDeadline;
    const uint32_t now = NetTickCount();
    int wait = int(devlink::KeepAliveWaitMs(keepAlive_, now));
    const int pace = stream_->PaceWaitMs(now);
    if (pace >= 0 && pace < wait)
        wait = pace;
    return wait;
}

bool ClientUDP::PumpUdp()
{
    const uint32_t now = NetTickCount();
    if (stream_ != nullptr) {
        switch (devlink::StepKeepAlive(keepAlive_, now)) {
        case devlink::UdpKeepAliveStep::none: break;
        case devlink::UdpKeepAliveStep::giveUp: return false;
        case devlink::UdpKeepAliveStep::send:
            if (!stream_->KeepAlive())
                return false;
            break;
        }
    }
    while (CUdpRecvBuffer* buffer = PopReceived()) {
        // Another host on the port (or the group) neither feeds the stream
        // nor answers the keep-alives.
        if (buffer->source.address() != peer_.address()) {
            ReleaseBuffer(buffer);
            continue;
        }
        lastSourceAddress_ = buffer->source.address();
        lastSourcePort_ = buffer->source.port();
        devlink::KeepAliveAnswered(keepAlive_);
        int rc = kReceiveBroken;
        try {
            rc = Deliver(*buffer);
        } catch (...) {
            ReleaseBuffer(buffer);
            return false;
        }
        ReleaseBuffer(buffer);
        if (rc != kReceiveGoOn)
            return false;
    }
    if (stream_ != nullptr)
        stream_->Pace(now);
    return true;
}

// What the source rule lets go on goes to the packet collection; a result
// other than go-on stops the stream (and a replay).
class ClientUDP::GateSink final : public devlink::ISourceSink {
public:
    explicit GateSink(ClientUDP& channel) : channel_(channel) {}
    bool OnSourceDatagram(const unsigned char* data, uint32_t length) override
    {
        result = channel_.OnDatagram(data, length);
        return result == kReceiveGoOn;
    }
    int result = kReceiveGoOn;

private:
    ClientUDP& channel_;
};

int ClientUDP::Deliver(const CUdpRecvBuffer& buffer)
{
    const uint16_t port = buffer.source.port();
    if (!MediaHeadOn()) {
        // The open in progress takes its answer from any port of the
        // device's address; the port the answer came from is the stream's.
        const int rc = OnDatagram(buffer.data, buffer.length);
        if (MediaHeadOn()) {
            gate_.Expect(port, buffer.receivedAtMs);
            StreamPortFound(port);
        }
        return rc;
    }
    const uint64_t droppedBefore = gate_.Source().OtherPortDropped();
    GateSink sink(*this);
    bool moved = false;
    gate_.Offer(port, buffer.data, buffer.length, buffer.receivedAtMs, sink, &moved);
    if (moved)
        StreamPortFound(port);
    CountOtherPorts(droppedBefore, buffer.receivedAtMs);
    return sink.result;
}

void ClientUDP::StreamPortFound(uint16_t port)
{
    const uint32_t before = streamPort_.exchange(port);
    if (before == 0) {
        LogPrint(3, "UDP stream of %s: its port is %u", peer_.GetIpString().c_str(), unsigned(port));
        return;
    }
    LogPrint(3, "UDP stream of %s moved from port %u to port %u", peer_.GetIpString().c_str(),
             unsigned(before), unsigned(port));
}

// Counted at once; logged with the drops since the last line, once a second
// at most while they come.
void ClientUDP::CountOtherPorts(uint64_t droppedBefore, uint32_t now)
{
    const uint64_t dropped = gate_.Source().OtherPortDropped() - droppedBefore;
    if (dropped == 0)
        return;
    otherPortDropped_ += dropped;
    unloggedDrops_ += dropped;
    if (dropsLogged_ && now - dropsLoggedAt_ < 1000)
        return;
    dropsLogged_ = true;
    dropsLoggedAt_ = now;
    LogOtherPorts();
}

void ClientUDP::LogOtherPorts()
{
    if (unloggedDrops_ == 0)
        return;
    LogPrint(4, "UDP stream of %s: %llu datagrams of other ports dropped, the last from port %u",
             peer_.GetIpString().c_str(), static_cast<unsigned long long>(unloggedDrops_),
             unsigned(gate_.Source().LastDroppedPort()));
    unloggedDrops_ = 0;
}

void ClientUDP::OnUdpChannelEnd()
{
    // The drops of the last second are told too.
    LogOtherPorts();
    // A waiting request wakes and finds no reply.
    ReplyEvent().Set();
    if (ownerObject_ == nullptr)
        return;
    const bool notify = stream_ == nullptr || stream_->OnStreamEnded();
    if (notify)
        ownerObject_->GetCloseMsg();
    // Dropped also while the center-mode server closes: the channel would
    // stay behind for good otherwise.
    Release();
}
