#include "netclient/base/TcpStream.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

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

int ReceiveState::Feed(const unsigned char* bytes, size_t n, const ReceiveSink& sink)
{
    size_t at = 0;
    for (;;) {
        if (refused_)
            return NB_TCP_FRAME_TOO_LONG;
        if (inHeader_) {
            while (received_ < 4 && at < n)
                prefix_[received_++] = bytes[at++];
            if (received_ < 4)
                return NB_OK;
            frameLength_ = ReadPrefix(prefix_);
            // The announced length is checked before any byte of the body
            // is taken; the refusal stays for the rest of the stream.
            if (frameLength_ > kMaxFrame) {
                refused_ = true;
                return NB_TCP_FRAME_TOO_LONG;
            }
            inHeader_ = false;
            received_ = 0;
        }
        const size_t left = n - at;
        const uint32_t need = frameLength_ - received_;
        if (received_ == 0 && left >= need) {
            const unsigned char* frame = bytes + at;
            at += need;
            NextFrame();
            if (int rc = sink.onPacket(frame, need))
                return rc;
            continue;
        }
        if (body_ == nullptr) {
            body_.reset(new (std::nothrow) unsigned char[kMaxFrame]);
            if (body_ == nullptr)
                return NB_NO_MEMORY;
        }
        const uint32_t take = left < need ? uint32_t(left) : need;
        std::memcpy(body_.get() + received_, bytes + at, take);
        received_ += take;
        at += take;
        if (received_ < frameLength_)
            return NB_OK;
        const uint32_t length = frameLength_;
        NextFrame();
        if (int rc = sink.onPacket(body_.get(), length))
            return rc;
    }
}

namespace {

constexpr ssize_t kNothingThere = -2;

// Reads what is there, up to want bytes: the count, 0 for a closed peer,
// -1 for a failure, kNothingThere when a read would block.
ssize_t ReadSome(int fd, unsigned char* into, uint32_t want)
{
    for (;;) {
        ssize_t got = recv(fd, into, want, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return kNothingThere;
        return got;
    }
}

// Waits for the first bytes of a pass: 0 when they are there, 1 when the
// wait ran out or was woken, or -503.
int WaitFirst(int fd, int timeoutMs, int wakeFd)
{
    netbase::Wait wait = WaitReadable(fd, timeoutMs, wakeFd);
    if (wait == Wait::failed)
        return NB_TCP_WAIT_FAILED;
    return wait == Wait::ready ? 0 : 1;
}

}  // namespace

// A read of less than this took all the socket had, as an answer does: the
// pass hands it over at once instead of after a quiet wait or a second call
// that finds the socket empty. A larger one is a stream under way: the pass
// reads on up to a block, since fewer, larger chunks cost less per byte.
constexpr uint32_t kStreamingRead = 16384;

int ReceivePass(int fd, bool raw, ReceiveState& state, unsigned char* buffer, int timeoutMs, int wakeFd,
                const ReceiveSink& sink, size_t* taken)
{
    if (!raw && state.Refused())
        return NB_TCP_FRAME_TOO_LONG;
    uint32_t received = 0;  // raw: bytes in the buffer; framed: bytes fed
    struct Count {          // reports the count on every way out
        size_t* into;
        const uint32_t& received;
        ~Count()
        {
            if (into != nullptr)
                *into = received;
        }
    } count{taken, received};
    for (;;) {
        unsigned char* into = raw ? buffer + received : buffer;
        ssize_t got = ReadSome(fd, into, raw ? kMaxFrame - received : kMaxFrame);
        if (got == kNothingThere) {
            if (received > 0)
                return raw ? sink.onRawData(buffer, received) : NB_OK;
            if (timeoutMs == 0)
                return NB_OK;
            int rc = WaitFirst(fd, timeoutMs, wakeFd);
            if (rc != 0)
                return rc == 1 ? NB_OK : rc;
            continue;
        }
        if (got <= 0) {
            // What arrived before the close is handed over, not lost.
            if (raw && received > 0 && sink.onRawData(buffer, received) == kSinkHeld)
                return kSinkHeld;  // the close is read again after the held bytes
            return NB_TCP_CLOSED;
        }
        received += uint32_t(got);
        if (!raw) {
            if (int rc = state.Feed(buffer, size_t(got), sink))
                return rc;
        }
        // A block full still ends the pass, so that the thread sees a stop.
        if (received >= kMaxFrame || uint32_t(got) < kStreamingRead)
            return raw ? sink.onRawData(buffer, received) : NB_OK;
    }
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
