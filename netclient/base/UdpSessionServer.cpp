/*
 * Runs a UDP server that keeps one session per peer, sends reliable and unreliable messages and
 * drives keep-alive and re-send timers. A pass over the socket queues datagrams, ProcessReceived
 * pops each one and Dispatch routes it to its session under the manager's lock, after which Tick
 * runs the sweeps that are due. A threaded server does this in ReceivePass on its own thread;
 * otherwise the caller alternates Wait and Poll. Sends may come from other threads: they share the
 * session table through the lock and rouse the sleeping thread through an eventfd. Open must
 * succeed before anything can be sent.
 */
#include "netclient/base/UdpSessionServer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/NetClock.h"

namespace {

// The initialiser goes by position and puts attrByte1 before attrByte0, so swapping the two to
// look tidier would exchange the bytes in each fragment sent.
udpsession::Attributes AttributesOf(const CUdpConnectionConfig& options)
{
    return udpsession::Attributes{options.attrByte1, options.attrByte0, options.attrWord0, options.attrWord1};
}

}  // namespace

// ---- manager

CUdpSessionManager::~CUdpSessionManager()
{
    // CloseAll takes lock_ when locking is enabled, so the lock can only be destroyed afterwards.
    CloseAll();
    lock_.Destroy();
}

// Can be called again after Uninit. The lock outlives Uninit and is reused, unless the new opening
// wants the other kind; then it is destroyed and created afresh. initialised_ is set last, so a
// failed lock creation leaves the manager refusing work.
int CUdpSessionManager::Init(bool lockEnabled, bool lockKind, uint32_t maxSessions, uint32_t maxHeldFragments)
{
    if (initialised_)
        return NB_SESSION_MANAGER_INITIALISED;
    lockEnabled_ = lockEnabled;
    if (lockEnabled) {
        if (lock_.IsCreated() && lock_.Kind() != lockKind)
            lock_.Destroy();
        if (!lock_.IsCreated()) {
            if (int rc = lock_.Create(lockKind))
                return rc;
        }
    }
    maxSessions_ = maxSessions;
    maxHeld_ = maxHeldFragments;
    initialised_ = true;
    return NB_OK;
}

// Only closes the gate that the other methods check. Sessions, lock_ and lockEnabled_ stay as they
// are, so the sessions have to be removed by CloseAll.
void CUdpSessionManager::Uninit()
{
    initialised_ = false;
}

// Deletes the sessions without farewells or hooks and does not look at initialised_. The table
// holds dangling pointers between the loop and RemoveAll, which the lock hides from other threads.
void CUdpSessionManager::CloseAll()
{
    CAutoLock guard(&lock_, lockEnabled_);
    // Position 0 means the end, so an empty table starts at 0 and skips the loop. The other walks
    // over sessions_ start the same way.
    for (HashPosition p = sessions_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        sessions_.NextEntry(p, key, value);
        delete static_cast<CUdpSession*>(value);
    }
    sessions_.RemoveAll();
    unproven_.clear();
    unprovenAt_.clear();
}

// The caller holds the lock and must copy whatever it still needs from the session, such as its
// peer, beforehand. ForgetUnproven comes before the delete because unprovenAt_ is keyed by
// address: a stale entry could later match a new session placed at the same address.
void CUdpSessionManager::Erase(const std::string& key, CUdpSession* session)
{
    sessions_.Remove(key);
    ForgetUnproven(session);
    delete session;
}

void CUdpSessionManager::AddUnproven(CUdpSession* session)
{
    // Keeping the list iterator lets a session be moved or removed without a search. std::list
    // iterators stay valid when other elements are erased or when their own element is spliced.
    unprovenAt_[session] = unproven_.insert(unproven_.end(), session);
}

void CUdpSessionManager::HeardUnproven(CUdpSession* session)
{
    // Sessions made by OpenSession or SendReliable were never put on the list, and proven ones
    // have left it; for both there is nothing to do.
    auto at = unprovenAt_.find(session);
    if (at == unprovenAt_.end())
        return;
    if (session->IsActive()) {
        unproven_.erase(at->second);
        unprovenAt_.erase(at);
        return;
    }
    // Relinks the node without copying, so the iterator in unprovenAt_ still holds. With A, B, C
    // in the list, a datagram from A gives B, C, A, and MakeRoom would then take B.
    unproven_.splice(unproven_.end(), unproven_, at->second);
}

void CUdpSessionManager::ForgetUnproven(CUdpSession* session)
{
    auto at = unprovenAt_.find(session);
    if (at == unprovenAt_.end())
        return;
    unproven_.erase(at->second);
    unprovenAt_.erase(at);
}

