#pragma once

#include <cstdint>

#include "base/ISocket.h"
#include "base/InetAddr.h"

struct ssl_st;

// The base library's one socket class over the BSD socket layer. See ISocket
// for the meaning of every operation and its results.
//
// A stream socket becomes broken at its first reported failure: the error
// number is kept in lastError, and while it is non-zero the guarded
// operations (binds, sends, connects, listen, accept, the waits and
// receives, getLocalAddr, the options and the group joins) fail at once.
// Only open clears it. Error numbers ENOENT, EPIPE, EADDRINUSE and
// ECONNRESET are not reported and do not break a socket. Datagram sockets
// never break. Each reported failure composes one line for debugPrint.
class NetSocket : public ISocket {
public:
    // ipVersion 2 makes an IPv6 socket, any other value an IPv4 one; type 1 is
    // a stream socket, 2 a datagram socket. No system socket is made yet.
    NetSocket(int ipVersion, int type);
    ~NetSocket() override;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    bool open() override;
    bool close() override;
    int getHandle() override;
    void setHandle(int handle) override;
    InetAddr& getPeerInetAddr() override;

    bool bind(const char* host, uint16_t port) override;
    bool bind(const char* host) override;
    bool bind(const InetAddr& addr) override;

    int sendTo(const uint8_t* data, int length, const char* host, uint16_t port, int pieceSize) override;
    int sendTo(const uint8_t* data, int length, const char* host, uint16_t port) override;
    int sendTo(const uint8_t* data, int length, const InetAddr& addr, int pieceSize) override;
    int sendTo(const uint8_t* data, int length, const InetAddr& addr) override;
    int sendToAddress(const uint8_t* data, int length, const InetAddr& addr) override;

    SocketResult waitReadable(int timeoutMs) override;
    SocketResult waitWritable(int timeoutMs) override;

    SocketResult recvFrom(uint8_t* buffer, int size, InetAddr& sender, int timeoutMs) override;
    int recvFrom(uint8_t* buffer, int size, InetAddr& sender) override;
    int recvFrom(uint8_t* buffer, int size, char* host, uint16_t& port) override;

    bool connect(const char* host, uint16_t port, int timeoutMs) override;
    bool connect(const char* host, uint16_t port) override;
    bool connect(const InetAddr& addr, int timeoutMs) override;
    bool connect(const InetAddr& addr) override;
    bool listen(int backlog) override;
    SocketResult accept(NetSocket& target, int timeoutMs) override;
    SocketResult accept(NetSocket** accepted, int timeoutMs) override;

    SocketResult send(const uint8_t* data, int length, int timeoutMs) override;
    SocketResult send(const uint8_t* data, int length) override;
    SocketResult trySend(const uint8_t* data, int length, bool retry) override;
    SocketResult tryRecv(uint8_t* buffer, int size) override;
    SocketResult recv(uint8_t* buffer, int size, int timeoutMs, bool noWait) override;
    bool getLocalAddr(InetAddr& local) override;
    SocketResult sendAll(const uint8_t* data, int length) override;
    SocketResult recvAll(uint8_t* buffer, int length) override;

    bool setRecvBufferSize(int bytes) override;
    bool getRecvBufferSize(int& bytes) override;
    bool setSendBufferSize(int bytes) override;
    bool getSendBufferSize(int& bytes) override;
    bool reservedOption1(int value) override;
    bool reservedOption2(int value) override;
    bool setReuseAddr(bool on) override;
    bool setBroadcast(bool on) override;
    bool joinGroup(const InetAddr& group) override;
    bool bindAndJoinGroup(const InetAddr& group) override;
    bool setNonBlocking(bool on) override;
    bool setNoDelay() override;
    bool isErrorFree() override;
    int getIPVersion() override;

    NetSocketTlsLayer* getTlsLayer() override;
    void stopTls() override;
    bool startTlsClient(NetSocketTlsLayer& layer) override;
    bool startTlsServer(NetSocketTlsLayer& layer, int timeoutMs) override;

    bool bindAny(uint16_t port) override;
    bool joinGroupOnInterface(const InetAddr& group, int interfaceIndex) override;
    bool leaveGroupOnInterface(const InetAddr& group, int interfaceIndex) override;
    bool setMulticastAll(bool on) override;
    bool setMulticastInterface(int interfaceIndex) override;
    bool setMulticastLoop(bool on) override;
    bool setMulticastTtl(int hops) override;
    bool setPacketInfo(bool on) override;
    int recvFromWithInfo(uint8_t* buffer, int size, InetAddr& sender, InetAddr& local,
                         int& interfaceIndex) override;

    // State read and written by the TLS layer and by tests.
    int getFamily() const { return family; }
    int getType() const { return type; }
    int getLastError() const { return lastError; }
    int getTlsOn() const { return tlsOn; }
    void setTlsOn(int on) { tlsOn = on; }
    ssl_st* getSslHandle() const { return sslHandle; }
    void setSslHandle(ssl_st* ssl) { sslHandle = ssl; }
    // The cached send buffer size of a stream socket, -1 when unknown.
    int getCachedSendBufferSize() const { return sendBufferSize; }
    // The send time-out last set on the handle, in ms (0: none).
    int getSendTimeoutMs() const { return sendTimeoutMs; }

    // Records a failed call named func with the thread's current error number
    // (see the class comment).
    void reportSocketError(const char* func);

private:
    void reportError(const char* func, int error, const char* text);
    bool isBroken() const { return lastError != 0; }
    bool resolveAddress(const char* host, uint16_t port, int flags, struct addrinfo** result);
    bool setIntOption(int level, int name, int value);
    bool getIntOption(int level, int name, int& value);
    bool changeMembership(const InetAddr& group, int interfaceIndex, bool join);
    bool connectNonBlocking(const char* host, uint16_t port, int timeoutMs);
    SocketResult acceptHandle(int timeoutMs, int& newHandle, InetAddr& peer);
    int pollHandle(short events, int timeoutMs);
    // Waits until the handle has one of events: ready when it has, timed out,
    // or failed on a broken socket or a failed wait (recorded).
    SocketResult waitFor(short events, int timeoutMs);
    void setAddress(InetAddr& target, const char* host, uint16_t port) const;

    int handle = -1;
    InetAddr address;
    int ipVersion;
    int family;
    int type;
    int lastError = 0;
    int tlsOn = 0;
    ssl_st* sslHandle = nullptr;
    NetSocketTlsLayer* tlsLayer = nullptr;
    int sendBufferSize = -1;
    int sendTimeoutMs = 0;
};
SAFE_POINTER_TYPE_NAME(NetSocket);

// The TLS layer that carries a stream socket's bytes while its TLS is on.
// The library that owns the TLS contexts provides one and hands it to each
// socket that starts TLS; nothing is installed process-wide.
class NetSocketTlsLayer {
public:
    virtual ~NetSocketTlsLayer() {}
    // Handshakes on the socket's handle; on success sets the socket's SSL
    // object and tlsOn. False leaves the socket as it was.
    virtual bool startClient(NetSocket& socket) = 0;
    virtual bool startServer(NetSocket& socket, int timeoutMs) = 0;
    // Shuts down and frees an SSL object made by a handshake.
    virtual void release(ssl_st* ssl) = 0;
    // Bytes read, -1 failure, 0 when the time-out passed.
    virtual int read(NetSocket& socket, uint8_t* buffer, int size, int timeoutMs) = 0;
    // Writes all bytes: the length, -1 failure, -2 when the time-out passed.
    virtual int writeAll(NetSocket& socket, const uint8_t* data, int length, int timeoutMs) = 0;
};
