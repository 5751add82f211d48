#pragma once

#include "protocol/Transfer.h"

// A datagram transfer (kind 1): each send is one datagram, each receive takes
// one datagram of at most kMaxDatagram bytes. Used for discovery and
// multicast configuration; the caller binds the socket itself.
class UDPTransfer : public ITransfer {
public:
    static constexpr int kMaxDatagram = 5600;

    explicit UDPTransfer(int ipVersion);
    ~UDPTransfer() override;

    int createSocket() override;
    // One datagram of the unread bytes to destination; a short send counts
    // as sent. 0, -210 or -4; the time-out is not used.
    int sendCommand(const ByteBuffer& data, const InetAddr& destination, int timeoutMs) override;
    int sendCommandNoWait(const ByteBuffer& data, int unused) override;
    // One datagram into a fresh kMaxDatagram-byte buffer: 0, -2, -212 (also
    // for a longer datagram, which is lost), -213 or -4. The sender becomes
    // the last peer.
    int recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender) override;
    int recvCommandNoWait(ByteBuffer& buffer) override;
    // Blocking connect (the time-out is not used).
    int connect(const InetAddr& addr, int timeoutMs) override;
    using ITransfer::connect;
    int listen(int backlog) override;
    int accept(ITransfer* target, int timeoutMs) override;
    bool setBroadcast(bool on) override;
    bool setMulticast(const InetAddr& group) override;
    bool bindMulticast(const InetAddr& group) override;
    InetAddr getPeerAddr() override;

private:
    InetAddr lastPeer;
};
