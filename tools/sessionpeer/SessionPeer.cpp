/*
 * Packs datagrams as a 28-byte little-endian head plus payload and exchanges them over one UDP
 * socket on the loopback address. Open has to succeed, and Aim has to name the destination port,
 * before anything is sent. Outgoing data is shaped into a Datagram, encoded and then written as
 * plain bytes. An arrival passes the drop schedule first and is decoded only if it is kept. The
 * schedule position and drop count are shared by all receiving calls without a lock.
 */
#include "tools/sessionpeer/SessionPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t GetLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    // Starts at the highest byte: 0x4844 travels as 44 48, so v becomes 0x48 first and then
    // 0x4844.
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

SessionPeer::~SessionPeer()
{
    if (fd_ >= 0)
        close(fd_);
}

bool SessionPeer::Open()
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in local = Loopback(0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return false;
    socklen_t length = sizeof local;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return false;
    // The bind asked for port 0, so the real number is known only from getsockname.
    port_ = ntohs(local.sin_port);
    return true;
}

std::vector<uint8_t> SessionPeer::Encode(const Datagram& d)
{
    // The zero fill matters: bytes 22 to 27 are not written below and go out as zero.
    std::vector<uint8_t> b(28 + d.payload.size(), 0);
    PutLe(b, 0, d.magic, 2);
    PutLe(b, 2, 2, 2);
    PutLe(b, 4, d.msgId, 4);
    PutLe(b, 8, d.ackMsgId, 4);
    PutLe(b, 12, d.fragIndex, 2);
    PutLe(b, 14, d.ackFragIndex, 2);
    PutLe(b, 16, d.timestamp, 4);
    b[20] = d.type;
    b[21] = d.last;
    for (size_t i = 0; i < d.payload.size(); ++i)
        b[28 + i] = uint8_t(d.payload[i]);
    return b;
}

bool SessionPeer::Decode(const uint8_t* bytes, size_t n, Datagram& out)
{
    // Also keeps n - 28 below from wrapping around; exactly 28 bytes is valid and gives an empty
    // payload.
    if (n < 28)
        return false;
    out.magic = uint16_t(GetLe(bytes, 2));
    out.msgId = GetLe(bytes + 4, 4);
    out.ackMsgId = GetLe(bytes + 8, 4);
    out.fragIndex = uint16_t(GetLe(bytes + 12, 2));
    out.ackFragIndex = uint16_t(GetLe(bytes + 14, 2));
    out.timestamp = GetLe(bytes + 16, 4);
    out.type = bytes[20];
    out.last = bytes[21];
    out.payload.assign(reinterpret_cast<const char*>(bytes + 28), n - 28);
    return true;
}

bool SessionPeer::SendBytes(const std::vector<uint8_t>& bytes)
{
    sockaddr_in to = Loopback(target_);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           ssize_t(bytes.size());
}

bool SessionPeer::Send(const Datagram& d)
{
    return SendBytes(Encode(d));
}

bool SessionPeer::SendFragment(uint8_t type, uint32_t msgId, uint16_t fragIndex, bool last,
                               uint32_t timestamp, const std::string& payload)
{
    Datagram d;
    d.type = type;
    d.msgId = msgId;
    d.fragIndex = fragIndex;
    d.last = last ? 1 : 0;
    d.timestamp = timestamp;
    d.payload = payload;
    return Send(d);
}

bool SessionPeer::SendControl(uint8_t type, uint32_t timestamp, uint32_t ackMsgId, uint16_t ackFragIndex)
{
    Datagram d;
    d.type = type;
    d.timestamp = timestamp;
    d.ackMsgId = ackMsgId;
    d.ackFragIndex = ackFragIndex;
    return Send(d);
}

bool SessionPeer::Keep()
{
    // With the pattern {true, false}, arrivals 0, 2 and 4 are dropped. The position comes from the
    // total of arrivals, so a pattern set later starts at arrived_ % size, not at its first entry.
    // The empty check avoids a modulo by zero.
    const bool drop = !schedule_.empty() && schedule_[arrived_ % schedule_.size()];
    ++arrived_;
    dropped_ += drop;
    return !drop;
}

bool SessionPeer::Receive(Datagram& out, int waitMs)
{
    // Bounded: at most one wait per datagram that arrives, and the schedule
    // cannot drop every one of a long run without the wait running out.
    for (int round = 0; round < 1000; ++round) {
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Larger than any UDP payload over IPv4, so recv cannot cut a datagram short.
        uint8_t bytes[65536 + 28];
        ssize_t got = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        // poll can report a datagram that recv then does not deliver; MSG_DONTWAIT turns that into
        // another round instead of a block.
        if (got < 0)
            continue;
        if (!Keep())
            continue;
        // A datagram too short to decode is skipped, but it has already used up a place in the
        // schedule.
        if (Decode(bytes, size_t(got), out))
            return true;
    }
    return false;
}

std::vector<SessionPeer::Datagram> SessionPeer::Drain()
{
    std::vector<Datagram> all;
    Datagram d;
    while (Receive(d, 0))
        all.push_back(d);
    return all;
}
