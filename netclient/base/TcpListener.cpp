/*
 * Runs the server side of TCP: the accept thread turns each new socket into a connection object,
 * and OnAccept files that object in a map under the peer's text. The map, shared by the accept
 * thread, the receive threads and callers, is guarded by tableLock_ when the listener is thread
 * safe. Sends look the connection up and run under that lock. A connection leaves the map by Stop,
 * by a disconnect or by a newer one taking its slot; whoever takes it out then calls Recycle with
 * the lock released. Start sets up pools, lock, socket and gate before the accept thread, and Stop
 * ends that thread before it touches the rest.
 */
#include "netclient/base/TcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <new>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/SocketUtil.h"

CTcpAcceptThread::~CTcpAcceptThread()
{
    // Stops here, while the object is still a CTcpAcceptThread: once this destructor is done, Run
    // and the two thread hooks no longer resolve to the overrides below.
    Stop();
}

int CTcpAcceptThread::Run()
{
    // The listener's Stop wakes the wait (the stop request and a shutdown of
    // the listening socket): an idle listener costs no wake-ups, and one out
    // of descriptors waits for a close or the end of a short pause.
    sockaddr_in from{};
    bool report = false;
    int systemError = 0;
    const int accepted =
        owner_->Gate().Accept(owner_->GetSocket(), WakeFd(), SOCK_CLOEXEC, from, report, systemError);
    if (report)
        owner_->OnAcceptError(NB_TCP_ACCEPT_PAUSED, systemError);
    // No connection this time, because of a stop, a pause or a failed accept, is no error of the
    // thread, so the answer is 0 here too.
    if (accepted < 0)
        return 0;
    // The address arrives in network byte order and CNetEndpoint gets host order. OnAccept's
    // result is dropped on purpose of the flow: it has dealt with the socket itself, and one
    // refused peer must not end accepting.
    owner_->OnAccept(accepted, CNetEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)));
    return 0;
}

void CTcpAcceptThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnAcceptThreadStart(threadId);
}

void CTcpAcceptThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnAcceptThreadEnd(threadId, result);
}

// The queue stores void pointers, so the deleter casts back first; only then does the virtual
// destructor of the connection run.
CTcpConnectionPool::CTcpConnectionPool()
    : CPtrQueue([](void* item) { delete static_cast<CTcpConnection*>(item); })
{
}

void CTcpConnectionPool::Clear()
{
    ClearOwn();
}

CTcpConnection* CTcpConnectionPool::TakeReusable()
{
    if (!initialised_)
        return nullptr;
    CAutoLock guard(&lock_);
    // An object that still has references is passed over and stays queued. With counts 1, 0, 0 the
    // second entry is taken and the first waits for a later call.
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        auto* connection = static_cast<CTcpConnection*>(*it);
        if (connection != nullptr && connection->GetRefCount() <= 0) {
            items_.erase(it);
            // The count can be below 0 here; from 0, the AddRef in OnAccept starts the new use
            // with exactly one reference.
            connection->SetRefCount(0);
            return connection;
        }
    }
    return nullptr;
}

void CTcpConnectionPool::ResetCounts()
{
    CAutoLock guard(&lock_);
    for (void* item : items_) {
        if (item != nullptr)
            static_cast<CTcpConnection*>(item)->SetRefCount(0);
    }
}

CTcpListener::CTcpListener() = default;

CTcpListener::~CTcpListener()
{
    // Hooks called from here reach this class's empty versions, since the subclass part is already
    // gone. A subclass that needs OnDisconnect for its last connections has to call Stop in its
    // own destructor.
    Stop();
    // Stop returns at once when the listener is not listening, so the wait is repeated before the
    // pools go away.
    liveThreads_->WaitIdle();
    idlePool_.Uninit();
    bufferPool_.Uninit();
    tableLock_.Destroy();
}

// With false, the newcomer is let in and OnAccept recycles the older connection of the same peer.
bool CTcpListener::RejectDuplicate(const CNetEndpoint&)
{
    return false;
}

CTcpConnection* CTcpListener::CreateConnection()
{
    return new (std::nothrow) CTcpConnection(this);
}

void CTcpListener::OnConnect(CTcpConnection*) {}
void CTcpListener::OnDisconnect(CTcpConnection*, int) {}
void CTcpListener::OnConnectionThreadStart(const CNetEndpoint&, uint32_t) {}
void CTcpListener::OnConnectionThreadEnd(const CNetEndpoint&, uint32_t, int) {}
void CTcpListener::OnAcceptThreadStart(uint32_t) {}
void CTcpListener::OnAcceptThreadEnd(uint32_t, int) {}
void CTcpListener::OnAcceptError(int, int) {}