// Called by Dispatch with the lock held. The return value says whether a place was freed, and stop
// is separate: when the hook says stop, the place is free all the same, but Dispatch ends with -1
// before making the new session.
bool CUdpSessionManager::MakeRoom(IDatagramOut& out, uint32_t now, bool& stop)
{
    stop = false;
    if (unproven_.empty())
        return false;
    CUdpSession* quietest = unproven_.front();  // heard from least recently
    // A copy, because Erase deletes the session while the hook still needs the endpoint.
    const CNetEndpoint peer = quietest->Peer();
    // A real peer learns that its session is gone and starts anew.
    quietest->SendFarewell(out, now);
    Erase(peer.ToString(), quietest);
    stop = !server_->OnSessionTimeout(peer);
    return true;
}

// Puts the new session in the table, which owns it from then on. The caller holds the lock and has
// already checked for a duplicate and for room: an existing entry under the same key would be
// overwritten without being deleted. Returns null, with the table unchanged, when memory runs out.
CUdpSession* CUdpSessionManager::Create(const CNetEndpoint& peer, uint32_t now)
{
    // Two separate statements fix the order in which the two numbers are drawn; as call arguments
    // their order would be unspecified.
    const uint32_t next = NextSessionId();
    const uint32_t expected = NextSessionId();
    auto* session = new (std::nothrow) CUdpSession(peer, factory_, now, next, expected, maxHeld_);
    if (session != nullptr)
        sessions_[peer.ToString()] = session;
    return session;
}

int CUdpSessionManager::Dispatch(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now)
{
    // Set before the first return, so on each early exit the caller keeps the record and frees it.
    // Only Receive is given the chance to change this.
    freeRecord = true;
    if (record == nullptr)
        return NB_NULL;
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    CAutoLock guard(&lock_, lockEnabled_);
    const CNetEndpoint peer = record->source;
    const std::string key = peer.ToString();
    void* value = nullptr;
    auto* session = sessions_.Lookup(key, value) ? static_cast<CUdpSession*>(value) : nullptr;
    // Remembered before a session may be made, so that a peer's first datagram does not count as
    // being heard again further down.
    const bool known = session != nullptr;
    if (!known) {
        // Acknowledgements, farewells and keep-alives mean something only to an existing session.
        // Without this test a late acknowledgement would bring a session that was just erased back
        // to life.
        const uint8_t control = udpsession::kAck | udpsession::kFarewell | udpsession::kKeepAlive;
        if ((record->head.type & control) != 0)
            return NB_OK;
        // With maxSessions_ at 0 an empty table already counts as full, MakeRoom finds nothing to
        // drop, and datagrams of unknown peers are ignored.
        if (sessions_.GetCount() >= maxSessions_) {
            bool stop = false;
            if (!MakeRoom(out, now, stop))
                return NB_OK;  // dropped: the table is full of sessions that work
            if (stop)
                return -1;
        }
        session = Create(peer, now);
        if (session == nullptr)
            return NB_NO_MEMORY;
        AddUnproven(session);
        server_->OnSessionCreated(peer);
    }
    // Comes before Receive, which may take over the record; its fields are still the caller's to
    // read here.
    server_->OnDatagram(peer, record->payloadLength, record->receivedAtMs);
    if (record->head.type & udpsession::kFarewell) {
        // The session is gone before the hook runs, so a lookup from inside OnSessionClosed does
        // not find it. Farewells of unknown peers were filtered out above, so this one belongs to
        // a session that existed before.
        Erase(key, session);
        return server_->OnSessionClosed(peer) ? NB_OK : -1;
    }
    // HeardUnproven has to follow this call, because Receive may be what turns the session active.
    const int rc = session->Receive(out, record, freeRecord, now);
    if (known)
        HeardUnproven(session);
    return rc;
}

// Unlike Dispatch, a full table is not relieved by dropping an unproven session; the send fails
// with NB_NO_MEMORY. A session made here is not put on the unproven list, so MakeRoom will not
// pick it.
int CUdpSessionManager::SendReliable(const CNetEndpoint& peer, const CUdpConnectionConfig& options,
                                     IDatagramOut& out, const void* data, uint32_t length, uint32_t now,
                                     bool* armed)
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    CAutoLock guard(&lock_, lockEnabled_);
    CUdpSession* session = FindSession(peer);
    if (session == nullptr) {
        if (sessions_.GetCount() >= maxSessions_)
            return NB_NO_MEMORY;
        session = Create(peer, now);
        if (session == nullptr)
            return NB_NO_MEMORY;
    }
    const int rc = session->SendMessage(options, out, data, length, now);
    // A failed send leaves the message queued for the re-sends as well.
    if (session->QueuedToSend() > 0 && !sendsQueued_) {
        sendsQueued_ = true;
        // Stamped only when the flag goes from clear to set. Sends at 1000 and 1200 with no
        // finished sweep in between leave 1000 here, and only the first reports armed.
        sendsQueuedSinceMs_ = now;
        if (armed != nullptr)
            *armed = true;
    }
    return rc;
}

