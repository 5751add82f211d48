#include "protocol/TransferTcp.h"

#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/Logger.h"
#include "base/NetSocket.h"
#include "protocol/SSLCtxManager.h"

namespace {

// The end of a wait of timeoutMs from now on the process clock; -1: none.
int64_t deadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? -1 : static_cast<int64_t>(clockNowMs()) + timeoutMs;
}

// Milliseconds left until deadline (0 once it passed); -1 without one.
int remainingMs(int64_t deadline)
{
    if (deadline < 0)
        return -1;
    int64_t rest = deadline - static_cast<int64_t>(clockNowMs());
    return rest > 0 ? static_cast<int>(rest) : 0;
}

}  // namespace

TCPTransfer::TCPTransfer(int ipVersion_) : ITransfer(ipVersion_, kTcpTransferKind) {}

TCPTransfer::~TCPTransfer() = default;

bool TCPTransfer::setHeadParser(SafePointer<ICommandHeadParser> parser)
{
    if (parser.isNull())
        return false;
    headParser = parser;
    return true;
}

int TCPTransfer::createSocket()
{
    resetFrame();
    return openSocket(1);
}

int TCPTransfer::closeSocket()
{
    resetFrame();
    return ITransfer::closeSocket();
}

void TCPTransfer::setSocket(NetSocket* newSocket)
{
    if (newSocket != socket)
        resetFrame();
    ITransfer::setSocket(newSocket);
}

void TCPTransfer::resetFrame()
{
    reader.reset();
    readAheadBegin = 0;
    readAheadEnd = 0;
}

int TCPTransfer::sendCommand(const ByteBuffer& data, const InetAddr&, int timeoutMs)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    const uint8_t* bytes = data.getReadPosition();
    int length = static_cast<int>(data.getLength());
    const int64_t deadline = deadlineAfter(timeoutMs);
    int total = 0;
    // A short count means the system took part of the frame; the rest must
    // follow within the same deadline, or the peer would read the next
    // frame's bytes as this payload.
    do {
        int wait = timeoutMs;
        if (total > 0 && deadline >= 0) {
            wait = remainingMs(deadline);
            if (wait == 0)
                return kSdkSendTimedOut;
        }
        SocketResult sent = socket->send(bytes + total, length - total, wait);
        if (sent.isTimedOut() || sent.isWouldBlock())
            return kSdkSendTimedOut;
        if (!sent.ok()) {
            debugPrint(3, "[%s %s %d] m_pobjSocket->send() Failed\n", "TCPTransfer",
                       "TCPTransfer::sendCommand", __LINE__);
            return kSdkSendFailed;
        }
        if (sent.count() == 0 && length > 0)
            return kSdkSendFailed;
        total += sent.count();
    } while (total < length);
    return 0;
}

int TCPTransfer::sendCommandNoWait(const ByteBuffer& data, int)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    int length = static_cast<int>(data.getLength());
    if (socket->getTlsOn() == 1)
        return sendCommand(data, InetAddr(), 0);
    SocketResult sent = socket->trySend(data.getReadPosition(), length, true);
    return sent.ok() && sent.count() == length ? 0 : kSdkSendFailed;
}

int TCPTransfer::recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender)
{
    int result = receiveFrame(buffer, timeoutMs, false);
    if (result == 0)
        sender = getPeerAddr();
    return result;
}

int TCPTransfer::recvCommandNoWait(ByteBuffer& buffer)
{
    return receiveFrame(buffer, 0, true);
}

// The one receive loop: feed what arrived to the reader, hand out a whole
// frame, else read more until the deadline of the whole frame.
int TCPTransfer::receiveFrame(ByteBuffer& buffer, int timeoutMs, bool noWait)
{
    if (headParser.isNull() || headParser->headLength() != static_cast<int>(kCommandHeadLength))
        return kSdkReceiveFailed;
    if (socket == nullptr)
        return kSdkNullPointer;
    const int64_t deadline = deadlineAfter(timeoutMs);
    bool readOnce = false;
    for (;;) {
        feedReadAhead();
        if (reader.state() == CommandFrameReader::State::FrameReady)
            return reader.takeFrame(buffer) ? 0 : kSdkNoMemory;
        if (reader.state() == CommandFrameReader::State::BadHead)
            return kSdkCommandHeadBad;
        // Past the deadline, bytes that are there already are still taken
        // once; a peer that keeps trickling cannot stretch the wait.
        if (readOnce && (noWait || remainingMs(deadline) == 0))
            return noWait ? kSdkWouldBlock : kSdkReceiveTimedOut;
        SocketResult got = readSocket(deadline, noWait);
        if (!got.ok())
            return readError(got);
        readOnce = true;
    }
}

