#pragma once

#include <cstdint>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/SocketResult.h"
#include "protocol/CommandFrameReader.h"
#include "protocol/Transfer.h"

// A stream transfer (kind 2): carries a device session's byte stream and cuts
// it into frames with a CommandFrameReader (the same sans-I/O reader the
// split tests and fuzz targets drive); setHeadParser must have handed over the
// SDK head parser before a receive.
//
// A receive keeps its place across calls: a time-out in the middle of a head
// or of a payload leaves the bytes already read in the reader, and the next
// receive goes on with the same frame, so payload bytes are never taken for a
// head. The frame's storage grows with the bytes that arrive, never with the
// length a head announces. A head that does not decode stops the stream for
// good: every later receive answers -402 until a new socket is made. A failed
// or closed connection drops the partial frame.
class TCPTransfer : public ITransfer {
public:
    explicit TCPTransfer(int ipVersion);
    ~TCPTransfer() override;

    // An empty parser gives false and keeps the one held before.
    bool setHeadParser(SafePointer<ICommandHeadParser> parser) override;
    int createSocket() override;
    int closeSocket() override;
    void setSocket(NetSocket* socket) override;
    // Sends all unread bytes (also when the system takes them in several
    // pieces) within one deadline of timeoutMs: 0, -210 (failure, logged),
    // -211 (the deadline passed) or -4. The destination is not used.
    int sendCommand(const ByteBuffer& data, const InetAddr& destination, int timeoutMs) override;
    int sendCommandNoWait(const ByteBuffer& data, int unused) override;
    // One whole frame (head and payload) into buffer, which is replaced:
    // 0, -2, -4, -212, -213 or -402. The whole frame must arrive within
    // timeoutMs of the call (negative: no limit), however the peer spreads
    // its bytes. On a time-out buffer is left alone and the frame stays
    // pending. The sender is the connected peer.
    int recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender) override;
    // The same without waiting: -238 when the frame is not complete yet.
    int recvCommandNoWait(ByteBuffer& buffer) override;
    int listen(int backlog) override;
    int accept(ITransfer* target, int timeoutMs) override;
    InetAddr getPeerAddr() override;
    void initTls() override;
    void stopTls() override;
    bool startTlsClient() override;
    bool startTlsServer(int timeoutMs) override;

    // True while a decoded head waits for the rest of its payload.
    bool isInsideFrame() const { return reader.state() == CommandFrameReader::State::ReadingPayload; }
    // Bytes the transfer holds for the frame being read (its storage grows
    // with what arrived).
    size_t pendingFrameCapacity() const { return reader.frameBytes().capacity(); }

private:
    static constexpr size_t kFirstReadSize = 16 * 1024;
    static constexpr size_t kLargestReadSize = 256 * 1024;

    int receiveFrame(ByteBuffer& buffer, int timeoutMs, bool noWait);
    void feedReadAhead();
    SocketResult readSocket(int64_t deadline, bool noWait);
    int readError(SocketResult result);
    void resetFrame();

    SafePointer<ICommandHeadParser> headParser;
    CommandFrameReader reader;
    // Bytes received from the socket but not yet fed to the reader. Its size
    // doubles (up to kLargestReadSize) only when a read filled it.
    std::vector<uint8_t> readAhead;
    size_t readAheadBegin = 0;
    size_t readAheadEnd = 0;
};