namespace {

// Cuts data into unreliable fragments under one number and hands each to send.
template <typename SendFn>
int SendFragments(CUdpPacketFactory& factory, const CUdpConnectionConfig& options, uint32_t msgId,
                  const void* data, uint32_t length, uint32_t now, SendFn send)
{
    if (length > 0 && data == nullptr)
        return NB_NULL;
    // The configured size is brought into the range 1 to maxSize: 0 would divide by zero below,
    // and more than maxSize would not fit a datagram together with its head.
    uint32_t size = options.fragmentSize == 0 ? 1 : options.fragmentSize;
    const uint32_t maxSize = udpsession::kMaxSendBytes - uint32_t(udpsession::kHeadBytes);
    if (size > maxSize)
        size = maxSize;
    // Rounds up: 1000 bytes at size 400 give (1000 + 399) / 400 = 3 fragments of 400, 400 and 200.
    // The sum is done in 64 bits since it could wrap for lengths near 4 GiB. An empty message
    // still takes one fragment, with no payload and marked as last.
    const uint64_t count = length == 0 ? 1 : (uint64_t(length) + size - 1) / size;
    // The fragment index travels as 16 bits, so 65536 fragments, numbered 0 to 65535, are the most
    // one message can have.
    if (count > 65536)
        return NB_UDP_TOO_LONG;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int firstError = NB_OK;
    for (uint32_t i = 0; i < count; ++i) {
        // Cannot overflow: for each i below count the offset is less than length, or 0 for an
        // empty message.
        const uint32_t offset = i * size;
        const uint32_t n = length - offset < size ? length - offset : size;
        CUdpPacket* record = factory.MakeUnreliable(msgId, uint16_t(i), i + 1 == count, AttributesOf(options),
                                                    bytes + offset, n, now);
        if (record == nullptr)
            return firstError != NB_OK ? firstError : NB_NULL;
        // A failed send does not end the loop; the remaining fragments are still tried and the
        // first error is returned. The record is freed at once, as unreliable fragments are not
        // kept for re-sending.
        int rc = send(record);
        factory.Free(record);
        if (firstError == NB_OK)
            firstError = rc;
    }
    return firstError;
}

}  // namespace

// Uses neither the session table nor its lock, so the peer needs no session. The message number
// comes from an atomic counter shared with Broadcast, which gives simultaneous callers different
// numbers.
int CUdpSessionManager::SendUnreliable(const CNetEndpoint& peer, const CUdpConnectionConfig& options,
                                       CUdpPacketSocket& socket, const void* data, uint32_t length,
                                       uint32_t now)
{
    const uint32_t msgId = ++nextBroadcastId_;
    return SendFragments(*factory_, options, msgId, data, length, now, [&](CUdpPacket* record) {
        return socket.SendTo(peer.address(), peer.port(), record->bytes, record->WireLength());
    });
}

// Cuts the data once and passes each fragment to the socket for all matching destinations, so
// these all see the same message number.
int CUdpSessionManager::Broadcast(const CUdpConnectionConfig& options, CUdpPacketSocket& socket,
                                  const void* data, uint32_t length, int32_t mask, uint32_t now)
{
    const uint32_t msgId = ++nextBroadcastId_;
    return SendFragments(*factory_, options, msgId, data, length, now, [&](CUdpPacket* record) {
        return socket.SendAllMasked(record->bytes, record->WireLength(), mask);
    });
}

// A peer without a session gets nothing and the answer is NB_OK. The session stays in the table;
// CloseSession follows up with RemoveSession.
int CUdpSessionManager::SendFarewell(const CNetEndpoint& peer, IDatagramOut& out, uint32_t now)
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    CAutoLock guard(&lock_, lockEnabled_);
    CUdpSession* session = FindSession(peer);
    return session != nullptr ? session->SendFarewell(out, now) : NB_OK;
}

// Send results are dropped, so one unreachable peer does not keep the others from being told. The
// sessions remain until CloseAll.
void CUdpSessionManager::SendFarewellToAll(IDatagramOut& out, uint32_t now)
{
    if (!initialised_)
        return;
    CAutoLock guard(&lock_, lockEnabled_);
    for (HashPosition p = sessions_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        sessions_.NextEntry(p, key, value);
        if (value != nullptr)
            static_cast<CUdpSession*>(value)->SendFarewell(out, now);
    }
}

