/*
 * Holds the part of a transfer that does not depend on its protocol: ownership of one NetSocket
 * and the mapping of its boolean results to SDK error codes. Derived classes get a socket through
 * openSocket or setSocket, and both close the previous one first. Calls that need a socket fail
 * cleanly without one, and the optional features answer false or do nothing unless overridden.
 */
#include "protocol/Transfer.h"

#include "base/ErrorCodes.h"
#include "base/NetSocket.h"

ITransfer::ITransfer(int ipVersion_, int kind_) : ipVersion(ipVersion_), kind(kind_) {}

ITransfer::~ITransfer()
{
    // In a destructor this virtual call runs ITransfer's own closeSocket, not an override, as the
    // derived part is already gone.
    closeSocket();
}

bool ITransfer::setHeadParser(SafePointer<ICommandHeadParser>)
{
    return false;
}

int ITransfer::openSocket(int type)
{
    closeSocket();
    // Only 2 selects IPv6; any other value, such as the default 0, becomes 1.
    NetSocket* fresh = new NetSocket(ipVersion == 2 ? 2 : 1, type);
    if (!fresh->open()) {
        delete fresh;
        return kSdkSocketOpenFailed;
    }
    // Stored only after a successful open, so a failure leaves socket null.
    socket = fresh;
    return 0;
}

int ITransfer::closeSocket()
{
    if (socket == nullptr)
        return 0;
    socket->close();
    delete socket;
    socket = nullptr;
    return 0;
}

int ITransfer::setReuseAddr(bool on)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->setReuseAddr(on) ? 0 : kSdkSocketOptionGetFailed;
}

int ITransfer::bind(const char* host)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->bind(host) ? 0 : kSdkBindFailed;
}

int ITransfer::bind(const InetAddr& addr)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->bind(addr) ? 0 : kSdkBindFailed;
}

bool ITransfer::getLocalAddr(InetAddr& local)
{
    return socket != nullptr && socket->getLocalAddr(local);
}

void ITransfer::setSocket(NetSocket* newSocket)
{
    // Without this check closeSocket would delete the very socket that is about to be kept.
    if (newSocket == socket)
        return;
    closeSocket();
    socket = newSocket;
}

NetSocket* ITransfer::getSocket()
{
    return socket;
}

int ITransfer::connect(const InetAddr& addr, int timeoutMs)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->connect(addr, timeoutMs) ? 0 : kSdkConnectFailed;
}

int ITransfer::connect(const InetAddr& addr)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->connect(addr) ? 0 : kSdkConnectFailed;
}

bool ITransfer::setBroadcast(bool)
{
    return false;
}

bool ITransfer::setMulticast(const InetAddr&)
{
    return false;
}

bool ITransfer::bindMulticast(const InetAddr&)
{
    return false;
}

int ITransfer::getIPVersion()
{
    return socket != nullptr && socket->getIPVersion() == 2 ? 2 : 1;
}

bool ITransfer::setRecvBufferSize(int bytes)
{
    return socket != nullptr && socket->setRecvBufferSize(bytes);
}

bool ITransfer::setSendBufferSize(int bytes)
{
    return socket != nullptr && socket->setSendBufferSize(bytes);
}

void ITransfer::initTls() {}

void ITransfer::stopTls() {}

bool ITransfer::startTlsClient()
{
    return false;
}

bool ITransfer::startTlsServer(int)
{
    return false;
}

TransferFactory::~TransferFactory() = default;
