#pragma once

#include "base/InetAddr.h"
#include "base/SafePointer.h"
#include "protocol/CommandHeadParser.h"

class ByteBuffer;
class NetSocket;

// Transfer kinds.
constexpr int kUdpTransferKind = 1;
constexpr int kTcpTransferKind = 2;

// The transport of device commands over one owned NetSocket: sending a
// frame, receiving a frame (TCP) or datagram (UDP), connecting, binding,
// multicast and socket options. Failures are the SDK's error codes:
//   -2 no memory for the receive buffer     -4 the transfer has no socket
//   -202 open failed   -203 bind failed     -204 connect failed
//   -206 listen failed -207 accept failed   -208 accept timed out
//   -210 send failed or short               -211 send timed out
//   -212 receive failed, peer closed, or no head parser (TCP)
//   -213 receive timed out                  -215 reuse-address failed
//   -238 a no-wait receive would block      -402 a received head does not decode
// A transfer has no lock: its owner serialises all calls. Time-outs are
// milliseconds; a negative one waits without limit.
class ITransfer {
public:
    explicit ITransfer(int ipVersion = 0, int kind = kTcpTransferKind);
    // Closes and deletes the socket.
    virtual ~ITransfer();
    ITransfer(const ITransfer&) = delete;
    ITransfer& operator=(const ITransfer&) = delete;

    // Hands over the head parser that cuts a byte stream into frames. The
    // base keeps none and answers false.
    virtual bool setHeadParser(SafePointer<ICommandHeadParser> parser);
    // Opens a new socket of the transfer's IP version (2 IPv6, else IPv4): 0
    // or -202 (no socket is kept then). A socket held before is closed first.
    virtual int createSocket() = 0;
    // Closes and deletes the socket if there is one; always 0.
    virtual int closeSocket();
    virtual int setReuseAddr(bool on);
    virtual int bind(const char* host);
    virtual int bind(const InetAddr& addr);
    virtual bool getLocalAddr(InetAddr& local);
    // Replaces the socket; the transfer owns the new one. The socket held
    // before is closed and deleted (giving the same socket again changes
    // nothing).
    virtual void setSocket(NetSocket* socket);
    // The socket (owned by the transfer; valid until closeSocket, setSocket
    // or destruction), or null.
    virtual NetSocket* getSocket();

    // Sends the buffer's unread bytes: 0 or an error code.
    virtual int sendCommand(const ByteBuffer& data, const InetAddr& destination, int timeoutMs) = 0;
    virtual int sendCommandNoWait(const ByteBuffer& data, int unused) = 0;
    // Receives one frame (TCP) or datagram (UDP) into buffer, which the
    // transfer reserves itself: 0 or an error code.
    virtual int recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender) = 0;
    virtual int recvCommandNoWait(ByteBuffer& buffer) = 0;
    virtual int connect(const InetAddr& addr, int timeoutMs);
    virtual int connect(const InetAddr& addr);
    virtual int listen(int backlog) = 0;
    // Accepts one connection and gives its socket to target: 0, -207, -208.
    virtual int accept(ITransfer* target, int timeoutMs) = 0;
    virtual bool setBroadcast(bool on);
    virtual bool setMulticast(const InetAddr& group);
    virtual bool bindMulticast(const InetAddr& group);
    // The peer of the last datagram (UDP) or the connected peer (TCP).
    virtual InetAddr getPeerAddr() = 0;
    // 2 for an IPv6 socket; 1 otherwise and without socket.
    virtual int getIPVersion();
    virtual bool setRecvBufferSize(int bytes);
    virtual bool setSendBufferSize(int bytes);
    virtual void initTls();
    virtual void stopTls();
    virtual bool startTlsClient();
    virtual bool startTlsServer(int timeoutMs);

    int getKind() const { return kind; }
    int getRequestedIPVersion() const { return ipVersion; }

protected:
    // A new, opened socket of the transfer's IP version and the given type
    // (1 stream, 2 datagram): 0 or -202.
    int openSocket(int type);

    NetSocket* socket = nullptr;
    int ipVersion;
    int kind;
};
SAFE_POINTER_TYPE_NAME(ITransfer);

// Makes transfers of one kind.
class TransferFactory {
public:
    virtual ~TransferFactory();
    // A new transfer for the IP version (owned by the caller), or null.
    virtual ITransfer* create(int ipVersion) = 0;
};
