/*
 * Moves session datagrams between a UDP socket and a list of records, and sends one datagram to
 * many destinations by mask. Init comes first, then Open; a caller then alternates Wait and
 * ReceivePending and takes records with PopReceived. A record belongs to the list from the moment
 * its head is accepted until it is popped or released. Receiving, sending and destination changes
 * share one optional lock. Close drops the destinations and the unread records.
 */
#include "netclient/base/UdpPacketSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/SocketUtil.h"

namespace {

// Datagrams read in one call before the caller gets to run its timers.
constexpr int kMaxPerPass = 256;

}  // namespace

// Close takes the lock and frees records, so the lock is destroyed last and the factory must still
// be alive here.
CUdpPacketSocket::~CUdpPacketSocket()
{
    Close();
    lock_.Destroy();
}

// Works again after Uninit or a failed attempt: an existing lock of the same kind is reused, one
// of another kind is replaced. initialised_ is set only once every step has succeeded.
int CUdpPacketSocket::Init(bool lockEnabled, bool lockKind)
{
    if (initialised_)
        return NB_UDP_INITIALISED;
    lockEnabled_ = lockEnabled;
    if (lockEnabled) {
        if (lock_.IsCreated() && lock_.Kind() != lockKind)
            lock_.Destroy();
        if (!lock_.IsCreated()) {
            if (int rc = lock_.Create(lockKind))
                return rc;
        }
    }
    if (int rc = socket_.Init(lockKind))
        return rc;
    initialised_ = true;
    return NB_OK;
}

// Unread records and destinations stay in place: Close frees the records, and Close or the next
// Open clears the destinations.
void CUdpPacketSocket::Uninit()
{
    socket_.Uninit();
    initialised_ = false;
}

int CUdpPacketSocket::Open(const CUdpSocketConfig* config)
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    destinations_.clear();
    return socket_.Open(config);
}

void CUdpPacketSocket::Close()
{
    CAutoLock guard(&lock_, lockEnabled_);
    socket_.Close();
    destinations_.clear();
    // The lock is already held here and ReleaseReceived takes it again, so it has to be one its
    // owning thread can re-enter.
    ReleaseReceived();
}

// A datagram, a readable wakeFd and a timeout all give NB_OK. The caller need not tell them apart,
// since ReceivePending does not block when nothing is waiting.
int CUdpPacketSocket::Wait(int timeoutMs, int wakeFd)
{
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    const int fd = socket_.GetHandle();
    if (fd < 0)
        return NB_UDP_NOT_OPEN;
    // No lock while waiting: senders go on meanwhile.
    return netbase::WaitReadable(fd, timeoutMs, wakeFd) == netbase::Wait::failed ? NB_UDP_WAIT_FAILED : NB_OK;
}

int CUdpPacketSocket::ReceivePending(uint32_t now)
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    const int fd = socket_.GetHandle();
    if (fd < 0)
        return NB_UDP_NOT_OPEN;
    for (int i = 0; i < kMaxPerPass; ++i) {
        // Taken before the read: without a record the datagram stays in the system's queue, and
        // records listed earlier remain for PopReceived.
        CUdpPacket* record = factory_->AllocEmpty();
        if (record == nullptr)
            return NB_NULL;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC gives the datagram's real length, so that one longer
        // than a record is seen as such and dropped.
        ssize_t got = recvfrom(fd, record->bytes, sizeof record->bytes, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 && errno == EINTR) {
            factory_->Free(record);
            continue;
        }
        if (got < 0) {
            factory_->Free(record);
            return NB_OK;  // nothing more (or a reported error of an earlier send)
        }
        const int payload = udpsession::UnpackHead(record->bytes, size_t(got), record->head);
        if (payload < 0) {
            factory_->Free(record);
            continue;
        }
        record->payloadLength = uint32_t(payload);
        // A pooled record still holds values of its last use, and AllocEmpty resets just the
        // payload length.
        record->retries = 0;
        record->receivedAtMs = now;
        record->source = CNetEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        received_.push_back(record);
    }
    return NB_OK;
}

CUdpPacket* CUdpPacketSocket::PopReceived()
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (received_.empty())
        return nullptr;
    CUdpPacket* record = received_.front();
    received_.pop_front();
    return record;
}

void CUdpPacketSocket::ReleaseReceived()
{
    CAutoLock guard(&lock_, lockEnabled_);
    for (CUdpPacket* record : received_)
        factory_->Free(record);
    received_.clear();
}

