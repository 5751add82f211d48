#include "protocol/TransferTcp.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Logger.h"
#include "base/NetSocket.h"
#include "protocol/SSLCtxManager.h"

TCPTransfer::TCPTransfer(int ipVersion_) : ITransfer(ipVersion_, kTcpTransferKind) {}

TCPTransfer::~TCPTransfer() = default;

bool TCPTransfer::setHeadParser(SafePointer<ICommandHeadParser> parser)
{
    if (parser.isNull()) return false;
    headParser = parser;
    return true;
}

int TCPTransfer::createSocket()
{
    return openSocket(1);
}

int TCPTransfer::closeSocket()
{
    resetFrame();
    return ITransfer::closeSocket();
}

void TCPTransfer::setSocket(NetSocket* newSocket)
{
    resetFrame();
    ITransfer::setSocket(newSocket);
}

void TCPTransfer::resetFrame()
{
    receiveTimeoutMs = 0;
    headDone = false;
    headReceived = 0;
    payloadLength = 0;
    payloadReceived = 0;
    frame = ByteBuffer();
    readAheadBegin = 0;
    readAheadEnd = 0;
}

int TCPTransfer::sendCommand(const ByteBuffer& data, const InetAddr&, int timeoutMs)
{
    if (socket == nullptr) return -4;
    const uint8_t* bytes = data.getReadPosition();
    int length = static_cast<int>(data.getLength());
    int total = 0;
    // A short count means the system took part of the frame; the rest must
    // follow, or the peer would read the next frame's bytes as this payload.
    do {
        int sent = socket->send(bytes + total, length - total, timeoutMs);
        if (sent == -2) return -211;
        if (sent < 0) {
            debugPrint(3, "[%s %s %d] m_pobjSocket->send() nRet=%d Failed\n", "TCPTransfer",
                       "TCPTransfer::sendCommand", __LINE__, sent);
            return -210;
        }
        if (sent == 0 && length > 0) return -210;
        total += sent;
    } while (total < length);
    return 0;
}

int TCPTransfer::sendCommandNoWait(const ByteBuffer& data, int)
{
    if (socket == nullptr) return -4;
    int length = static_cast<int>(data.getLength());
    if (socket->getTlsOn() == 1) return sendCommand(data, InetAddr(), 0);
    int sent = socket->trySend(data.getReadPosition(), length, true);
    if (sent == -1) return -210;
    if (sent == -2) return -211;
    return sent == length ? 0 : -210;
}

int TCPTransfer::recvCommand(ByteBuffer& buffer, int timeoutMs, InetAddr& sender)
{
    int result = receiveFrame(buffer, timeoutMs, false);
    if (result == 0) sender = getPeerAddr();
    return result;
}

int TCPTransfer::recvCommandNoWait(ByteBuffer& buffer)
{
    return receiveFrame(buffer, 0, true);
}

int TCPTransfer::receiveFrame(ByteBuffer& buffer, int timeoutMs, bool noWait)
{
    if (headParser.isNull()) return -212;
    if (socket == nullptr) return -4;
    int headLength = headParser->headLength();
    if (headLength <= 0 || headLength > kHeadBufferSize) return -212;
    if (!headDone) {
        int result = readHead(headLength, timeoutMs, noWait);
        if (result != 0) return result;
        result = startFrame(headLength);
        if (result != 0) return result;
    }
    int result = readPayload(headLength, timeoutMs, noWait);
    if (result != 0) return result;
    frame.setLength(static_cast<unsigned>(headLength) + payloadLength);
    buffer = std::move(frame);
    frame = ByteBuffer();
    headDone = false;
    return 0;
}

// Collects the head bytes (keeping those of an earlier call) and decodes them.
int TCPTransfer::readHead(int headLength, int timeoutMs, bool noWait)
{
    while (headReceived < static_cast<unsigned>(headLength)) {
        int count = readSome(headBuffer + headReceived, headLength - headReceived, timeoutMs, noWait);
        if (count < 0) return count;
        headReceived += static_cast<unsigned>(count);
    }
    // The head bytes stay: a stream whose head does not decode cannot be
    // framed again, so every later call fails the same way.
    if (!headParser->decode(reinterpret_cast<const char*>(headBuffer), headReceived, headInfo)) return -402;
    const SDKCommandHeadInfo* head = dynamic_cast<const SDKCommandHeadInfo*>(headInfo.get());
    if (head == nullptr) return -402;
    payloadLength = head->getPayloadLength();
    return 0;
}

// Room for the whole frame, the head copied in front.
int TCPTransfer::startFrame(int headLength)
{
    uint64_t total = static_cast<uint64_t>(headLength) + payloadLength;
    if (total > 0x7FFFFFFFu || !frame.reserve(static_cast<int>(total)) ||
        !frame.append(headBuffer, static_cast<unsigned>(headLength))) {
        frame = ByteBuffer();
        return -2;
    }
    headReceived = 0;
    payloadReceived = 0;
    headDone = true;
    return 0;
}

