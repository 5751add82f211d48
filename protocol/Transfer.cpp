#include "protocol/Transfer.h"

#include "base/NetSocket.h"

ITransfer::ITransfer(int ipVersion_, int kind_) : ipVersion(ipVersion_), kind(kind_) {}

ITransfer::~ITransfer()
{
    closeSocket();
}

bool ITransfer::setHeadParser(SafePointer<ICommandHeadParser>)
{
    return false;
}

int ITransfer::openSocket(int type)
{
    closeSocket();
    NetSocket* fresh = new NetSocket(ipVersion == 2 ? 2 : 1, type);
    if (!fresh->open()) {
        delete fresh;
        return -202;
    }
    socket = fresh;
    return 0;
}

int ITransfer::closeSocket()
{
    if (socket == nullptr) return 0;
    socket->close();
    delete socket;
    socket = nullptr;
    return 0;
}

int ITransfer::setReuseAddr(bool on)
{
    if (socket == nullptr) return -4;
    return socket->setReuseAddr(on) ? 0 : -215;
}

int ITransfer::bind(const char* host)
{
    if (socket == nullptr) return -4;
    return socket->bind(host) ? 0 : -203;
}

int ITransfer::bind(const InetAddr& addr)
{
    if (socket == nullptr) return -4;
    return socket->bind(addr) ? 0 : -203;
}

bool ITransfer::getLocalAddr(InetAddr& local)
{
    return socket != nullptr && socket->getLocalAddr(local);
}

void ITransfer::setSocket(NetSocket* newSocket)
{
    socket = newSocket;
}

NetSocket* ITransfer::getSocket()
{
    return socket;
}

int ITransfer::connect(const InetAddr& addr, int timeoutMs)
{
    if (socket == nullptr) return -4;
    return socket->connect(addr, timeoutMs) ? 0 : -204;
}

int ITransfer::connect(const InetAddr& addr)
{
    if (socket == nullptr) return -4;
    return socket->connect(addr) ? 0 : -204;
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