void TCPTransfer::feedReadAhead()
{
    if (readAheadBegin == readAheadEnd)
        return;
    readAheadBegin += reader.feed(reinterpret_cast<const char*>(readAhead.data() + readAheadBegin),
                                  readAheadEnd - readAheadBegin);
}

// One read of the socket into the empty read-ahead, waiting at most until
// deadline (a no-wait read never blocks, also on a socket in blocking mode).
SocketResult TCPTransfer::readSocket(int64_t deadline, bool noWait)
{
    if (readAhead.empty()) {
        readAhead.resize(kFirstReadSize);
    } else if (readAheadEnd == readAhead.size() && readAhead.size() < kLargestReadSize) {
        // The last read filled the buffer: bytes are streaming in, so read
        // them in larger pieces.
        readAhead.resize(readAhead.size() * 2);
    }
    readAheadBegin = 0;
    readAheadEnd = 0;
    uint8_t* into = readAhead.data();
    int size = static_cast<int>(readAhead.size());
    SocketResult got = SocketResult::failed();
    if (noWait && socket->getTlsOn() == 1) {
        got = socket->recv(into, size, 1, false);
        if (got.isTimedOut())
            got = SocketResult::wouldBlock();
    } else if (noWait) {
        got = socket->tryRecv(into, size);
    } else {
        int wait = remainingMs(deadline);
        // The TLS read takes a wait of 0 as its own default; 1 ms is the
        // shortest real wait.
        if (wait == 0 && socket->getTlsOn() == 1)
            wait = 1;
        got = socket->recv(into, size, wait, false);
    }
    if (got.ok())
        readAheadEnd = static_cast<size_t>(got.count());
    return got;
}

// The transfer's code for a socket read that gave no bytes: -238 (nothing
// there yet, no-wait), -213 (time-out; the partial frame stays) or -212
// (failure or closed connection, which drops the partial frame).
int TCPTransfer::readError(SocketResult result)
{
    if (result.isWouldBlock())
        return kSdkWouldBlock;
    if (result.isTimedOut())
        return kSdkReceiveTimedOut;
    resetFrame();
    return kSdkReceiveFailed;
}

int TCPTransfer::listen(int backlog)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    return socket->listen(backlog) ? 0 : kSdkListenFailed;
}

int TCPTransfer::accept(ITransfer* target, int timeoutMs)
{
    if (socket == nullptr)
        return kSdkNullPointer;
    if (target == nullptr)
        return kSdkAcceptFailed;
    NetSocket* accepted = new NetSocket(ipVersion == 2 ? 2 : 1, 1);
    SocketResult result = socket->accept(*accepted, timeoutMs);
    if (!result.ok()) {
        delete accepted;
        return result.isTimedOut() ? kSdkAcceptTimedOut : kSdkAcceptFailed;
    }
    target->setSocket(accepted);
    return 0;
}

InetAddr TCPTransfer::getPeerAddr()
{
    return socket != nullptr ? socket->getPeerInetAddr() : InetAddr();
}

void TCPTransfer::initTls()
{
    SSLCtxManager::getInstance();
}

void TCPTransfer::stopTls()
{
    if (socket != nullptr)
        socket->stopTls();
}

bool TCPTransfer::startTlsClient()
{
    SSLCtxManager::getInstance();
    return socket != nullptr && socket->startTlsClient(SSLCtxManager::socketLayer());
}

bool TCPTransfer::startTlsServer(int timeoutMs)
{
    SSLCtxManager::getInstance();
    return socket != nullptr && socket->startTlsServer(SSLCtxManager::socketLayer(), timeoutMs);
}
