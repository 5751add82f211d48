/*
 * Drives one system socket for stream or datagram traffic over IPv4 or IPv6. Calls that take a
 * host turn its text into a system address, mostly through resolveAddress, and numericText turns
 * received addresses back into text. Failures given to reportSocketError or reportError are kept
 * in lastError on a stream socket, and the isBroken checks then refuse further work until open
 * clears it. Waiting goes through pollHandle, and send and recv hand their bytes to the TLS layer
 * while tlsOn is 1. A handle must come from open, setHandle or an accept before traffic can flow.
 */
#include "base/NetSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "base/Logger.h"
#include "base/SocketWait.h"

namespace {

// The first keep-alive probe goes out after 3 seconds of silence, further ones at 3 second
// intervals; the number of unanswered probes that ends a connection stays the system's setting.
const int KEEPALIVE_IDLE_SECONDS = 3;
const int KEEPALIVE_INTERVAL_SECONDS = 3;
const int SEND_ALL_PIECE_TIMEOUT_MS = 300;
// Counted over a whole trySend call, not per piece.
const int TRY_SEND_RETRIES = 4;

int familyFor(int ipVersion)
{
    // Every version other than 2 counts as IPv4.
    return ipVersion == 2 ? AF_INET6 : AF_INET;
}

// Errors that are part of normal traffic (peer gone, port taken, file not
// there) and do not mark a stream socket as broken.
bool isIgnoredError(int error)
{
    return error == ENOENT || error == EPIPE || error == EADDRINUSE || error == ECONNRESET;
}

bool isWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Fills an address record of the family with the any-address and a port.
socklen_t anyAddress(int family, uint16_t port, sockaddr_storage& storage)
{
    // Clearing the whole record leaves the IPv6 flow and scope fields at 0. The returned length
    // belongs to the record and must go with it to bind, as the two families differ in size.
    std::memset(&storage, 0, sizeof storage);
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        in6->sin6_port = htons(port);
        return sizeof(sockaddr_in6);
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_addr.s_addr = htonl(INADDR_ANY);
    in4->sin_port = htons(port);
    return sizeof(sockaddr_in);
}

// 1500 ms gives 1 s and 500000 microseconds. 0 gives an all-zero value, which SO_SNDTIMEO takes as
// no time-out.
timeval toTimeval(int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// Numeric host and service texts of a socket address; the service text is
// read as the port.
bool numericText(const sockaddr* addr, socklen_t length, char* host, size_t hostSize, uint16_t& port,
                 int& code)
{
    // The numeric flags keep getnameinfo from asking a name server. On failure port stays
    // unchanged and code holds the resolver's number, which is read with gai_strerror and not
    // strerror.
    char service[33] = {0};
    code =
        getnameinfo(addr, length, host, hostSize, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    if (code != 0)
        return false;
    port = static_cast<uint16_t>(std::atoi(service));
    return true;
}

}  // namespace

NetSocket::NetSocket(int ipVersion_, int type_)
    : ipVersion(ipVersion_), family(familyFor(ipVersion_)), type(type_)
{
}

NetSocket::~NetSocket()
{
    // TLS ends while the handle is still open, in the same order as in close.
    stopTls();
    if (handle != -1)
        ::close(handle);
}

void NetSocket::reportSocketError(const char* func)
{
    // Saved first and put back last, because formatting and printing may change errno and callers
    // may still want to read the cause.
    int error = errno;
    reportError(func, error, std::strerror(error));
    errno = error;
}

void NetSocket::reportError(const char* func, int error, const char* text)
{
    // An ignored error is neither printed nor recorded, so a stream socket stays usable after, for
    // example, EADDRINUSE from bind.
    if (isIgnoredError(error))
        return;
    char line[256];
    std::snprintf(line, sizeof line, "socket error!! errorno=%d(%s),func=%s,pid=%d,socket=%d", error, text,
                  func, static_cast<int>(getpid()), handle);
    debugPrint(1, "%s\n", line);
    // Datagram sockets do not keep the error: one failed datagram says nothing about the next.
    // Resolver codes passed in by resolveAddress are negative and are recorded here as well.
    if (type == SOCK_STREAM)
        lastError = error;
}

bool NetSocket::open()
{
    if (handle != -1)
        close();
    // SOCK_CLOEXEC keeps the handle from passing to programs started with exec.
    handle = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (handle == -1) {
        reportSocketError("open");
        return false;
    }
    // A new handle has no failure and no send time-out. sendTimeoutMs must match the handle's real
    // setting, since send skips the system call when the two values agree.
    lastError = 0;
    sendTimeoutMs = 0;
    // An IPv6 socket serves IPv6 only, so that IPv4 and IPv6 sockets can share
    // a port number.
    if (family == AF_INET6) {
        int v6only = 1;
        setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    if (type == SOCK_STREAM) {
        // The results of these options do not decide the outcome: open still answers true when the
        // system refuses one of them.
        setNoDelay();
        int on = 1;
        if (setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0) {
            int idle = KEEPALIVE_IDLE_SECONDS;
            int interval = KEEPALIVE_INTERVAL_SECONDS;
            setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        }
    }
    if (type == SOCK_DGRAM) {
        // -1 stands for a size that is not tracked (datagram) or could not be read.
        sendBufferSize = -1;
    } else if (!getSendBufferSize(sendBufferSize)) {
        sendBufferSize = -1;
    }
    return true;
}

bool NetSocket::close()
{
    stopTls();
    if (handle != -1)
        ::close(handle);
    // With -1 in place, a second close or the destructor cannot close a number that the system has
    // since given to another file. lastError is left alone.
    handle = -1;
    return true;
}

int NetSocket::getHandle()
{
    return handle;
}

void NetSocket::setHandle(int newHandle)
{
    handle = newHandle;
    // A new handle carries no send time-out yet.
    sendTimeoutMs = 0;
}

InetAddr& NetSocket::getPeerInetAddr()
{
    return address;
}

void NetSocket::setAddress(InetAddr& target, const char* host, uint16_t port) const
{
    // A null host becomes an empty text. The version is this socket's own and is not derived from
    // the text.
    target.setIP(host ? host : "");
    target.setPORT(port);
    target.setIPProtoVer(ipVersion);
}

// On true the caller owns *result and must free it with freeaddrinfo; on false there is nothing to
// free. On a broken socket *result is not written, so callers start with a null pointer.
bool NetSocket::resolveAddress(const char* host, uint16_t port, int flags, addrinfo** result)
{
    if (isBroken())
        return false;
    addrinfo hints{};
    // Limiting the lookup to the socket's family makes an IPv6 text fail on an IPv4 socket here,
    // before any system call on the handle.
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_flags = flags;
    std::string service = std::to_string(port);
    // A null host together with AI_PASSIVE yields the any-address; with a host given, AI_PASSIVE
    // has no effect.
    int code = getaddrinfo(host, service.c_str(), &hints, result);
    if (code == 0)
        return true;
    *result = nullptr;
    // The resolver's own code stands as the error number.
    if (code < 0)
        reportError("getaddrinfo", code, gai_strerror(code));
    // Set after the report so that errno holds the resolver's code when the caller sees false.
    errno = code;
    return false;
}

bool NetSocket::bind(const char* host, uint16_t port)
{
    if (host == nullptr)
        return false;
    addrinfo* info = nullptr;
    if (!resolveAddress(host, port, AI_PASSIVE, &info))
        return false;
    // The first result is the one used. A taken port is an ignored error, so another port can be
    // tried on the same socket.
    bool ok = ::bind(handle, info->ai_addr, info->ai_addrlen) == 0;
    if (!ok)
        reportSocketError("bind");
    freeaddrinfo(info);
    return ok;
}

bool NetSocket::bind(const char* host)
{
    // IPv6 texts go through the resolver, which also understands a scope such as "fe80::1%eth0".
    // IPv4 texts are parsed directly below, and a text that inet_pton refuses gives false without
    // marking the socket as broken.
    if (family == AF_INET6) {
        if (host != nullptr)
            return bind(host, 0);
        return bindAny(0);
    }
    if (host == nullptr)
        return bindAny(0);
    if (isBroken())
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1)
        return false;
    if (::bind(handle, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return true;
    reportSocketError("bind");
    return false;
}

bool NetSocket::bind(const InetAddr& addr)
{
    return bind(addr.getIP().c_str(), addr.getPORT());
}

bool NetSocket::bindAny(uint16_t port)
{
    if (isBroken())
        return false;
    sockaddr_storage storage;
    socklen_t length = anyAddress(family, port, storage);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&storage), length) == 0)
        return true;
    reportSocketError("bind");
    return false;
}

int NetSocket::sendTo(const uint8_t* data, int length, const char* host, uint16_t port, int pieceSize)
{
    // A length of 0 passes this check, sends nothing and returns 0, whereas the form without
    // pieceSize answers -1 for it.
    if (length < 0 || (data == nullptr && length > 0))
        return -1;
    addrinfo* info = nullptr;
    const char* node = (host == nullptr || host[0] == '\0') ? nullptr : host;
    if (!resolveAddress(node, port, AI_NUMERICHOST | AI_PASSIVE, &info))
        return -1;
    // With length 2500 and pieceSize 1000 the datagrams carry 1000, 1000 and 500 bytes and the
    // result is 2500. If the third fails the result is -1, although 2000 bytes have already left.
    int total = 0;
    while (total < length) {
        if (isBroken()) {
            total = -1;
            break;
        }
        unsigned rest = static_cast<unsigned>(length - total);
        // The comparison is unsigned: a negative pieceSize becomes a huge number, so the rest goes
        // out as one datagram. A pieceSize of 0 makes sendto return 0, which ends the loop with
        // -1.
        unsigned piece = rest < static_cast<unsigned>(pieceSize) ? rest : static_cast<unsigned>(pieceSize);
        ssize_t sent = ::sendto(handle, data + total, piece, MSG_NOSIGNAL, info->ai_addr, info->ai_addrlen);
        if (sent <= 0) {
            reportSocketError("sendto");
            total = -1;
            break;
        }
        total += static_cast<int>(sent);
    }
    freeaddrinfo(info);
    return total;
}

int NetSocket::sendTo(const uint8_t* data, int length, const char* host, uint16_t port)
{
    if (length < 0 || (data == nullptr && length > 0))
        return -1;
    addrinfo* info = nullptr;
    const char* node = (host == nullptr || host[0] == '\0') ? nullptr : host;
    if (!resolveAddress(node, port, AI_NUMERICHOST | AI_PASSIVE, &info))
        return -1;
    // sendto leaves errno alone when it returns 0. Without this reset an empty send would be
    // reported with the error of some earlier call.
    errno = 0;
    ssize_t sent =
        ::sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL, info->ai_addr, info->ai_addrlen);
    freeaddrinfo(info);
    if (sent < 1) {
        reportSocketError("sendto");
        return -1;
    }
    return static_cast<int>(sent);
}