// The search and the insertion happen under one hold of the lock, so two threads opening the same
// peer cannot both succeed. The session does not join the unproven list and so is not dropped by
// MakeRoom.
int CUdpSessionManager::OpenSession(const CNetEndpoint& peer, uint32_t now)
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    CAutoLock guard(&lock_, lockEnabled_);
    if (FindSession(peer) != nullptr)
        return NB_ALREADY_PRESENT;
    if (sessions_.GetCount() >= maxSessions_)
        return NB_NO_MEMORY;
    return Create(peer, now) != nullptr ? NB_OK : NB_NO_MEMORY;
}

// Sends no farewell and calls no hook.
int CUdpSessionManager::RemoveSession(const CNetEndpoint& peer)
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    CAutoLock guard(&lock_, lockEnabled_);
    const std::string key = peer.ToString();
    void* value = nullptr;
    if (!sessions_.Lookup(key, value))
        return NB_NOT_PRESENT;
    Erase(key, static_cast<CUdpSession*>(value));
    return NB_OK;
}

bool CUdpSessionManager::KeepAliveSweep(IDatagramOut& out, uint32_t now)
{
    if (!initialised_)
        return false;
    CAutoLock guard(&lock_, lockEnabled_);
    for (HashPosition p = sessions_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        sessions_.NextEntry(p, key, value);  // p already names the next entry
        auto* session = static_cast<CUdpSession*>(value);
        if (session == nullptr)
            continue;
        switch (sessiontimers::SweepSession(now, session->LastHeardMs(), session->LastKeepAliveMs(),
                                            session->IsActive())) {
        case sessiontimers::SweepStep::keep: break;
        case sessiontimers::SweepStep::keepAlive:
            session->SendKeepAlive(out, now);
            // Recorded whatever SendKeepAlive returned, so the next SweepSession call sees this
            // attempt even if the send failed.
            session->SetLastKeepAliveMs(now);
            break;
        case sessiontimers::SweepStep::end: {
            const CNetEndpoint peer = session->Peer();
            // Removing the entry is fine in mid-walk because p has already moved on. The hook
            // comes after it and works on the copied peer; if it says stop, the remaining sessions
            // wait for a later sweep.
            Erase(key, session);
            if (!server_->OnSessionTimeout(peer))
                return false;
            break;
        }
        }
    }
    return true;
}

// Sends at most the first queued fragment of each session per sweep, and works out anew whether
// anything is still queued.
bool CUdpSessionManager::ResendSweep(IDatagramOut& out, uint16_t resendLimit, uint32_t now)
{
    if (!initialised_)
        return false;
    CAutoLock guard(&lock_, lockEnabled_);
    bool stillQueued = false;
    for (HashPosition p = sessions_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        sessions_.NextEntry(p, key, value);
        auto* session = static_cast<CUdpSession*>(value);
        if (session == nullptr)
            continue;
        // Only the limit code ends a session. Other results, send errors included, leave it in
        // place with its fragment to be tried again.
        if (session->ResendFirst(out, resendLimit, now) != NB_UDP_SESSION_RESEND_LIMIT) {
            stillQueued = stillQueued || session->QueuedToSend() > 0;
            continue;
        }
        const CNetEndpoint peer = session->Peer();
        Erase(key, session);
        if (!server_->OnSessionFailed(peer)) {
            sendsQueued_ = true;  // not looked at to the end
            return false;
        }
    }
    // Counting and storing happen under the same hold of the lock that SendReliable needs to set
    // the flag, so a message queued by another thread cannot be wiped out here.
    sendsQueued_ = stillQueued;
    return true;
}

// Reads the three values under one hold of the lock so that they fit together. Before Init the
// default Holding is returned.
sessiontimers::Holding CUdpSessionManager::Holding()
{
    sessiontimers::Holding holding;
    if (!initialised_)
        return holding;
    CAutoLock guard(&lock_, lockEnabled_);
    holding.sessions = sessions_.GetCount() != 0;
    holding.queuedSends = sendsQueued_;
    holding.queuedSinceMs = sendsQueuedSinceMs_;
    return holding;
}

// With locking disabled this returns NB_OK without taking anything, so callers can pair Lock and
// Unlock the same way in both modes.
int CUdpSessionManager::Lock()
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    if (lockEnabled_)
        lock_.Lock();
    return NB_OK;
}

int CUdpSessionManager::Unlock()
{
    if (!initialised_)
        return NB_SESSION_MANAGER_NOT_INITIALISED;
    if (lockEnabled_)
        lock_.Unlock();
    return NB_OK;
}

