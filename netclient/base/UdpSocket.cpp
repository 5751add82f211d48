/*
 * Runs one IPv4 datagram or raw socket: it opens and configures it, queues what arrives in a
 * bounded list, sends to one address or to each stored destination, and keeps multicast
 * memberships. Init must come before Open, and Open before traffic. ReceivePending reads through
 * scratch_ into buffers on received_, PopReceived hands them out, and Recycle returns them to the
 * pool or deletes them. Open and Close call ClearDestinations while holding lock_, which it takes
 * again, so the lock has to allow re-entry by its own thread.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SocketUtil.h"
#include "netclient/base/UdpConnection.h"

namespace {

constexpr uint32_t kMaxDatagram = 65515;  // what one IPv4 packet carries after a 20-byte header
constexpr uint32_t kMaxRead = 65535;      // the longest datagram a read takes whole

}  // namespace

CUdpSocketConfig::CUdpSocketConfig(const char* text, uint16_t port) : port(port)
{
    in_addr parsed{};
    address =
        (text != nullptr && inet_pton(AF_INET, text, &parsed) == 1) ? ntohl(parsed.s_addr) : 0xFFFFFFFFu;
}

CUdpSocket::~CUdpSocket()
{
    // Close takes lock_, so it has to run before the lock is destroyed at the end.
    Close();
    for (HashPosition p = destinations_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        destinations_.NextEntry(p, key, value);
        delete static_cast<CNetEndpoint*>(value);
    }
    destinations_.RemoveAll();
    groups_.RemoveAll();
    lock_.Destroy();
}

int CUdpSocket::Init(bool lockKind)
{
    if (initialised_)
        return NB_UDP_INITIALISED;
    // Uninit leaves the lock in place, so a later Init may find one. It is kept if the kind
    // matches and replaced otherwise.
    if (lock_.IsCreated() && lock_.Kind() != lockKind)
        lock_.Destroy();
    if (!lock_.IsCreated()) {
        if (int rc = lock_.Create(lockKind))
            return rc;
    }
    initialised_ = true;
    return NB_OK;
}

void CUdpSocket::Uninit()
{
    // Only the flag is lowered. An open socket stays open, and Close can still end it because it
    // also accepts a lock that was created.
    initialised_ = false;
}

int CUdpSocket::Open(const CUdpSocketConfig* config)
{
    // Tested before locking, since the lock exists only after a successful Init.
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    CAutoLock guard(&lock_);
    if (open_)
        return NB_UDP_OPEN;
    const CUdpSocketConfig defaults;
    const CUdpSocketConfig& c = config != nullptr ? *config : defaults;
    raw_ = c.rawSocket;
    socket_ = raw_ ? socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW)
                   : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return NB_UDP_SOCKET_FAILED;
    int receiveBytes = int(c.receiveBufferBytes), sendBytes = int(c.sendBufferBytes);
    // Each failure from here on closes the new socket and leaves open_ false, so Open can be tried
    // again. The buffer sizes are mandatory; the results of the options after them are not looked
    // at.
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0) {
        netbase::CloseSocket(socket_);
        return NB_UDP_RECV_BUFFER_REFUSED;
    }
    if (setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0) {
        netbase::CloseSocket(socket_);
        return NB_UDP_SEND_BUFFER_REFUSED;
    }
    int on = 1, off = 0;
    if (c.broadcast)
        setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (c.reuseAddress)
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With this option off, Linux delivers only multicast for groups this socket joined itself,
    // not for groups joined by other sockets on the host.
    setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    // Asks the kernel to attach the destination address and interface to each datagram; ReadOne
    // takes them from the control data.
    setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    localAddress_ = c.address;
    localPort_ = c.port;
    sockaddr_in local{};
    netbase::FillAddress(local, c.address, c.port);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        netbase::CloseSocket(socket_);
        return NB_UDP_BIND_FAILED;
    }
    // Port 0 lets the kernel choose one at bind, so the real number is read back for GetLocalPort.
    // Raw sockets have no port to ask for.
    if (localPort_ == 0 && !raw_) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            netbase::CloseSocket(socket_);
            return NB_UDP_BIND_FAILED;
        }
        localPort_ = ntohs(bound.sin_port);
    }
    ttl_ = c.multicastTtl;
    int ttl = c.multicastTtl;
    // A refused TTL does not fail Open; IsTtlApplied reports it. ttl_ is kept as well because
    // SendOne writes it into the headers of raw packets.
    ttlApplied_ = setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    ClearDestinations();
    open_ = true;
    return NB_OK;
}

void CUdpSocket::Close()
{
    if (!initialised_ && !lock_.IsCreated())
        return;
    CAutoLock guard(&lock_);
    if (!open_)
        return;
    netbase::CloseSocket(socket_);
    // Destinations and queued datagrams end with the socket. Buffers already popped belong to the
    // caller and are not touched.
    ClearDestinations();
    ReleaseReceived();
    scratch_.reset();
    open_ = false;
}

// Gives null if either allocation fails, without leaking the half that succeeded.
CUdpRecvBuffer* CUdpRecvBuffer::Make(uint32_t capacity)
{
    auto* buffer = new (std::nothrow) CUdpRecvBuffer;
    if (buffer == nullptr)
        return nullptr;
    buffer->storage.reset(new (std::nothrow) unsigned char[capacity != 0 ? capacity : 1]);
    if (buffer->storage == nullptr) {
        delete buffer;
        return nullptr;
    }
    buffer->data = buffer->storage.get();
    buffer->capacity = capacity;
    return buffer;
}

CUdpRecvBuffer* CUdpSocket::TakeBuffer()
{
    // An empty or absent pool falls back to a new buffer of the same capacity, so null means that
    // memory ran out.
    auto* buffer = static_cast<CUdpRecvBuffer*>(pool_ != nullptr ? pool_->Pop() : nullptr);
    if (buffer == nullptr)
        buffer = CUdpRecvBuffer::Make(CUdpRecvBuffer::kPooledCapacity);
    return buffer;
}

void CUdpSocket::Recycle(CUdpRecvBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Only buffers of the standard capacity go back, so whatever TakeBuffer pops can hold
    // kPooledCapacity bytes. Larger ones, and those the pool refuses, are deleted.
    if (buffer->capacity != CUdpRecvBuffer::kPooledCapacity || pool_ == nullptr ||
        !pool_->PushBelow(buffer, kPooledBuffers))
        delete buffer;
}

bool CUdpSocket::ListHas(uint32_t capacity) const
{
    // Counts capacity rather than datagram length, so the limit bounds the memory really held: a
    // 10-byte datagram in a pooled buffer costs the whole kPooledCapacity.
    return received_.size() < kListedDatagrams && receivedBytes_ + capacity <= kListedBytes;
}

int CUdpSocket::ReceivePending(int wakeFd, int firstWaitMs)
{
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    int fd = -1;
    {
        // The descriptor is copied under the lock and waited on without it, so senders are not
        // held up for the length of firstWaitMs.
        CAutoLock guard(&lock_);
        if (!open_)
            return NB_UDP_NOT_OPEN;
        fd = socket_;
    }
    // The socket is closed only after the receive thread has ended, so the
    // descriptor stays ours for this wait.
    const netbase::Wait first = netbase::WaitReadable(fd, firstWaitMs, wakeFd);
    if (first == netbase::Wait::failed)
        return NB_UDP_WAIT_FAILED;
    // A time-out or a wake through wakeFd is a success with nothing read.
    if (first != netbase::Wait::ready)
        return NB_OK;
    CAutoLock guard(&lock_);
    // Tested again because the lock was free during the wait.
    if (!open_)
        return NB_UDP_NOT_OPEN;
    // One read buffer of the largest size is made on first use and kept until Close. Each datagram
    // is then copied into a buffer that fits it.
    if (scratch_ == nullptr) {
        scratch_.reset(new (std::nothrow) unsigned char[kMaxRead]);
        if (scratch_ == nullptr)
            return NB_NULL;
    }
    // Bounded, so that the owner hands on what came even while datagrams
    // arrive faster than they are taken.
    for (size_t i = 0; i < kPassDatagrams; ++i) {
        Read read = Read::none;
        if (int rc = ReadOne(read))
            return rc;
        // Only an empty socket ends the pass early. A dropped datagram counts towards
        // kPassDatagrams, and reading goes on.
        if (read == Read::none)
            break;
    }
    return NB_OK;
}

// Reads one datagram with the lock held. The return value is an error only when no buffer can be
// allocated; read says whether the socket was empty, or a datagram was dropped or queued.
int CUdpSocket::ReadOne(Read& read)
{
    read = Read::none;
    sockaddr_in from{};
    iovec io{scratch_.get(), kMaxRead};
    // The control data is walked as cmsghdr structures, so the byte array needs their alignment.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        // MSG_DONTWAIT keeps this from blocking while the lock is held. A call interrupted by a
        // signal is simply repeated.
        got = recvmsg(socket_, &message, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return NB_OK;
    read = Read::dropped;
    // A failed read (an error the system reports for an earlier send), an
    // empty datagram, or one cut short by the buffer is dropped.
    if (got <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
        return NB_OK;
    const uint32_t length = uint32_t(got);
    const uint32_t capacity =
        length <= CUdpRecvBuffer::kPooledCapacity ? CUdpRecvBuffer::kPooledCapacity : length;
    // Tested before a buffer is taken. The datagram has already left the kernel's queue, so it is
    // lost here, and dropped_ counts only these losses, not the failed, empty or truncated reads
    // above.
    if (!ListHas(capacity)) {
        ++dropped_;
        return NB_OK;
    }
    CUdpRecvBuffer* buffer =
        capacity == CUdpRecvBuffer::kPooledCapacity ? TakeBuffer() : CUdpRecvBuffer::Make(length);
    if (buffer == nullptr)
        return NB_NULL;
    std::memcpy(buffer->data, scratch_.get(), length);
    buffer->length = length;
    buffer->receivedAtMs = NetTickCount();
    buffer->source = CNetEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    // A pooled buffer still holds the values of its previous use, and the control data may lack
    // the packet information, so both fields are cleared first.
    buffer->destination = 0;
    buffer->interfaceIndex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info{};
        // Copied out because CMSG_DATA does not promise suitable alignment for the structure.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        buffer->destination = ntohl(info.ipi_addr.s_addr);
        buffer->interfaceIndex = info.ipi_ifindex;
    }
    received_.push_back(buffer);
    // PopReceived subtracts the same capacity, so it must not change while the buffer is listed.
    receivedBytes_ += buffer->capacity;
    read = Read::taken;
    return NB_OK;
}

// Hands over the oldest datagram, and with it the ownership of the buffer. Null means not
// initialised, not open or nothing queued.
CUdpRecvBuffer* CUdpSocket::PopReceived()
{
    if (!initialised_)
        return nullptr;
    CAutoLock guard(&lock_);
    if (!open_ || received_.empty())
        return nullptr;
    CUdpRecvBuffer* buffer = received_.front();
    received_.pop_front();
    receivedBytes_ -= buffer->capacity;
    return buffer;
}

int CUdpSocket::GetHandle()
{
    CAutoLock guard(&lock_);
    return socket_;
}

size_t CUdpSocket::ReceivedCount()
{
    CAutoLock guard(&lock_);
    return received_.size();
}

size_t CUdpSocket::ReceivedBytes()
{
    CAutoLock guard(&lock_);
    return receivedBytes_;
}

uint64_t CUdpSocket::DroppedCount()
{
    CAutoLock guard(&lock_);
    return dropped_;
}

void CUdpSocket::ReleaseReceived()
{
    CAutoLock guard(&lock_);
    for (CUdpRecvBuffer* buffer : received_)
        Recycle(buffer);
    received_.clear();
    receivedBytes_ = 0;
}

int CUdpSocket::CheckSend(const void* data, uint32_t length)
{
    if (data == nullptr)
        return NB_NULL;
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    if (!open_)
        return NB_UDP_NOT_OPEN;
    if (length > kMaxDatagram)
        return NB_UDP_TOO_LONG;
    return NB_OK;
}

// The result of sendto is not looked at, so NB_OK says nothing about whether the system took the
// datagram.
int CUdpSocket::SendOne(uint32_t address, uint16_t port, const void* data, uint32_t length)
{
    sockaddr_in to{};
    netbase::FillAddress(to, address, port);
    if (!raw_) {
        sendto(socket_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return NB_OK;
    }
    // Our own IPv4 header: protocol 0; the kernel fills in the source,
    // identification, total length and checksum.
    std::vector<unsigned char> packet(20 + length);
    // IP version 4 in the high half, and a header of 5 words of 4 bytes, 20 bytes in all, in the
    // low half.
    packet[0] = 0x45;
    // CheckSend's limit keeps this within 16 bits: 20 + 65515 = 65535, the largest value that
    // fits.
    const uint16_t total = uint16_t(20 + length);
    packet[2] = uint8_t(total >> 8);
    packet[3] = uint8_t(total);
    packet[8] = uint8_t((address >> 28) == 0xE ? ttl_ : 64);
    packet[9] = 0;
    const uint32_t destination = htonl(address);
    std::memcpy(&packet[16], &destination, 4);
    std::memcpy(&packet[20], data, length);
    sendto(socket_, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return NB_OK;
}

int CUdpSocket::SendAll(const void* data, uint32_t length)
{
    // An empty send succeeds before any state is tested, even on a closed socket.
    if (length == 0)
        return NB_OK;
    CAutoLock guard(&lock_, initialised_);
    if (int rc = CheckSend(data, length))
        return rc;
    // The walk ends when NextEntry sets p to 0, so an empty table has to start at 0. The lock is
    // held throughout, which keeps the endpoints alive while they are used.
    for (HashPosition p = destinations_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        destinations_.NextEntry(p, key, value);
        const auto* endpoint = static_cast<const CNetEndpoint*>(value);
        SendOne(endpoint->address(), endpoint->port(), data, length);
    }
    return NB_OK;
}

int CUdpSocket::SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length)
{
    if (length == 0)
        return NB_OK;
    CAutoLock guard(&lock_, initialised_);
    if (int rc = CheckSend(data, length))
        return rc;
    return SendOne(address, port, data, length);
}

// Runs fn with the lock held and the socket known to be open, so a lookup and the change based on
// it are one step for other threads. Its errors come back before fn is called.
template <typename Fn>
int CUdpSocket::WhileOpen(Fn fn)
{
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    CAutoLock guard(&lock_);
    if (!open_)
        return NB_UDP_NOT_OPEN;
    return fn();
}

int CUdpSocket::AddDestination(const CNetEndpoint& endpoint)
{
    return WhileOpen([&] {
        void* existing = nullptr;
        const std::string key = endpoint.ToString();
        // The endpoint's text is the key, so equal endpoints collide here and the second is
        // refused. The int casts give each return in the lambda one type, as deduction requires.
        if (destinations_.Lookup(key, existing))
            return int(NB_ALREADY_PRESENT);
        auto* copy = new (std::nothrow) CNetEndpoint(endpoint);
        if (copy == nullptr)
            return int(NB_NO_MEMORY);
        // The table holds a bare pointer to this copy. RemoveDestination, ClearDestinations and
        // the destructor delete it.
        destinations_[key] = copy;
        return int(NB_OK);
    });
}

int CUdpSocket::RemoveDestination(const CNetEndpoint& endpoint)
{
    return WhileOpen([&] {
        void* existing = nullptr;
        const std::string key = endpoint.ToString();
        if (!destinations_.Lookup(key, existing))
            return int(NB_NOT_PRESENT);
        delete static_cast<CNetEndpoint*>(existing);
        destinations_.Remove(key);
        return int(NB_OK);
    });
}

void CUdpSocket::ClearDestinations()
{
    // Does not test open_, because Open calls this before setting it.
    CAutoLock guard(&lock_);
    for (HashPosition p = destinations_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        destinations_.NextEntry(p, key, value);
        delete static_cast<CNetEndpoint*>(value);
    }
    destinations_.RemoveAll();
}

int CUdpSocket::GetDestinationCount()
{
    if (!initialised_)
        return 0;
    CAutoLock guard(&lock_);
    return open_ ? int(destinations_.GetCount()) : 0;
}

bool CUdpSocket::Membership(int option, uint32_t group)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(group);
    // Both addresses are held in host order and converted here. An interface of 0 leaves the
    // choice to the kernel.
    request.imr_interface.s_addr = htonl(membershipInterface_);
    return setsockopt(socket_, IPPROTO_IP, option, &request, sizeof request) == 0;
}

int CUdpSocket::JoinGroup(const CNetEndpoint& group)
{
    return WhileOpen([&] {
        if (!group.IsMulticast())
            return int(NB_UDP_NOT_MULTICAST);
        void* existing = nullptr;
        if (groups_.Lookup(group.address(), existing))
            return int(NB_ALREADY_PRESENT);
        if (!Membership(IP_ADD_MEMBERSHIP, group.address()))
            return int(NB_UDP_JOIN_REFUSED);
        // Indexing alone adds the key; the value is not used. It happens after the system accepted
        // the join, so a refused group is not recorded and can be tried again.
        groups_[group.address()];
        return int(NB_OK);
    });
}

int CUdpSocket::LeaveGroup(const CNetEndpoint& group)
{
    return WhileOpen([&] {
        if (!group.IsMulticast())
            return int(NB_UDP_NOT_MULTICAST);
        if (!groups_.Remove(group.address()))
            return int(NB_NOT_PRESENT);
        // The entry is already gone, and a refusal by the system does not bring it back.
        Membership(IP_DROP_MEMBERSHIP, group.address());
        return int(NB_OK);
    });
}

void CUdpSocket::LeaveAllGroups()
{
    if (!initialised_)
        return;
    CAutoLock guard(&lock_);
    if (!open_)
        return;
    for (HashPosition p = groups_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        uint32_t group = 0;
        void* value = nullptr;
        groups_.NextEntry(p, group, value);
        Membership(IP_DROP_MEMBERSHIP, group);
    }
    groups_.RemoveAll();
}

uint32_t CUdpSocket::GetLocalAddress()
{
    // This is the address from the configuration; unlike the port, it is not read back after bind.
    return initialised_ ? localAddress_ : 0xFFFFFFFFu;
}

uint16_t CUdpSocket::GetLocalPort()
{
    return initialised_ ? localPort_ : 0;
}

bool CUdpSocket::IsTtlApplied()
{
    if (!initialised_)
        return false;
    CAutoLock guard(&lock_);
    return open_ && ttlApplied_;
}

void CUdpSocket::SetMembershipInterface(uint32_t address)
{
    CAutoLock guard(&lock_);
    // Affects later membership requests; groups already joined are not moved.
    membershipInterface_ = address;
}
