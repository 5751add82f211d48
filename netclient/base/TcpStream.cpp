#include "netclient/base/TcpStream.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/SocketUtil.h"

namespace netbase {

uint32_t ReadPrefix(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WritePrefix(unsigned char* bytes, uint32_t length)
{
    bytes[0] = uint8_t(length);
    bytes[1] = uint8_t(length >> 8);
    bytes[2] = uint8_t(length >> 16);
    bytes[3] = uint8_t(length >> 24);
}

int CutIntoFrames(const Piece* pieces, size_t count, unsigned char* frameBuffer,
                  const std::function<int(unsigned char*)>& sendFrame)
{
    uint32_t filled = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* data = static_cast<const unsigned char*>(pieces[i].data);
        uint32_t left = data != nullptr ? pieces[i].length : 0;
        while (left > 0) {
            const uint32_t room = kMaxFrame - filled;
            const uint32_t take = left < room ? left : room;
            std::memcpy(frameBuffer + 4 + filled, data, take);
            filled += take;
            data += take;
            left -= take;
            if (filled == kMaxFrame) {
                WritePrefix(frameBuffer, filled);
                if (int rc = sendFrame(frameBuffer))
                    return rc;
                filled = 0;
            }
        }
    }
    if (filled == 0)
        return NB_OK;
    WritePrefix(frameBuffer, filled);
    return sendFrame(frameBuffer);
}

namespace {

// Reads what is there, up to want bytes: the count, 0 for a closed peer,
// -1 for a failure; a read that would block counts as nothing read.
ssize_t ReadSome(int fd, unsigned char* into, uint32_t want)
{
    for (;;) {
        ssize_t got = recv(fd, into, want, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -2;
        return got;
    }
}

int ReceiveRaw(int fd, unsigned char* buffer, int timeoutMs, int wakeFd, const ReceiveSink& sink)
{
    uint32_t received = 0;
    for (;;) {
        // Read first, wait only when nothing is there: a busy stream costs
        // one call per read.
        ssize_t got = ReadSome(fd, buffer + received, kMaxFrame - received);
        if (got == -2) {
            Wait wait = WaitReadable(fd, timeoutMs, wakeFd);
            if (wait == Wait::failed)
                return NB_TCP_WAIT_FAILED;
            if (wait != Wait::ready)
                return received > 0 ? sink.onRawData(buffer, received) : NB_OK;
            continue;
        }
        if (got <= 0) {
            // What arrived before the close is handed over, not lost.
            if (received > 0)
                sink.onRawData(buffer, received);
            return NB_TCP_CLOSED;
        }
        received += uint32_t(got);
        if (received >= kMaxFrame)
            return sink.onRawData(buffer, kMaxFrame);
    }
}

// Reads into `into` until `have` reaches `want`: 0 when complete, 1 when a
// wait ran out (or was woken) first, or a failure code.
int ReadUpTo(int fd, unsigned char* into, uint32_t& have, uint32_t want, int timeoutMs, int wakeFd)
{
    while (have < want) {
        ssize_t got = ReadSome(fd, into + have, want - have);
        if (got == -2) {
            Wait wait = WaitReadable(fd, timeoutMs, wakeFd);
            if (wait == Wait::failed)
                return NB_TCP_WAIT_FAILED;
            if (wait != Wait::ready)
                return 1;
            continue;
        }
        if (got <= 0)
            return NB_TCP_CLOSED;
        have += uint32_t(got);
    }
    return 0;
}

}  // namespace

int ReceivePass(int fd, bool raw, ReceiveState& state, unsigned char* buffer, int timeoutMs, int wakeFd,
                const ReceiveSink& sink)
{
    if (raw) {
        state.received = 0;
        return ReceiveRaw(fd, buffer, timeoutMs, wakeFd, sink);
    }
    if (state.inHeader) {
        int rc = ReadUpTo(fd, state.prefix, state.received, 4, timeoutMs, wakeFd);
        if (rc != 0)
            return rc == 1 ? NB_OK : rc;
        state.frameLength = ReadPrefix(state.prefix);
        // The announced length is checked before any byte of the body is
        // read; the state stays, so every later pass answers the same.
        if (state.frameLength > kMaxFrame)
            return NB_TCP_FRAME_TOO_LONG;
        state.inHeader = false;
        state.received = 0;
    }
    int rc = ReadUpTo(fd, buffer, state.received, state.frameLength, timeoutMs, wakeFd);
    if (rc != 0)
        return rc == 1 ? NB_OK : rc;
    const uint32_t length = state.frameLength;
    state.Reset();
    return sink.onPacket(buffer, length);
}

int SendWhole(int fd, const void* data, uint32_t length, int timeoutMs)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t sent = 0;
    while (sent < length) {
        ssize_t put = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full: wait for room, at most the time-out each time.
            Wait wait = WaitWritable(fd, timeoutMs);
            if (wait == Wait::failed)
                return NB_TCP_CLOSED;
            if (wait == Wait::timeout)
                return NB_TCP_SEND_TIMEOUT;
            continue;
        }
        if (put <= 0)
            return NB_TCP_CLOSED;
        sent += uint32_t(put);
    }
    return sent == length ? NB_OK : NB_TCP_OVERRUN;
}

}  // namespace netbase