int NetSocket::sendTo(const uint8_t* data, int length, const InetAddr& addr, int pieceSize)
{
    return sendTo(data, length, addr.getIP().c_str(), addr.getPORT(), pieceSize);
}

int NetSocket::sendTo(const uint8_t* data, int length, const InetAddr& addr)
{
    return sendTo(data, length, addr.getIP().c_str(), addr.getPORT());
}

int NetSocket::sendToAddress(const uint8_t* data, int length, const InetAddr& addr)
{
    InetAddr copy(addr);
    return sendTo(data, length, copy);
}

int NetSocket::pollHandle(short events, int timeoutMs)
{
    // poll skips negative handles and would sit out the whole time-out, so a missing handle is
    // turned into an error at once.
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd entry{handle, events, 0};
    return pollWithTimeout(&entry, 1, timeoutMs);
}

SocketResult NetSocket::waitFor(short events, int timeoutMs)
{
    if (isBroken())
        return SocketResult::failed();
    int count = pollHandle(events, timeoutMs);
    if (count < 0) {
        reportSocketError("select");
        return SocketResult::failed();
    }
    // poll also reports errors and hang-ups that were not asked for, so ready may mean that the
    // next call on the handle will fail.
    return count == 0 ? SocketResult::timedOut() : SocketResult::ready();
}