int TCPTransfer::readPayload(int headLength, int timeoutMs, bool noWait)
{
    uint8_t* payload = frame.getStorage() + headLength;
    while (payloadReceived < payloadLength) {
        int count = readSome(payload + payloadReceived, payloadLength - payloadReceived, timeoutMs, noWait);
        if (count < 0) return count;
        payloadReceived += static_cast<uint32_t>(count);
    }
    return 0;
}

// Up to size bytes of the stream: from the read-ahead first, straight from
// the socket for large rests, else through the read-ahead. A bytes count, or
// the error code of the read (a failure also drops the partial frame).
int TCPTransfer::readSome(uint8_t* into, size_t size, int timeoutMs, bool noWait)
{
    if (readAheadBegin < readAheadEnd) return static_cast<int>(takeReadAhead(into, size));
    if (size < kReadAhead) {
        int result = fillReadAhead(timeoutMs, noWait);
        if (result < 0) return result;
        return static_cast<int>(takeReadAhead(into, size));
    }
    int count = receiveFromSocket(into, static_cast<int>(std::min<size_t>(size, 1u << 30)), timeoutMs, noWait);
    if (count > 0) return count;
    return readError(count);
}

// The transfer's code for a socket read that gave no bytes: -238 (nothing
// there yet, no-wait), -213 (time-out; the partial frame stays) or -212
// (failure or closed connection, which drops the partial frame).
int TCPTransfer::readError(int count)
{
    if (count == -3) return -238;
    if (count == -2) return -213;
    resetFrame();
    return -212;
}

// One read of the socket: bytes, -1 failure, -2 time-out, -3 would block.
// A no-wait read never blocks, also on a socket in blocking mode.
int TCPTransfer::receiveFromSocket(uint8_t* into, int size, int timeoutMs, bool noWait)
{
    if (!noWait && timeoutMs != 0 && socket->getTlsOn() != 1 && socket->getLastError() == 0)
        return receiveWithTimeout(into, size, timeoutMs);
    if (!noWait) return socket->recv(into, size, timeoutMs, false);
    if (socket->getTlsOn() == 1) {
        int count = socket->recv(into, size, 1, false);
        return count == -2 ? -3 : count;
    }
    int ready = socket->waitReadable(0);
    if (ready != 0) return ready == -2 ? -3 : -1;
    return socket->tryRecv(into, size);
}

// A blocking receive bounded by the socket's receive time-out: one system
// call per read where a readiness wait and a read would take two. A socket
// left in non-blocking mode takes the socket's own waiting receive.
int TCPTransfer::receiveWithTimeout(uint8_t* into, int size, int timeoutMs)
{
    int handle = socket->getHandle();
    if (timeoutMs != receiveTimeoutMs) {
        timeval limit{};
        if (timeoutMs > 0) {
            limit.tv_sec = timeoutMs / 1000;
            limit.tv_usec = (timeoutMs % 1000) * 1000;
        }
        if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            return socket->recv(into, size, timeoutMs, false);
        receiveTimeoutMs = timeoutMs;
    }
    for (;;) {
        ssize_t count = ::recv(handle, into, static_cast<size_t>(size), 0);
        if (count > 0) return static_cast<int>(count);
        if (count == 0) return -1;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            socket->reportSocketError("recv");
            return -1;
        }
        int flags = fcntl(handle, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0) return socket->recv(into, size, timeoutMs, false);
        return -2;
    }
}

int TCPTransfer::fillReadAhead(int timeoutMs, bool noWait)
{
    if (readAhead.size() < kReadAhead) readAhead.resize(kReadAhead);
    readAheadBegin = 0;
    readAheadEnd = 0;
    int count = receiveFromSocket(readAhead.data(), static_cast<int>(readAhead.size()), timeoutMs, noWait);
    if (count <= 0) return readError(count);
    readAheadEnd = static_cast<size_t>(count);
    return 0;
}

size_t TCPTransfer::takeReadAhead(uint8_t* into, size_t wanted)
{
    size_t count = std::min(wanted, readAheadEnd - readAheadBegin);
    std::memcpy(into, readAhead.data() + readAheadBegin, count);
    readAheadBegin += count;
    return count;
}

int TCPTransfer::listen(int backlog)
{
    if (socket == nullptr) return -4;
    return socket->listen(backlog) ? 0 : -206;
}

int TCPTransfer::accept(ITransfer* target, int timeoutMs)
{
    if (socket == nullptr) return -4;
    if (target == nullptr) return -207;
    NetSocket* accepted = new NetSocket(ipVersion == 2 ? 2 : 1, 1);
    int result = socket->accept(*accepted, timeoutMs);
    if (result == -1 || result == -2) {
        delete accepted;
        return result == -1 ? -207 : -208;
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
    if (socket != nullptr) socket->stopTls();
}

bool TCPTransfer::startTlsClient()
{
    SSLCtxManager::getInstance();
    return socket != nullptr && socket->startTlsClient();
}

bool TCPTransfer::startTlsServer(int timeoutMs)
{
    SSLCtxManager::getInstance();
    return socket != nullptr && socket->startTlsServer(timeoutMs);
}
