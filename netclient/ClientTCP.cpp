#include "netclient/ClientTCP.h"

#include "netclient/ObjectBase.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SyncObjects.h"

ClientTCP::ClientTCP() = default;

ClientTCP::~ClientTCP()
{
    CTcpClient::Disconnect();
}

void ClientTCP::Bind(CObjectBase* owner)
{
    ownerObject_ = owner;
    SetOwner(owner);
    if (owner != nullptr)
        owner->SetChannel(this);
}

int ClientTCP::Connect(const CTcpSocketConfig& options, bool raw, int timeoutMs, bool receiveNow)
{
    int rc = CTcpClient::Connect(options, raw, timeoutMs, receiveNow);
    if (rc == 0)
        AddRef();
    return rc;
}

int ClientTCP::AddRef()
{
    return CTcpClient::AddRef();
}

int ClientTCP::Release()
{
    // The count goes down under the handle registry's lock, and a release to
    // 0 detaches and parks the owner there too: a handle check on another
    // thread either took its reference before (the count was not the last)
    // or finds the owner gone.
    return ReleaseOwningChannel(*this, ownerObject_, [this] { return CTcpClient::Release(); });
}

void ClientTCP::OnReceivePass()
{
    if (ownerObject_ != nullptr)
        ownerObject_->OnReceivePass();
}

void ClientTCP::OnChannelLost()
{
    // A waiting request wakes and finds no reply.
    ReplyEvent().Set();
    if (ownerObject_ != nullptr)
        ownerObject_->GetCloseMsg();
    Release();
}

void ClientTCP::OnConnectionLost()
{
    OnChannelLost();
}

int ClientTCP::OnRawData(const unsigned char* data, uint32_t length)
{
    try {
        uint32_t taken = length;
        const int rc = OnReceive(data, length, &taken);
        if (rc != kReceiveHeld)
            return rc;
        HoldBack(data + taken, length - taken);
        return netbase::kSinkHeld;
    } catch (...) {
        return kReceiveBroken;
    }
}

bool ClientTCP::LentToCaller() const
{
    return ReadingInPlace();
}

const CTcpSocketConfig& ClientTCP::GetOptions()
{
    return Options();
}

void ClientTCP::SetSendTimeoutMs(int32_t ms)
{
    CTcpClient::SetSendTimeout(ms);
}

int ClientTCP::SendGather(const std::vector<Piece>& pieces)
{
    std::vector<const void*> data;
    std::vector<uint32_t> lengths;
    for (const Piece& piece : pieces) {
        data.push_back(piece.data);
        lengths.push_back(piece.length);
    }
    return CTcpClient::SendGather(data, lengths);
}

int ClientTCP::Send(const void* data, uint32_t length)
{
    return CTcpClient::Send(data, length);
}

void ClientTCP::DisconnectChannel()
{
    EndChannel(true);
}

void ClientTCP::DisconnectWithoutWait()
{
    EndChannel(false);
}

void ClientTCP::EndChannel(bool waitForThread)
{
    const bool onReceiveThread = receiveThreadId_.load() == NetCurrentThreadId();
    // Not 0 when the receive thread ends the connection (or has ended it):
    // its end hook releases the connection's reference.
    if ((waitForThread ? CTcpClient::Disconnect() : CTcpClient::DisconnectWithoutWait()) != 0)
        return;
    if (onReceiveThread) {
        AddRef();
        releaseAtThreadEnd_ = true;
    }
    try {
        OnChannelLost();
    } catch (...) {
    }
}

void ClientTCP::OnThreadStart(uint32_t)
{
    receiveThreadId_ = NetCurrentThreadId();
}

// The last hook the thread runs on this channel: the release may delete it.
void ClientTCP::OnThreadEnd(uint32_t, int)
{
    receiveThreadId_ = 0;
    if (releaseAtThreadEnd_.exchange(false))
        Release();
}

bool ClientTCP::WaitReply(int32_t timeoutMs)
{
    CNetClock& clock = NetClock();
    const uint64_t start = clock.NowMs();
    if (ReceiveInPlace([this] { return ReplyEvent().IsSet(); }, timeoutMs) >= 0)
        return ReplyEvent().Wait(0);
    // Not lent, or given back early (the connection ends): the receive
    // thread sets the event, within what is left of the time.
    int32_t left = timeoutMs;
    if (timeoutMs > 0) {
        const uint64_t spent = clock.NowMs() - start;
        left = spent >= uint64_t(timeoutMs) ? 0 : timeoutMs - int32_t(spent);
    }
    return ReplyEvent().Wait(left);
}

std::string ClientTCP::GetPeerText()
{
    return CNetEndpoint(Options().address, uint16_t(Options().port)).ToString();
}