// Does not take the lock, so in a threaded server the number may be out of date at once unless the
// caller holds it.
int CUdpSessionManager::GetSessionCount()
{
    return initialised_ ? int(sessions_.GetCount()) : 0;
}

int CUdpSessionManager::GetActiveSessionCount()
{
    if (!initialised_)
        return 0;
    CAutoLock guard(&lock_, lockEnabled_);
    int count = 0;
    for (HashPosition p = sessions_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
        std::string key;
        void* value = nullptr;
        sessions_.NextEntry(p, key, value);
        count += value != nullptr && static_cast<CUdpSession*>(value)->IsActive();
    }
    return count;
}

// The pointer is good only as long as the caller keeps the lock: Dispatch and both sweeps may
// delete the session once it is released.
CUdpSession* CUdpSessionManager::FindSession(const CNetEndpoint& peer)
{
    void* value = nullptr;
    return sessions_.Lookup(peer.ToString(), value) ? static_cast<CUdpSession*>(value) : nullptr;
}

bool CUdpSessionManager::Matches(const CUdpSession* session, int filter)
{
    if (session == nullptr)
        return false;
    switch (filter) {
    case 1: return session->HasUnreliable();
    case 2: return session->HasCompleted();
    case 3: return session->HasUnreliable() || session->HasCompleted();
    case 4: return session->HasUnreliable() && session->HasCompleted();
    default: return true;
    }
}

// Begins with the entry the cursor is on, not the one after it; that is why FindNext steps forward
// first. The cursor belongs to sessions_, so there is one walk at a time and a new FindFirst
// restarts it.
bool CUdpSessionManager::Advance(int filter)
{
    for (; sessions_.Current() != nullptr; sessions_.MoveNext()) {
        if (Matches(static_cast<CUdpSession*>(sessions_.Current()->value), filter))
            return true;
    }
    return false;
}

bool CUdpSessionManager::FindFirst(int filter)
{
    if (!initialised_)
        return false;
    sessions_.MoveFirst();
    return Advance(filter);
}

bool CUdpSessionManager::FindNext(int filter)
{
    // Once a walk has run off the end the cursor is null, and further calls keep answering false
    // until FindFirst.
    if (!initialised_ || sessions_.Current() == nullptr)
        return false;
    sessions_.MoveNext();
    return Advance(filter);
}

CUdpSession* CUdpSessionManager::Current()
{
    if (!initialised_ || sessions_.Current() == nullptr)
        return nullptr;
    return static_cast<CUdpSession*>(sessions_.Current()->value);
}

// ---- thread

CUdpSessionThread::~CUdpSessionThread()
{
    Stop();
}

int CUdpSessionThread::Run()
{
    return owner_->ReceivePass();
}

// An idle server may sleep without a time limit, so a stop request would go unnoticed until the
// next datagram if the eventfd were not posted.
void CUdpSessionThread::OnStopRequested()
{
    owner_->WakeReceiver();
}

void CUdpSessionThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnThreadStart(threadId);
}

void CUdpSessionThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnThreadEnd(threadId, result);
}

// ---- server

CUdpSessionServer::CUdpSessionServer() = default;

// The derived part is already destroyed here, so hooks reach the base versions; a subclass whose
// own hooks must run until the thread ends closes in its own destructor. The pool goes last, after
// the sessions and the socket that use its records.
CUdpSessionServer::~CUdpSessionServer()
{
    CloseSilently();
    pool_.Uninit();
}

// The default hooks let work go on: empty bodies, true for the ones that can stop, and 0 from
// OnError, which makes ProcessReceived carry on with the next record.
void CUdpSessionServer::OnDatagram(const CNetEndpoint&, uint32_t, uint32_t) {}
void CUdpSessionServer::OnSessionCreated(const CNetEndpoint&) {}

bool CUdpSessionServer::OnSessionClosed(const CNetEndpoint&)
{
    return true;
}

bool CUdpSessionServer::OnSessionFailed(const CNetEndpoint&)
{
    return true;
}

bool CUdpSessionServer::OnSessionTimeout(const CNetEndpoint&)
{
    return true;
}

bool CUdpSessionServer::OnIdle()
{
    return true;
}

void CUdpSessionServer::OnThreadStart(uint32_t) {}
void CUdpSessionServer::OnThreadEnd(uint32_t, int) {}

int CUdpSessionServer::OnError(int)
{
    return 0;
}

