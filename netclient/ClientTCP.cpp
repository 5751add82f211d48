#include "netclient/ClientTCP.h"

#include "netclient/ObjectBase.h"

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

int ClientTCP::Connect(const CTcpSocketConfig& options, bool raw, int timeoutMs)
{
    int rc = CTcpClient::Connect(options, raw, timeoutMs);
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
        return OnReceive(data, length);
    } catch (...) {
        return kReceiveBroken;
    }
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
    if (CTcpClient::Disconnect() != 0)
        return;
    try {
        OnChannelLost();
    } catch (...) {
    }
}

std::string ClientTCP::GetPeerText()
{
    return CNetEndpoint(Options().address, uint16_t(Options().port)).ToString();
}
