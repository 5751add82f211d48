#pragma once

#include <cstdint>

#include "base/SafePointer.h"
#include "base/SocketResult.h"

class InetAddr;
class NetSocket;
class NetSocketTlsLayer;

// The socket interface of the SDK base: one system socket of one IP version
// (1 IPv4, 2 IPv6) and one type (1 stream, 2 datagram).
//
// Results: a bool operation answers true on success. The waits, sends and
// receives answer a SocketResult: bytes moved (or ready), failed, timed out
// (where stated, a receive that may be tried again) or would block. The
// datagram sends and receives without a time-out answer a byte count or -1.
// Time-outs are milliseconds; a negative time-out waits without limit.
// Host arguments are numeric address texts (dotted IPv4 or IPv6 text).
//
// No operation is thread-safe: one thread at a time works on one socket.
class ISocket {
public:
    virtual ~ISocket() {}

    // Creates the system socket. False when the system refuses.
    virtual bool open() = 0;
    // Stops TLS and closes the handle if one is open. Always true. A stream
    // socket broken by an earlier failure stays broken until the next open.
    virtual bool close() = 0;
    virtual int getHandle() = 0;
    // Replaces the handle; the old one is not closed.
    virtual void setHandle(int handle) = 0;
    // The far end after a successful connect or accept; owned by the socket.
    virtual InetAddr& getPeerInetAddr() = 0;

    // Binds to host and port; a null host fails at once.
    virtual bool bind(const char* host, uint16_t port) = 0;
    // Binds to port 0 of host, or of the any-address when host is null.
    virtual bool bind(const char* host) = 0;
    virtual bool bind(const InetAddr& addr) = 0;

    // Sends to host and port in datagrams of at most pieceSize bytes: the
    // total sent, or -1. A null or empty host stands for the any-address.
    virtual int sendTo(const uint8_t* data, int length, const char* host, uint16_t port, int pieceSize) = 0;
    // One datagram of the whole data: bytes sent, or -1 (also for 0 bytes).
    virtual int sendTo(const uint8_t* data, int length, const char* host, uint16_t port) = 0;
    virtual int sendTo(const uint8_t* data, int length, const InetAddr& addr, int pieceSize) = 0;
    virtual int sendTo(const uint8_t* data, int length, const InetAddr& addr) = 0;
    virtual int sendToAddress(const uint8_t* data, int length, const InetAddr& addr) = 0;

    // Ready when the handle is readable (writable), else timed out or failed.
    virtual SocketResult waitReadable(int timeoutMs) = 0;
    virtual SocketResult waitWritable(int timeoutMs) = 0;

    // Waits up to timeoutMs, then receives one datagram as the next form.
    virtual SocketResult recvFrom(uint8_t* buffer, int size, InetAddr& sender, int timeoutMs) = 0;
    // Receives one datagram and stores the sender's IP text, port and this
    // socket's IP version in sender: bytes received, or -1.
    virtual int recvFrom(uint8_t* buffer, int size, InetAddr& sender) = 0;
    // Receives one datagram: bytes received, or -1 for a failure, an empty
    // datagram or one longer than size (its bytes are lost). host must hold
    // at least 49 characters and receives the sender's numeric address text.
    virtual int recvFrom(uint8_t* buffer, int size, char* host, uint16_t& port) = 0;

    // Connects without blocking longer than timeoutMs. On failure the socket
    // is left in blocking mode.
    virtual bool connect(const char* host, uint16_t port, int timeoutMs) = 0;
    // Blocking connect.
    virtual bool connect(const char* host, uint16_t port) = 0;
    virtual bool connect(const InetAddr& addr, int timeoutMs) = 0;
    virtual bool connect(const InetAddr& addr) = 0;
    virtual bool listen(int backlog) = 0;
    // Accepts one connection into target: ready, failed or timed out.
    virtual SocketResult accept(NetSocket& target, int timeoutMs) = 0;
    // Accepts one connection into a new socket of this IP version and type,
    // owned by the caller: ready, failed (*accepted untouched) or timed out.
    virtual SocketResult accept(NetSocket** accepted, int timeoutMs) = 0;