SocketResult NetSocket::waitReadable(int timeoutMs)
{
    return waitFor(POLLIN, timeoutMs);
}

SocketResult NetSocket::waitWritable(int timeoutMs)
{
    return waitFor(POLLOUT, timeoutMs);
}

SocketResult NetSocket::recvFrom(uint8_t* buffer, int size, InetAddr& sender, int timeoutMs)
{
    SocketResult ready = waitReadable(timeoutMs);
    if (!ready.ok())
        return ready;
    // The time-out covers the wait alone. An empty or oversized datagram arrives here as -1 and
    // becomes failed.
    int count = recvFrom(buffer, size, sender);
    return count < 0 ? SocketResult::failed() : SocketResult::bytes(count);
}

int NetSocket::recvFrom(uint8_t* buffer, int size, InetAddr& sender)
{
    char host[49] = {0};
    uint16_t port = 0;
    int count = recvFrom(buffer, size, host, port);
    // sender is changed only after a successful receive; the call above answers -1, not 0, for an
    // empty datagram.
    if (count > 0)
        setAddress(sender, host, port);
    return count;
}

int NetSocket::recvFrom(uint8_t* buffer, int size, char* host, uint16_t& port)
{
    if (isBroken() || buffer == nullptr || size < 0 || host == nullptr)
        return -1;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // A datagram longer than the buffer is refused whole, not cut.
    int flags = type == SOCK_DGRAM ? MSG_TRUNC : 0;
    ssize_t count = ::recvfrom(handle, buffer, static_cast<size_t>(size), flags,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (count < 0) {
        reportSocketError("recvfrom");
        return -1;
    }
    // MSG_TRUNC makes recvfrom return the datagram's true length: 1500 bytes arriving for a size
    // of 1000 give count 1500 and are refused. The buffer has then been overwritten with the first
    // 1000 bytes.
    if (count == 0 || count > size)
        return -1;
    char text[49] = {0};
    int code = 0;
    if (!numericText(reinterpret_cast<sockaddr*>(&from), fromLength, text, sizeof text, port, code))
        return -1;
    // Copied last, so host stays unchanged on failure. All 49 bytes are written however short the
    // text is, hence the size the caller must provide.
    std::memcpy(host, text, sizeof text);
    return static_cast<int>(count);
}

// Expects the handle to be in non-blocking mode already; connect switches it before and after.
bool NetSocket::connectNonBlocking(const char* host, uint16_t port, int timeoutMs)
{
    addrinfo* info = nullptr;
    if (!resolveAddress(host, port, AI_NUMERICHOST, &info))
        return false;
    int result = ::connect(handle, info->ai_addr, info->ai_addrlen);
    // Kept before freeaddrinfo, which may change errno.
    int error = errno;
    freeaddrinfo(info);
    // EINPROGRESS and EINTR both mean that the connection is still being set up in the background,
    // so its end is awaited below. Other errors are returned without a report and leave lastError
    // as it was.
    if (result != 0 && error != EINPROGRESS && error != EINTR)
        return false;
    if (isBroken())
        return false;
    if (result != 0) {
        int count = pollHandle(POLLOUT, timeoutMs);
        if (count < 0)
            reportSocketError("select");
        if (count <= 0)
            return false;
    }
    // Writable also means "failed": the pending error tells, for IPv4 and
    // IPv6 alike.
    int pending = 0;
    if (!getIntOption(SOL_SOCKET, SO_ERROR, pending) || pending != 0)
        return false;
    // A last proof of the connection: getpeername fails on a socket that has no peer.
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    return getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

bool NetSocket::connect(const char* host, uint16_t port, int timeoutMs)
{
    if (!setNonBlocking(true))
        return false;
    if (!connectNonBlocking(host, port, timeoutMs)) {
        // Blocking mode is restored on both outcomes, so a handle that the caller had made
        // non-blocking before is blocking afterwards.
        setNonBlocking(false);
        return false;
    }
    if (!setNonBlocking(false))
        return false;
    // Stored only once everything has succeeded; a failed attempt leaves the previous peer in
    // getPeerInetAddr.
    setAddress(address, host, port);
    return true;
}

bool NetSocket::connect(const char* host, uint16_t port)
{
    addrinfo* info = nullptr;
    if (!resolveAddress(host, port, AI_NUMERICHOST, &info))
        return false;
    bool ok = ::connect(handle, info->ai_addr, info->ai_addrlen) == 0;
    // Unlike a refusal in the timed form, a refused connection is reported here, which leaves a
    // stream socket broken until the next open.
    if (!ok)
        reportSocketError("connect");
    freeaddrinfo(info);
    if (ok)
        setAddress(address, host, port);
    return ok;
}

bool NetSocket::connect(const InetAddr& addr, int timeoutMs)
{
    return connect(addr.getIP().c_str(), addr.getPORT(), timeoutMs);
}

bool NetSocket::connect(const InetAddr& addr)
{
    return connect(addr.getIP().c_str(), addr.getPORT());
}

bool NetSocket::listen(int backlog)
{
    if (isBroken())
        return false;
    if (::listen(handle, backlog) == 0)
        return true;
    reportSocketError("listen");
    return false;
}

SocketResult NetSocket::acceptHandle(int timeoutMs, int& newHandle, InetAddr& peer)
{
    SocketResult ready = waitFor(POLLIN, timeoutMs);
    if (!ready.ok())
        return ready;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // accept4 sets close-on-exec in the same step, leaving no moment in which another thread's
    // exec could inherit the new handle.
    newHandle = ::accept4(handle, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (newHandle < 0) {
        reportSocketError("accept");
        return SocketResult::failed();
    }
    char host[129] = {0};
    uint16_t port = 0;
    int code = 0;
    if (!numericText(reinterpret_cast<sockaddr*>(&from), fromLength, host, sizeof host, port, code)) {
        // The new handle has no owner yet, so it must be closed here or it would leak.
        reportError("getnameinfo", code, gai_strerror(code));
        ::close(newHandle);
        return SocketResult::failed();
    }
    setAddress(peer, host, port);
    return SocketResult::ready();
}

SocketResult NetSocket::accept(NetSocket& target, int timeoutMs)
{
    int newHandle = -1;
    InetAddr peer;
    SocketResult result = acceptHandle(timeoutMs, newHandle, peer);
    if (!result.ok())
        return result;
    // The old connection of target is dropped only now, so a failed or timed-out accept leaves
    // target as it was.
    if (target.handle != -1)
        target.close();
    target.handle = newHandle;
    // target keeps its own ipVersion and type, so it should have been built with the same ones as
    // this socket.
    target.family = family;
    target.lastError = 0;
    target.sendTimeoutMs = 0;
    target.address = peer;
    return SocketResult::ready();
}

SocketResult NetSocket::accept(NetSocket** accepted, int timeoutMs)
{
    if (accepted == nullptr)
        return SocketResult::failed();
    int newHandle = -1;
    InetAddr peer;
    SocketResult result = acceptHandle(timeoutMs, newHandle, peer);
    if (!result.ok())
        return result;
    // Created only after a connection has been taken, so the other outcomes leave nothing to free.
    auto* socket = new NetSocket(ipVersion, type);
    socket->handle = newHandle;
    socket->address = peer;
    *accepted = socket;
    return SocketResult::ready();
}

SocketResult NetSocket::send(const uint8_t* data, int length, int timeoutMs)
{
    // 0 and negative values both become 0, so they compare equal to the state of a fresh handle
    // and cost no system call.
    int ms = timeoutMs < 1 ? 0 : timeoutMs;
    if (ms != sendTimeoutMs) {
        sendTimeoutMs = ms;
        timeval tv = toTimeval(ms);
        if (!isBroken() && setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
            reportSocketError("setsockopt");
    }
    if (tlsOn == 1) {
        // The layer answers -2 for a time-out and another negative value for a failure. The
        // time-out set above is on the handle by then, so it applies to the layer's writes to it
        // too.
        int written = tlsLayer ? tlsLayer->writeAll(*this, data, length, ms) : -1;
        if (written == -2)
            return SocketResult::timedOut();
        return written < 0 ? SocketResult::failed() : SocketResult::bytes(written);
    }
    if (isBroken() || length < 0 || (data == nullptr && length > 0))
        return SocketResult::failed();
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it comes back as EPIPE. The system may take fewer
    // bytes than asked, and sendAll handles the rest.
    ssize_t sent = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0)
        return SocketResult::bytes(static_cast<int>(sent));
    // The send time-out passed (or a non-blocking socket is full): a send to
    // try again, not a broken socket.
    if (isWouldBlock(errno))
        return ms > 0 ? SocketResult::timedOut() : SocketResult::wouldBlock();
    reportSocketError("send");
    return SocketResult::failed();
}

SocketResult NetSocket::send(const uint8_t* data, int length)
{
    return send(data, length, -1);
}

SocketResult NetSocket::trySend(const uint8_t* data, int length, bool retry)
{
    if (length < 0 || (data == nullptr && length > 0))
        return SocketResult::failed();
    if (!retry) {
        // A single attempt straight on the handle. A failure is not reported, so lastError stays
        // as it was.
        ssize_t sent = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0)
            return SocketResult::bytes(static_cast<int>(sent));
        return isWouldBlock(errno) ? SocketResult::wouldBlock() : SocketResult::failed();
    }
    int total = 0;
    int retries = 0;
    while (total < length) {
        // A send that returns 0 does not set errno; a leftover EAGAIN would then look like a full
        // buffer and be retried.
        errno = 0;
        ssize_t sent = ::send(handle, data + total, static_cast<size_t>(length - total), MSG_NOSIGNAL);
        if (sent > 0) {
            total += static_cast<int>(sent);
            continue;
        }
        if (!isWouldBlock(errno))
            return SocketResult::failed();
        // If 600 of 1000 bytes are taken and the buffer then stays full through four waits, the
        // fifth refusal returns 600. If nothing was taken at all the answer is would block.
        if (retries >= TRY_SEND_RETRIES)
            return total > 0 ? SocketResult::bytes(total) : SocketResult::wouldBlock();
        if (!isBroken()) {
            pollfd entry{handle, POLLOUT, 0};
            // 1000 nanoseconds, far below the millisecond steps of poll, which is why ppoll is
            // used. The wait may end without room; the next send finds out.
            timespec shortWait{0, 1000};
            if (ppoll(&entry, 1, &shortWait, nullptr) < 0)
                reportSocketError("select");
        }
        ++retries;
    }
    return SocketResult::bytes(total);
}

SocketResult NetSocket::tryRecv(uint8_t* buffer, int size)
{
    if (buffer == nullptr || size < 0)
        return SocketResult::failed();
    // MSG_DONTWAIT makes this one call non-blocking whatever mode the handle is in. A result of 0,
    // the peer's orderly close, ends as failed below.
    ssize_t count = ::recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (count > 0)
        return SocketResult::bytes(static_cast<int>(count));
    if (count < 0 && isWouldBlock(errno))
        return SocketResult::wouldBlock();
    return SocketResult::failed();
}

SocketResult NetSocket::recv(uint8_t* buffer, int size, int timeoutMs, bool noWait)
{
    if (tlsOn == 1) {
        if (tlsLayer == nullptr)
            return SocketResult::failed();
        // The layer's 0 means that the time-out passed, unlike the 0 of the system's recv below,
        // which means the peer has closed. noWait has no effect on this path.
        int count = tlsLayer->read(*this, buffer, size, timeoutMs);
        if (count == 0)
            return SocketResult::timedOut();
        return count < 0 ? SocketResult::failed() : SocketResult::bytes(count);
    }
    if (buffer == nullptr || size < 0)
        return SocketResult::failed();
    // noWait suits a caller that already knows data is there; on a blocking handle without data
    // the receive below would wait without this limit.
    if (!noWait) {
        SocketResult ready = waitReadable(timeoutMs);
        if (!ready.ok())
            return ready;
    }
    // Needed for the noWait path, which skips the same check inside waitReadable.
    if (isBroken())
        return SocketResult::failed();
    ssize_t count = ::recv(handle, buffer, static_cast<size_t>(size), 0);
    if (count > 0)
        return SocketResult::bytes(static_cast<int>(count));
    if (count == 0)
        return SocketResult::failed();
    // Nothing there yet is a receive to try again, not a broken socket.
    if (isWouldBlock(errno))
        return SocketResult::timedOut();
    reportSocketError("recv");
    return SocketResult::failed();
}

bool NetSocket::getLocalAddr(InetAddr& local)
{
    if (isBroken())
        return false;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        reportSocketError("getsockname");
        return false;
    }
    char host[129] = {0};
    uint16_t port = 0;
    if (storage.ss_family == AF_INET) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
        port = ntohs(in4->sin_port);
    } else {
        int code = 0;
        if (!numericText(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, port, code)) {
            reportError("getnameinfo", code, gai_strerror(code));
            return false;
        }
    }
    setAddress(local, host, port);
    return true;
}

SocketResult NetSocket::sendAll(const uint8_t* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0))
        return SocketResult::failed();
    int done = 0;
    while (done < length) {
        // The 300 ms start anew with each piece, so a slow but moving peer can stretch the total
        // well beyond that. On a failure or time-out the caller does not learn how many bytes went
        // out before.
        SocketResult sent = send(data + done, length - done, SEND_ALL_PIECE_TIMEOUT_MS);
        if (!sent.ok())
            return sent;
        // A send of 0 bytes makes no progress and would keep this loop running forever.
        if (sent.count() == 0)
            return SocketResult::failed();
        done += sent.count();
    }
    return SocketResult::bytes(length);
}

SocketResult NetSocket::recvAll(uint8_t* buffer, int length)
{
    if (length < 0 || (buffer == nullptr && length > 0))
        return SocketResult::failed();
    int done = 0;
    while (done < length) {
        // Each piece waits without limit. A successful recv brings at least one byte, so the loop
        // advances every round; on failure the bytes received so far stay in the buffer, but their
        // count is not returned.
        SocketResult count = recv(buffer + done, length - done, -1, false);
        if (!count.ok())
            return count;
        done += count.count();
    }
    return SocketResult::bytes(length);
}