// Expects the caller to hold the lock. Both limits are inclusive: 28 and 65487 bytes pass, 27 and
// 65488 do not.
int CUdpPacketSocket::CheckSend(const void* data, uint32_t length)
{
    if (data == nullptr)
        return NB_NULL;
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    if (socket_.GetHandle() < 0)
        return NB_UDP_NOT_OPEN;
    if (length < udpsession::kHeadBytes)
        return NB_UDP_TOO_SHORT;
    if (length > udpsession::kMaxSendBytes)
        return NB_UDP_TOO_LONG;
    return NB_OK;
}

int CUdpPacketSocket::SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length)
{
    // Tested first, so an empty send succeeds even with null data or a closed socket.
    if (length == 0)
        return NB_OK;
    CAutoLock guard(&lock_, lockEnabled_);
    if (int rc = CheckSend(data, length))
        return rc;
    return socket_.SendTo(address, port, data, length);
}

int CUdpPacketSocket::SendDatagram(const CNetEndpoint& to, const unsigned char* bytes, uint32_t length)
{
    return SendTo(to.address(), to.port(), bytes, length);
}

int CUdpPacketSocket::SendAllMasked(const void* data, uint32_t length, int32_t mask)
{
    if (length == 0)
        return NB_OK;
    CAutoLock guard(&lock_, lockEnabled_);
    if (int rc = CheckSend(data, length))
        return rc;
    for (const auto& entry : destinations_) {
        // One shared bit is enough: mask 6 reaches a destination with mask 2 (6 & 2 = 2) but not
        // one with mask 1, and mask 0 reaches none. Send results are ignored, so one failing
        // destination does not keep the datagram from the rest.
        if ((entry.second.mask() & mask) != 0)
            socket_.SendTo(entry.second.address(), entry.second.port(), data, length);
    }
    return NB_OK;
}

int CUdpPacketSocket::AddDestination(const CNetEndpoint& endpoint)
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    if (socket_.GetHandle() < 0)
        return NB_UDP_NOT_OPEN;
    // emplace leaves an existing entry untouched, so adding an endpoint twice keeps the first
    // one's mask.
    if (!destinations_.emplace(endpoint.ToString(), endpoint).second)
        return NB_ALREADY_PRESENT;
    return NB_OK;
}

int CUdpPacketSocket::RemoveDestination(const CNetEndpoint& endpoint)
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    if (socket_.GetHandle() < 0)
        return NB_UDP_NOT_OPEN;
    return destinations_.erase(endpoint.ToString()) == 1 ? NB_OK : NB_NOT_PRESENT;
}

void CUdpPacketSocket::ClearDestinations()
{
    CAutoLock guard(&lock_, lockEnabled_);
    destinations_.clear();
}

int CUdpPacketSocket::GetDestinationCount()
{
    CAutoLock guard(&lock_, lockEnabled_);
    return int(destinations_.size());
}

int CUdpPacketSocket::SetDestinationMask(uint32_t address, uint16_t port, int32_t mask)
{
    CAutoLock guard(&lock_, lockEnabled_);
    if (!initialised_)
        return NB_UDP_NOT_INITIALISED;
    if (socket_.GetHandle() < 0)
        return NB_UDP_NOT_OPEN;
    // The key is built from address and port alone, so the lookup relies on ToString leaving the
    // mask out of its text.
    auto it = destinations_.find(CNetEndpoint(address, port).ToString());
    if (it == destinations_.end())
        return NB_NOT_PRESENT;
    it->second.SetMask(mask);
    return NB_OK;
}

int CUdpPacketSocket::JoinGroup(const CNetEndpoint& group)
{
    return socket_.JoinGroup(group);
}

int CUdpPacketSocket::LeaveGroup(const CNetEndpoint& group)
{
    return socket_.LeaveGroup(group);
}

void CUdpPacketSocket::LeaveAllGroups()
{
    socket_.LeaveAllGroups();
}

bool CUdpPacketSocket::IsTtlApplied()
{
    return socket_.IsTtlApplied();
}

uint32_t CUdpPacketSocket::GetLocalAddress()
{
    return socket_.GetLocalAddress();
}

uint16_t CUdpPacketSocket::GetLocalPort()
{
    return socket_.GetLocalPort();
}
