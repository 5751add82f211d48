#pragma once

#include <cstdint>
#include <vector>

#include "base/ByteBuffer.h"
#include "protocol/Transfer.h"

class CommandHeadInfo;

// A stream transfer (kind 2): carries a device session's byte stream and cuts
// it into frames by their heads, with the head parser handed over by
// setHeadParser.
//
// A receive keeps its place across calls: a time-out in the middle of a head
// or of a payload leaves the bytes already read in the transfer, and the next
// receive goes on with the same frame, so payload bytes are never taken for a
// head. A head that does not decode stops the stream for good: every later
// receive answers -402 until a new socket is made. A failed or closed
// connection drops the partial frame.
class TCPTransfer : public ITransfer {
public:
    // Room for a head; a head parser that claims a longer head is refused.
    static constexpr int kHeadBufferSize = 1400;

    explicit TCPTransfer(int ipVersion);
    ~TCPTransfer() override;

    // An empty parser gives false and keeps the one held before.
    bool setHeadParser(SafePointer<ICommandHeadParser> parser) override;
    int createSocket() override;
    int closeSocket() override;
    void setSocket(NetSocket* socket) override;
    // Sends all unread bytes (also when the system takes them in several
    // pieces): 0, -210 (failure, logged), -211 (time-out) or -4. The
    // destination is not used.
    int sendCommand(const ByteBuffer& data, const InetAddr& destination, int timeoutMs) override;
    int sendCommandNoWait(const ByteBuffer& data, int unused) override;
    // One whole frame (head and payload) into buffer, which is replaced:
    // 0, -2, -4, -212, -213 or -402. Each single read waits at most
    // timeoutMs. On a time-out buffer is left alone and the frame stays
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
    bool isInsideFrame() const { return headDone; }

private:
    static constexpr size_t kReadAhead = 16 * 1024;

    int receiveFrame(ByteBuffer& buffer, int timeoutMs, bool noWait);
    int readHead(int headLength, int timeoutMs, bool noWait);
    int startFrame(int headLength);
    int readPayload(int headLength, int timeoutMs, bool noWait);
    int readSome(uint8_t* into, size_t size, int timeoutMs, bool noWait);
    int fillReadAhead(int timeoutMs, bool noWait);
    int receiveFromSocket(uint8_t* into, int size, int timeoutMs, bool noWait);
    int receiveWithTimeout(uint8_t* into, int size, int timeoutMs);
    size_t takeReadAhead(uint8_t* into, size_t wanted);
    int readError(int count);
    void resetFrame();

    bool headDone = false;
    uint8_t headBuffer[kHeadBufferSize] = {};
    unsigned headReceived = 0;
    SafePointer<ICommandHeadParser> headParser;
    SafePointer<CommandHeadInfo> headInfo;
    // The frame being read: its head and the payload bytes read so far.
    ByteBuffer frame;
    uint32_t payloadLength = 0;
    uint32_t payloadReceived = 0;
    // Bytes received from the socket but not yet taken into a frame.
    std::vector<uint8_t> readAhead;
    size_t readAheadBegin = 0;
    size_t readAheadEnd = 0;
    // The receive time-out set on the socket, in ms (0: none set).
    int receiveTimeoutMs = 0;
};
