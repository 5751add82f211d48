#include "protocol/TransferUdp.h"

#include "base/ByteBuffer.h"
#include "base/NetSocket.h"

UDPTransfer::UDPTransfer(int ipVersion_) : ITransfer(ipVersion_, kUdpTransferKind) {}

UDPTransfer::~UDPTransfer() = default;

int UDPTransfer::createSocket()
{
    return openSocket(2);
}

int UDPTransfer::sendCommand(const ByteBuffer& data, const InetAddr& destination, int)
{
    if (socket == nullptr) return -4;
    int sent = socket->sendTo(data.getReadPosition(), static_cast<int>(data.getLength()), destination);
    return sent == -1 ? -210 : 0;
}

int UDPTransfer::sendCommandNoWait(const ByteBuffer&, int)
{
    return 0;
}

int UDPTransfer::recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender)
{
    if (socket == nullptr) return -4;
    if (!buffer.reserve(kMaxDatagram)) return -2;
    int count = socket->recvFrom(buffer.getStorage(), kMaxDatagram, sender, timeoutMs);
    if (count == -2) return -213;
    if (count < 0) return -212;
    buffer.setLength(static_cast<unsigned>(count));
    lastPeer = sender;
    return 0;
}

int UDPTransfer::recvCommandNoWait(ByteBuffer&)
{
    return 0;
}

int UDPTransfer::connect(const InetAddr& addr, int)
{
    return ITransfer::connect(addr);
}

int UDPTransfer::listen(int)
{
    return 0;
}

int UDPTransfer::accept(ITransfer*, int)
{
    return 0;
}

bool UDPTransfer::setBroadcast(bool on)
{
    return socket != nullptr && socket->setBroadcast(on);
}

bool UDPTransfer::setMulticast(const InetAddr& group)
{
    return socket != nullptr && socket->joinGroup(group);
}

bool UDPTransfer::bindMulticast(const InetAddr& group)
{
    return socket != nullptr && socket->bindAndJoinGroup(group);
}

InetAddr UDPTransfer::getPeerAddr()
{
    return lastPeer;
}