// Takes back whatever part of Open has been done, and also serves both ways of closing. The
// receive thread must be gone already, as it waits on wakeFd_ and uses the socket. The pool is
// left initialised for the next Open.
void CUdpSessionServer::Undo()
{
    if (wakeFd_ >= 0)
        close(wakeFd_);
    wakeFd_ = -1;
    socket_.Close();
    socket_.Uninit();
    manager_.CloseAll();
    manager_.Uninit();
}

int CUdpSessionServer::Open(const CUdpConnectionConfig& config, const CUdpSocketConfig* socketConfig)
{
    if (open_)
        return NB_ALREADY_OPEN;
    options_ = config;
    // The pool survives closing, so a second Open only changes its lock kind.
    int rc = pool_.IsInitialised() ? pool_.SetLockKind(options_.poolLockKind)
                                   : pool_.Init(true, options_.poolLockKind);
    if (rc != NB_OK)
        return rc;
    factory_.SetPool(options_.usePool ? &pool_ : nullptr);
    // The chain stops at the first step that fails and rc keeps that step's code.
    if ((rc = manager_.Init(options_.threaded, options_.socketLockKind, options_.maxSessions,
                            options_.maxHeldFragments)) != NB_OK ||
        (rc = socket_.Init(options_.threaded, options_.socketLockKind)) != NB_OK ||
        (rc = socket_.Open(socketConfig)) != NB_OK) {
        Undo();
        return rc;
    }
    // Times left over from an earlier opening would otherwise decide when the first sweeps are
    // due.
    timers_ = sessiontimers::Plan{};
    if (options_.threaded) {
        // Non-blocking because ReceivePass reads it after each successful wait, including those
        // ended by a datagram or a timer, when nothing has been posted.
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0) {
            Undo();
            return NB_NO_MEMORY;
        }
        receiveThread_ = new (std::nothrow) CUdpSessionThread(this);
        if (receiveThread_ == nullptr) {
            Undo();
            return NB_NO_MEMORY;
        }
        receiveThread_->SetStopTimeout(options_.stopTimeoutMs);
        if ((rc = receiveThread_->Start(true, true)) != NB_OK) {
            delete receiveThread_;
            receiveThread_ = nullptr;
            Undo();
            return rc;
        }
    }
    // Set before the thread is resumed, so that a hook in its first pass can already send instead
    // of getting NB_NOT_OPEN.
    open_ = true;
    if (receiveThread_ != nullptr)
        receiveThread_->Resume();
    return NB_OK;
}

void CUdpSessionServer::Close()
{
    if (!open_)
        return;
    // The thread goes first, so no datagram is handled while the farewells go out; these in turn
    // need the socket that Undo closes.
    CThreadBase::Dispose(receiveThread_);
    receiveThread_ = nullptr;
    manager_.SendFarewellToAll(socket_, NetTickCount());
    Undo();
    open_ = false;
}

// Peers are told nothing; their side has to find out by itself. The thread is disposed of even if
// open_ is not set.
void CUdpSessionServer::CloseSilently()
{
    CThreadBase::Dispose(receiveThread_);
    receiveThread_ = nullptr;
    if (!open_)
        return;
    Undo();
    open_ = false;
}

// Waits for at most one poll interval's worth of socket activity but reads nothing and runs no
// timers; that is left to the Poll that follows.
int CUdpSessionServer::Wait()
{
    if (!open_)
        return NB_NOT_OPEN;
    if (options_.threaded)
        return NB_THREADED;
    return socket_.Wait(options_.pollMs);
}

// Does not wait. Socket errors go straight back to the caller rather than through OnError, unlike
// in ReceivePass.
int CUdpSessionServer::Poll()
{
    if (!open_)
        return NB_NOT_OPEN;
    if (options_.threaded)
        return NB_THREADED;
    const uint32_t now = NetTickCount();
    if (int rc = socket_.ReceivePending(now))
        return rc;
    if (int rc = ProcessReceived())
        return rc;
    // The clock is read again because handling the datagrams and the OnIdle hook may have taken
    // time.
    if (!OnIdle() || !Tick(NetTickCount()))
        return -1;
    return NB_OK;
}

void CUdpSessionServer::WakeReceiver()
{
    // The eventfd is a counter, so a wake posted while the thread is busy is kept and ends its
    // next wait. Without a thread wakeFd_ is -1 and nothing happens.
    if (wakeFd_ >= 0)
        eventfd_write(wakeFd_, 1);
}

