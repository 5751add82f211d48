// Socket options, blocking mode and the TLS switch of NetSocket.
#include "base/NetSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Every option set through here shares one rule: a broken socket fails without a system call, and
// a refused option is reported, which breaks a stream socket but not a datagram one.
bool NetSocket::setIntOption(int level, int name, int value)
{
    if (isBroken())
        return false;
    if (setsockopt(handle, level, name, &value, sizeof value) == 0)
        return true;
    reportSocketError("setsockopt");
    return false;
}

bool NetSocket::getIntOption(int level, int name, int& value)
{
    if (isBroken())
        return false;
    // Read into a local first, so value keeps its old content on failure.
    int result = 0;
    socklen_t length = sizeof result;
    if (getsockopt(handle, level, name, &result, &length) != 0) {
        reportSocketError("getsockopt");
        return false;
    }
    value = result;
    return true;
}

bool NetSocket::setRecvBufferSize(int bytes)
{
    return setIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

bool NetSocket::getRecvBufferSize(int& bytes)
{
    return getIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}

// Returns whether the set worked, even if the read-back that follows fails.
bool NetSocket::setSendBufferSize(int bytes)
{
    bool ok = setIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
    if (type != SOCK_STREAM) {
        sendBufferSize = -1;
        return ok;
    }
    // The cache holds what the kernel reports, not what was asked: Linux doubles the request, so
    // 65536 normally reads back as 131072, and it caps large ones. A failed read stores -1 so that
    // no stale size remains.
    if (!getSendBufferSize(sendBufferSize))
        sendBufferSize = -1;
    return ok;
}

bool NetSocket::getSendBufferSize(int& bytes)
{
    return getIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
}

bool NetSocket::reservedOption1(int)
{
    return false;
}

bool NetSocket::reservedOption2(int)
{
    return false;
}

bool NetSocket::setReuseAddr(bool on)
{
    return setIntOption(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool NetSocket::setBroadcast(bool on)
{
    return setIntOption(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

// Skips the broken check and records nothing, so stopTls can still restore blocking mode after a
// failure.
bool NetSocket::setNonBlocking(bool on)
{
    int value = on ? 1 : 0;
    return ioctl(handle, FIONBIO, &value) == 0;
}

bool NetSocket::setNoDelay()
{
    int on = 1;
    return setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// Reading SO_ERROR also clears it, so a second call can return true after a false one. lastError
// is neither read nor changed.
bool NetSocket::isErrorFree()
{
    int pending = 0;
    socklen_t length = sizeof pending;
    return getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == 0;
}

int NetSocket::getIPVersion()
{
    return ipVersion;
}

NetSocketTlsLayer* NetSocket::getTlsLayer()
{
    return tlsOn == 1 ? tlsLayer : nullptr;
}

void NetSocket::stopTls()
{
    if (tlsOn != 1)
        return;
    // The SSL object is released while both pointers are still set; they are cleared afterwards so
    // a second call does nothing.
    if (sslHandle != nullptr && tlsLayer != nullptr)
        tlsLayer->release(sslHandle);
    setNonBlocking(false);
    sslHandle = nullptr;
    tlsLayer = nullptr;
    tlsOn = 0;
}

bool NetSocket::startTlsClient(NetSocketTlsLayer& layer)
{
    if (handle < 0)
        return false;
    if (tlsOn == 1)
        return true;
    if (!layer.startClient(*this))
        return false;
    // Stored only after a successful handshake. The socket does not own the layer, which must
    // outlive its use up to stopTls. Starting again while TLS is on keeps the first layer.
    tlsLayer = &layer;
    return true;
}

bool NetSocket::startTlsServer(NetSocketTlsLayer& layer, int timeoutMs)
{
    if (handle < 0)
        return false;
    if (tlsOn == 1)
        return true;
    if (!layer.startServer(*this, timeoutMs))
        return false;
    tlsLayer = &layer;
    return true;
}