    // Sends with a send time-out (below 1: none): bytes sent (maybe fewer
    // than length) or failed; through TLS while TLS is on (timed out there).
    virtual SocketResult send(const uint8_t* data, int length, int timeoutMs) = 0;
    virtual SocketResult send(const uint8_t* data, int length) = 0;
    // Send for non-blocking sockets: bytes sent, would block, or failed.
    // With retry, tries to send all, waiting shortly up to four times.
    virtual SocketResult trySend(const uint8_t* data, int length, bool retry) = 0;
    // One receive: bytes, would block, or failed (also a closed connection).
    virtual SocketResult tryRecv(uint8_t* buffer, int size) = 0;
    // Receive with a time-out: bytes, timed out, or failed (also a closed
    // connection). With noWait the readiness wait is skipped.
    virtual SocketResult recv(uint8_t* buffer, int size, int timeoutMs, bool noWait) = 0;
    // The address the handle is bound to, with this socket's IP version.
    virtual bool getLocalAddr(InetAddr& local) = 0;
    // Sends all bytes in pieces with a 300 ms send time-out each: length, or
    // the first failure or time-out.
    virtual SocketResult sendAll(const uint8_t* data, int length) = 0;
    // Receives until the buffer is full: length, or the first failure or
    // time-out.
    virtual SocketResult recvAll(uint8_t* buffer, int length) = 0;

    virtual bool setRecvBufferSize(int bytes) = 0;
    virtual bool getRecvBufferSize(int& bytes) = 0;
    virtual bool setSendBufferSize(int bytes) = 0;
    virtual bool getSendBufferSize(int& bytes) = 0;
    // Reserved places: always false.
    virtual bool reservedOption1(int value) = 0;
    virtual bool reservedOption2(int value) = 0;
    virtual bool setReuseAddr(bool on) = 0;
    virtual bool setBroadcast(bool on) = 0;
    // Joins the group on the card the socket is bound to (IPv4) or on the
    // group text's scope (IPv6); the system picks when that is unspecified.
    virtual bool joinGroup(const InetAddr& group) = 0;
    // Reuse-address on, bind to the any-address at the group's port, join.
    virtual bool bindAndJoinGroup(const InetAddr& group) = 0;
    virtual bool setNonBlocking(bool on) = 0;
    virtual bool setNoDelay() = 0;
    // True when the socket's pending error could be read and is 0.
    virtual bool isErrorFree() = 0;
    virtual int getIPVersion() = 0;

    // The TLS layer that carries the socket's bytes while its TLS is on,
    // else null.
    virtual NetSocketTlsLayer* getTlsLayer() = 0;
    virtual void stopTls() = 0;
    // Handshakes through layer (which must outlive the socket's TLS) as
    // client or server on a connected stream socket; true also when TLS is
    // on already. False leaves the socket as it was.
    virtual bool startTlsClient(NetSocketTlsLayer& layer) = 0;
    virtual bool startTlsServer(NetSocketTlsLayer& layer, int timeoutMs) = 0;

    // Multicast on a host with several cards. A datagram socket that must see
    // both a group's datagrams and unicast answers binds to the any-address at
    // the port, joins the group on each card by interface index, turns
    // multicast-all off and picks the card of each send by index; the
    // datagram's arrival card comes from recvFromWithInfo.

    // Binds to the any-address at port (0: the system picks).
    virtual bool bindAny(uint16_t port) = 0;
    // Joins or leaves the group on the card with the given interface index
    // (0: the system picks).
    virtual bool joinGroupOnInterface(const InetAddr& group, int interfaceIndex) = 0;
    virtual bool leaveGroupOnInterface(const InetAddr& group, int interfaceIndex) = 0;
    // With false, only groups joined on this socket are delivered to it (not
    // every group that any socket of the host joined).
    virtual bool setMulticastAll(bool on) = 0;
    // The card of outgoing multicast datagrams (0: the system's choice).
    virtual bool setMulticastInterface(int interfaceIndex) = 0;
    virtual bool setMulticastLoop(bool on) = 0;
    virtual bool setMulticastTtl(int hops) = 0;
    // Turns on the reporting of each datagram's arrival address and card.
    virtual bool setPacketInfo(bool on) = 0;
    // As recvFrom with sender, and also stores the index of the card the
    // datagram came in on and a local address (IPv4: that card's own address,
    // also for a group datagram; IPv6: the datagram's destination), with port
    // 0 and this socket's IP version. Both stay unset (index 0) unless
    // setPacketInfo was turned on first.
    virtual int recvFromWithInfo(uint8_t* buffer, int size, InetAddr& sender, InetAddr& local,
                                 int& interfaceIndex) = 0;
};
SAFE_POINTER_TYPE_NAME(ISocket);