int CUdpSessionServer::ReceivePass()
{
    // The thread sleeps until a datagram, a wake or the next armed timer;
    // an idle server without sessions or queued fragments sleeps for good.
    const uint32_t before = NetTickCount();
    // Takes in sends and sessions added since the last pass before the wait is computed. One added
    // just after this has posted the eventfd, so the wait returns at once.
    sessiontimers::Arm(timers_, manager_.Holding(), before);
    // A zero from OnError ends this pass as a success, with OnIdle and the timers left for a later
    // one.
    if (int rc = socket_.Wait(sessiontimers::WaitMs(timers_, before, options_.resendIntervalMs), wakeFd_))
        return OnError(rc);
    eventfd_t posts = 0;
    // Reading sets the counter back to 0, so three wakes cost one pass; left unread, it would end
    // each following wait immediately.
    if (wakeFd_ >= 0)
        eventfd_read(wakeFd_, &posts);
    if (int rc = socket_.ReceivePending(NetTickCount()))
        return OnError(rc);
    if (int rc = ProcessReceived())
        return rc;
    if (!OnIdle() || !Tick(NetTickCount()))
        return -1;
    return NB_OK;
}

int CUdpSessionServer::ProcessReceived()
{
    if (!open_ && receiveThread_ == nullptr)
        return NB_NOT_OPEN;
    while (CUdpPacket* record = socket_.PopReceived()) {
        bool freeRecord = true;
        int rc;
        // Hooks and allocations inside Dispatch may throw. Catching here keeps the exception from
        // skipping the Free below and turns it into a code for OnError.
        try {
            rc = manager_.Dispatch(socket_, record, freeRecord, NetTickCount());
        } catch (...) {
            rc = NB_THREAD_EXCEPTION;
        }
        // Done before rc is examined, so neither early return leaks the record.
        if (freeRecord)
            factory_.Free(record);
        // -1 is a hook's wish to stop, not an error, and so bypasses OnError. Records not yet
        // popped stay with the socket.
        if (rc == -1)
            return -1;
        if (rc != NB_OK) {
            if (int e = OnError(rc))
                return e;
        }
    }
    return NB_OK;
}

bool CUdpSessionServer::Tick(uint32_t now)
{
    if (!open_ && receiveThread_ == nullptr)
        return false;
    sessiontimers::Arm(timers_, manager_.Holding(), now);
    if (timers_.keepAliveArmed &&
        sessiontimers::Due(now, timers_.lastKeepAliveSweepMs, sessiontimers::kKeepAliveSweepMs)) {
        if (!manager_.KeepAliveSweep(socket_, now))
            return false;
        // Reached only after a complete sweep; one cut short by a hook keeps the old time and is
        // still due at the next tick.
        timers_.lastKeepAliveSweepMs = now;
    }
    if (timers_.resendArmed &&
        sessiontimers::Due(now, timers_.lastResendSweepMs, options_.resendIntervalMs)) {
        // A limit of 0 is raised to 1 before it reaches the sessions.
        if (!manager_.ResendSweep(socket_, options_.resendLimit == 0 ? 1 : options_.resendLimit, now))
            return false;
        timers_.lastResendSweepMs = now;
    }
    return true;
}

int CUdpSessionServer::Broadcast(const void* data, uint32_t length, int32_t mask)
{
    if (!open_)
        return NB_NOT_OPEN;
    return manager_.Broadcast(options_, socket_, data, length, mask, NetTickCount());
}

int CUdpSessionServer::Broadcast(const void* data, uint32_t length, uint8_t attrByte0, uint16_t attrWord0,
                                 uint16_t attrWord1, int32_t mask)
{
    if (!open_)
        return NB_NOT_OPEN;
    // Works on a copy, since options_ is shared by all calls. attrByte1 has no parameter and keeps
    // the value given to Open.
    CUdpConnectionConfig options = options_;
    options.attrByte0 = attrByte0;
    options.attrWord0 = attrWord0;
    options.attrWord1 = attrWord1;
    return manager_.Broadcast(options, socket_, data, length, mask, NetTickCount());
}

int CUdpSessionServer::SendUnreliable(const CNetEndpoint& peer, const void* data, uint32_t length,
                                      uint8_t attrByte0, uint16_t attrWord0, uint16_t attrWord1)
{
    if (!open_)
        return NB_NOT_OPEN;
    CUdpConnectionConfig options = options_;
    options.attrByte0 = attrByte0;
    options.attrWord0 = attrWord0;
    options.attrWord1 = attrWord1;
    return manager_.SendUnreliable(peer, options, socket_, data, length, NetTickCount());
}

int CUdpSessionServer::SendReliable(const CNetEndpoint& peer, const void* data, uint32_t length)
{
    if (!open_)
        return NB_NOT_OPEN;
    bool armed = false;
    const int rc = manager_.SendReliable(peer, options_, socket_, data, length, NetTickCount(), &armed);
    // Done whatever rc is, because a failed send can leave its message queued and the thread may
    // be sleeping without a re-send timer. The manager's lock has been released by now.
    if (armed)
        WakeReceiver();
    return rc;
}