int CTcpListener::Start(const CTcpSocketConfig& options, bool rawMode)
{
    if (listening_)
        return NB_TCP_LISTENING;
    // The pools outlive a Stop, so a second Start finds them initialised and only changes their
    // lock kind.
    for (CPtrQueue* pool : {static_cast<CPtrQueue*>(&idlePool_), static_cast<CPtrQueue*>(&bufferPool_)}) {
        int rc = pool->IsInitialised() ? pool->SetLockKind(options.poolLockKind)
                                       : pool->Init(true, options.poolLockKind);
        if (rc != NB_OK)
            return rc;
    }
    options_ = options;
    threadSafe_ = options.threadSafe;
    rawMode_ = rawMode;
    address_ = options.address;
    port_ = options.port;
    if (threadSafe_) {
        // A lock is made for one kind, so a restart with another kind replaces it. This is
        // possible only because no accept thread runs yet.
        if (tableLock_.IsCreated() && tableLock_.Kind() != options.ownerLockKind)
            tableLock_.Destroy();
        if (!tableLock_.IsCreated()) {
            if (int rc = tableLock_.Create(options.ownerLockKind))
                return rc;
        }
    }
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return NB_TCP_SOCKET_FAILED;
    if (options.reuseAddress) {
        int on = 1;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in local{};
    netbase::FillAddress(local, options.address, options.port);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Until listening_ is set, Stop does nothing, so each failure path from here on undoes
        // what Start has set up so far.
        netbase::CloseSocket(socket_);
        return NB_TCP_BIND_FAILED;
    }
    if (listen(socket_, SOMAXCONN) != 0) {
        netbase::CloseSocket(socket_);
        return NB_TCP_LISTEN_FAILED;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
        port_ = ntohs(bound.sin_port);
    acceptThread_ = new (std::nothrow) CTcpAcceptThread(this);
    if (acceptThread_ == nullptr) {
        netbase::CloseSocket(socket_);
        return NB_NO_MEMORY;
    }
    // Run goes through the gate at once, so the gate has to be open before the thread starts.
    gate_.Open();
    if (int rc = acceptThread_->Start(false, true)) {
        gate_.Close();
        netbase::CloseSocket(socket_);
        delete acceptThread_;
        acceptThread_ = nullptr;
        return rc;
    }
    listening_ = true;
    return NB_OK;
}

void CTcpListener::Stop()
{
    if (!listening_)
        return;
    // Wake the accept thread at once instead of waiting out its time-out.
    acceptThread_->RequestStop();
    shutdown(socket_, SHUT_RDWR);
    // With the accept thread gone, OnAccept can add nothing more to the map, so the sweep below
    // finds every entry.
    CThreadBase::Dispose(acceptThread_);
    acceptThread_ = nullptr;
    gate_.Close();
    netbase::CloseSocket(socket_);

    // Take the entries out under the table lock, close them outside it: a
    // connection thread ending by itself at this moment needs the lock in
    // its end hook, and closing waits for that thread.
    std::vector<CTcpConnection*> closing;
    {
        CAutoLock guard(&tableLock_, threadSafe_);
        // Position 0 means the end. An empty map starts there and skips the loop; otherwise
        // NextEntry moves the position on and leaves 0 after the last entry.
        HashPosition position = connections_.GetCount() != 0 ? kBeforeFirst : 0;
        while (position != 0) {
            std::string key;
            void* value = nullptr;
            connections_.NextEntry(position, key, value);
            if (value != nullptr)
                closing.push_back(static_cast<CTcpConnection*>(value));
        }
        connections_.RemoveAll();
        current_ = nullptr;
        position_ = 0;
    }
    for (CTcpConnection* connection : closing)
        Recycle(connection, 0);
    // TakeReusable passes over counts above 0, so an object still at 1 after its Release would
    // stay unused after the next Start.
    idlePool_.ResetCounts();
    liveThreads_->WaitIdle();
    listening_ = false;
}

void CTcpListener::LeaveToParent()
{
    netbase::CloseSocket(socket_);
    gate_.LeaveToParent();
}

// The caller has taken the connection out of the map and holds no table lock, because Close waits
// for the receive thread, whose end hook may need it. The push comes last: from then on the accept
// thread may reuse the object, so OnDisconnect has to be finished.
void CTcpListener::Recycle(CTcpConnection* connection, int reason)
{
    connection->Close();
    gate_.ConnectionClosed();
    OnDisconnect(connection, reason);
    connection->Release();
    idlePool_.Push(connection);
}

int CTcpListener::OnAccept(int socket, const CNetEndpoint& peer)
{
    if (!netbase::SetReceiveBuffer(socket, options_.receiveBufferBytes)) {
        netbase::CloseSocket(socket);
        return NB_TCP_RECV_BUFFER_REFUSED;
    }
    if (!netbase::SetSendBuffer(socket, options_.sendBufferBytes)) {
        netbase::CloseSocket(socket);
        return NB_TCP_SEND_BUFFER_REFUSED;
    }
    const std::string key = peer.ToString();
    bool known;
    {
        CAutoLock guard(&tableLock_, threadSafe_);
        void* existing = nullptr;
        known = connections_.Lookup(key, existing);
    }
    // The hook is asked outside the table lock, and only for a peer that is already in the map.
    if (known && RejectDuplicate(peer)) {
        netbase::CloseSocket(socket);
        return NB_ALREADY_PRESENT;
    }
    CTcpConnection* connection = idlePool_.TakeReusable();
    if (connection != nullptr)
        connection->OnReuse();
    else
        connection = CreateConnection();
    if (connection == nullptr) {
        netbase::CloseSocket(socket);
        return NB_NULL;
    }
    if (int rc = connection->Open(socket, peer, threadSafe_, options_.threadStopTimeoutMs)) {
        netbase::CloseSocket(socket);
        connection->Close();
        idlePool_.Push(connection);
        return rc;
    }
    // This reference stands for the listener's use of the connection; Recycle gives it back.
    connection->AddRef();
    if (options_.keepAlive)
        netbase::SwitchKeepAlive(socket, options_.keepAliveTimeMs, options_.keepAliveIntervalMs);
    CThreadBase* thread = connection->GetReceiveThread();
    if (thread != nullptr) {
        // The thread is started held and runs on only at Resume, so a failure can still be undone
        // here, before OnConnect has told anyone of the connection.
        if (int rc = thread->Start(true, true)) {
            connection->Close();
            connection->Release();
            idlePool_.Push(connection);
            return rc;
        }
    }
    // Set when the slot was taken. The old connection is recycled after the lock is released, so
    // for one peer the new OnConnect comes before the old OnDisconnect.
    CTcpConnection* replaced = nullptr;
    {
        // Filing, OnConnect and Resume share one locked section: no data is received before
        // OnConnect has returned, and no other thread finds the connection in the map earlier.
        // OnConnect therefore runs with the table locked.
        CAutoLock guard(&tableLock_, threadSafe_);
        void*& slot = connections_[key];
        replaced = static_cast<CTcpConnection*>(slot);
        slot = connection;
        OnConnect(connection);
        if (thread != nullptr)
            thread->Resume();
    }
    // Only one connection can be live per peer address and port: the one it
    // replaces is stale and would otherwise run on unseen.
    if (replaced != nullptr && replaced != connection)
        Recycle(replaced, NB_ALREADY_PRESENT);
    return NB_OK;
}

void CTcpListener::ConnectionThreadStarted(const CNetEndpoint& peer, uint32_t threadId)
{
    OnConnectionThreadStart(peer, threadId);
}

void CTcpListener::ConnectionThreadEnded(CTcpConnection* connection, const CThreadBase* thread,
                                         const CNetEndpoint& peer, uint32_t threadId, int result)
{
    // Result 0 means the thread was told to stop, and whoever closed the connection recycles it.
    // Otherwise the disconnect runs on the ending thread itself, so OnDisconnect comes before
    // OnConnectionThreadEnd.
    if (result != 0)
        DisconnectIfCurrent(connection, thread, peer.ToString(), result);
    OnConnectionThreadEnd(peer, threadId, result);
}

// The thread is compared as well as the object: a recycled object may serve the same peer again,
// and then key and connection match while its receive thread is a newer one.
int CTcpListener::DisconnectIfCurrent(CTcpConnection* connection, const CThreadBase* thread,
                                      const std::string& key, int reason)
{
    {
        CAutoLock guard(&tableLock_, threadSafe_);
        void* value = nullptr;
        // A connection that left the map is recycled by whoever took it out
        // (and may be open again for a newer socket by now).
        if (!connections_.Lookup(key, value) || value != connection ||
            connection->GetReceiveThread() != thread)
            return NB_NOT_PRESENT;
        if (current_ == value)
            current_ = nullptr;
        connections_.Remove(key);
    }
    Recycle(connection, reason);
    return NB_OK;
}

int CTcpListener::Disconnect(const CNetEndpoint& peer, int reason)
{
    return Disconnect(peer.ToString(), reason);
}

int CTcpListener::Disconnect(const std::string& peerText, int reason)
{
    void* value = nullptr;
    {
        CAutoLock guard(&tableLock_, threadSafe_);
        if (!connections_.Lookup(peerText, value))
            return NB_NOT_PRESENT;
        if (current_ == value)
            current_ = nullptr;
        // Removing the entry under the lock decides who recycles: a second caller no longer finds
        // the key and gets NB_NOT_PRESENT.
        connections_.Remove(peerText);
    }
    if (value == nullptr)
        return NB_NULL;
    Recycle(static_cast<CTcpConnection*>(value), reason);
    return NB_OK;
}

// Makes the map entry and nothing more. Opening, AddRef, OnConnect and starting the thread, which
// OnAccept does for accepted sockets, are left to the caller.
int CTcpListener::AddConnection(CTcpConnection* connection)
{
    if (connection == nullptr)
        return NB_NULL;
    CAutoLock guard(&tableLock_, threadSafe_);
    connections_[connection->GetPeer().ToString()] = connection;
    return NB_OK;
}

template <typename Fn>
int CTcpListener::WithConnection(const CNetEndpoint& peer, Fn fn)
{
    // The table lock is held during the send, so the connection cannot be
    // closed and recycled under it.
    CAutoLock guard(&tableLock_, threadSafe_);
    void* value = nullptr;
    if (!connections_.Lookup(peer.ToString(), value) || value == nullptr)
        return NB_NOT_PRESENT;
    // As fn runs with the table locked, it must not wait for a receive thread, whose end hook may
    // be waiting for the same lock.
    return fn(static_cast<CTcpConnection*>(value));
}

int CTcpListener::SendTo(const CNetEndpoint& peer, const void* data, uint32_t length)
{
    return WithConnection(peer, [&](CTcpConnection* c) { return c->Send(data, length); });
}

int CTcpListener::SendTo(const char* address, uint16_t port, const void* data, uint32_t length)
{
    return SendTo(CNetEndpoint(address, port), data, length);
}

int CTcpListener::SendHeadBodyTo(const CNetEndpoint& peer, const void* head, uint32_t headLength,
                                 const void* body, uint32_t bodyLength)
{
    return WithConnection(
        peer, [&](CTcpConnection* c) { return c->SendHeadBody(head, headLength, body, bodyLength); });
}

int CTcpListener::SendGatherTo(const CNetEndpoint& peer, const std::vector<const void*>& pieces,
                               const std::vector<uint32_t>& lengths)
{
    return WithConnection(peer, [&](CTcpConnection* c) { return c->SendGather(pieces, lengths); });
}

int CTcpListener::SendAllTo(const CNetEndpoint& peer, const void* data, uint32_t length)
{
    return WithConnection(
        peer, [&](CTcpConnection* c) { return c->SendAll(data, length, options_.sendTimeoutMs); });
}

bool CTcpListener::HasConnection(const CNetEndpoint& peer)
{
    CAutoLock guard(&tableLock_, threadSafe_);
    void* value = nullptr;
    return connections_.Lookup(peer.ToString(), value);
}

// The pointer comes without a reference, and the lock is released on return, so another thread may
// recycle the connection afterwards. Null stands for no entry and for an entry without object
// alike.
CTcpConnection* CTcpListener::Find(const CNetEndpoint& peer)
{
    CAutoLock guard(&tableLock_, threadSafe_);
    void* value = nullptr;
    connections_.Lookup(peer.ToString(), value);
    return static_cast<CTcpConnection*>(value);
}

int CTcpListener::LockTable()
{
    if (threadSafe_)
        tableLock_.Lock();
    return NB_OK;
}

int CTcpListener::UnlockTable()
{
    if (threadSafe_)
        tableLock_.Unlock();
    return NB_OK;
}

// Takes no lock itself, as position_ and current_ are shared by all callers: hold LockTable from
// First to the last use of Current. With two entries, First and one Next answer true, and the
// following Next answers false.
bool CTcpListener::First()
{
    position_ = connections_.GetCount() != 0 ? kBeforeFirst : 0;
    return Next();
}

bool CTcpListener::Next()
{
    current_ = nullptr;
    if (position_ == 0)
        return false;
    std::string key;
    void* value = nullptr;
    connections_.NextEntry(position_, key, value);
    current_ = static_cast<CTcpConnection*>(value);
    // True says that an entry was read, not that it holds an object, so Current can still be null.
    return true;
}

int CTcpListener::Count()
{
    CAutoLock guard(&tableLock_, threadSafe_);
    return int(connections_.GetCount());
}

CTcpConnection* CTcpListener::Current()
{
    return current_;
}
