/*
 * Carries each command as one datagram, passing sends and receives straight to the socket without
 * the framing a stream needs. The only state kept between calls is the sender of the last datagram
 * received, which getPeerAddr reports. Listen, accept and the no-wait calls touch neither socket
 * nor buffer and answer 0, so that 0 does not mean data moved.
 */
#include "protocol/TransferUdp.h"

#include "base/ByteBuffer.h"
#include "base/ErrorCodes.h"
#include "base/NetSocket.h"

UDPTransfer::UDPTransfer(int ipVersion_) : ITransfer(ipVersion_, kUdpTransferKind) {}

UDPTransfer::~UDPTransfer() = default;

int UDPTransfer::createSocket()
{
    return openSocket(2);
}

int UDPTransfer::sendCommand(const ByteBuffer& data, const InetAddr& destination, int)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    int sent = socket->sendTo(data.getReadPosition(), static_cast<int>(data.getLength()), destination);
    return sent == -1 ? kSdkSendFailed : 0;
}

int UDPTransfer::sendCommandNoWait(const ByteBuffer&, int)
{
    return 0;
}

int UDPTransfer::recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    // Room for the largest datagram must exist before the socket writes into the raw storage.
    if (!buffer.reserve(kMaxDatagram))
        return kSdkNoMemory;
    SocketResult got = socket->recvFrom(buffer.getStorage(), kMaxDatagram, sender, timeoutMs);
    if (got.isTimedOut())
        return kSdkReceiveTimedOut;
    if (!got.ok())
        return kSdkReceiveFailed;
    buffer.setLength(static_cast<unsigned>(got.count()));
    // Reached only on success, so a time-out or failure keeps the earlier peer.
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
    // A default InetAddr until the first successful receive.
    return lastPeer;
}