int CUdpSessionServer::SendReliable(const CNetEndpoint& peer, const void* data, uint32_t length,
                                    uint8_t attrByte0, uint16_t attrWord0, uint16_t attrWord1)
{
    if (!open_)
        return NB_NOT_OPEN;
    CUdpConnectionConfig options = options_;
    options.attrByte0 = attrByte0;
    options.attrWord0 = attrWord0;
    options.attrWord1 = attrWord1;
    bool armed = false;
    const int rc = manager_.SendReliable(peer, options, socket_, data, length, NetTickCount(), &armed);
    if (armed)
        WakeReceiver();
    return rc;
}

// The farewell's result is ignored and the session is removed regardless. The lock is taken
// separately for each step, so if the receive thread removes the session in between, the answer is
// NB_NOT_PRESENT.
int CUdpSessionServer::CloseSession(const CNetEndpoint& peer)
{
    if (!open_)
        return NB_NOT_OPEN;
    manager_.SendFarewell(peer, socket_, NetTickCount());
    return manager_.RemoveSession(peer);
}

int CUdpSessionServer::OpenSession(const CNetEndpoint& peer)
{
    if (!open_)
        return NB_NOT_OPEN;
    const int rc = manager_.OpenSession(peer, NetTickCount());
    if (rc == NB_OK)
        WakeReceiver();  // its keep-alive sweep may need arming
    return rc;
}

int CUdpSessionServer::AddDestination(const CNetEndpoint& endpoint)
{
    return open_ ? socket_.AddDestination(endpoint) : NB_NOT_OPEN;
}

int CUdpSessionServer::RemoveDestination(const CNetEndpoint& endpoint)
{
    return open_ ? socket_.RemoveDestination(endpoint) : NB_NOT_OPEN;
}

void CUdpSessionServer::ClearDestinations()
{
    if (open_)
        socket_.ClearDestinations();
}

int CUdpSessionServer::GetDestinationCount()
{
    return open_ ? socket_.GetDestinationCount() : 0;
}

// Broadcast compares its own mask with the one set here to choose the destinations.
int CUdpSessionServer::SetDestinationMask(uint32_t address, uint16_t port, int32_t mask)
{
    return open_ ? socket_.SetDestinationMask(address, port, mask) : NB_NOT_OPEN;
}

int CUdpSessionServer::JoinGroup(const CNetEndpoint& group)
{
    return open_ ? socket_.JoinGroup(group) : NB_NOT_OPEN;
}

int CUdpSessionServer::LeaveGroup(const CNetEndpoint& group)
{
    return open_ ? socket_.LeaveGroup(group) : NB_NOT_OPEN;
}

void CUdpSessionServer::LeaveAllGroups()
{
    if (open_)
        socket_.LeaveAllGroups();
}

bool CUdpSessionServer::IsTtlApplied()
{
    return open_ && socket_.IsTtlApplied();
}

uint32_t CUdpSessionServer::GetLocalAddress()
{
    return socket_.GetLocalAddress();
}

uint16_t CUdpSessionServer::GetLocalPort()
{
    return socket_.GetLocalPort();
}

// While this is held, the receive thread blocks in Dispatch, in the sweeps and when reading
// Holding, so keep the stretch up to UnlockSessions short.
int CUdpSessionServer::LockSessions()
{
    return open_ ? manager_.Lock() : NB_NOT_OPEN;
}

int CUdpSessionServer::UnlockSessions()
{
    return open_ ? manager_.Unlock() : NB_NOT_OPEN;
}

int CUdpSessionServer::GetSessionCount()
{
    return manager_.GetSessionCount();
}

int CUdpSessionServer::GetActiveSessionCount()
{
    return open_ ? manager_.GetActiveSessionCount() : 0;
}

CUdpSession* CUdpSessionServer::FindSession(const CNetEndpoint& peer)
{
    return open_ ? manager_.FindSession(peer) : nullptr;
}

bool CUdpSessionServer::FindFirstSession(int filter)
{
    return open_ && manager_.FindFirst(filter);
}

bool CUdpSessionServer::FindNextSession(int filter)
{
    return open_ && manager_.FindNext(filter);
}

bool CUdpSessionServer::HasCurrentSession()
{
    return CurrentSession() != nullptr;
}

CUdpSession* CUdpSessionServer::CurrentSession()
{
    return open_ ? manager_.Current() : nullptr;
}

// Goes back through the server's own factory, the same one ProcessReceived frees its records with.
void CUdpSessionServer::ReleasePacket(CUdpPacket* record)
{
    factory_.Free(record);
}
