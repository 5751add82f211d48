#include "netclient/base/IocpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/SocketUtil.h"

namespace {

// Full reads of one socket before its worker lets it go and has the set
// report it again, so that one busy peer does not hold a worker.
constexpr int kReadsPerEvent = 4;

// Sockets stay in the set for good, edge-triggered: readiness is reported
// once per change, and no system call per frame re-arms them.
constexpr uint32_t kSocketEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

int EnsureLock(CSyncLock& lock, bool kind)
{
    if (lock.IsCreated() && lock.Kind() != kind)
        lock.Destroy();
    if (lock.IsCreated())
        return NB_OK;
    return lock.Create(kind);
}

// Records a worker delivers itself after a readiness event before it hands
// the rest to the delivery thread, so that a burst of one peer does not keep
// the worker from its other sockets.
constexpr int kWorkerDeliveryBudget = 64;

// Records delivered in one hold of the handler role. The sends their
// handlers make wait until the role is let go, so a thread that held it over
// a whole backlog (the delivery thread takes every queued record) would keep
// every echo of it back until the end.
constexpr int kDeliveriesPerHold = 16;

// With parallel delivery: the records a worker read from the connection it
// serves, delivered by that worker before the socket goes back to the set.
thread_local std::vector<CIocpIoContext*> t_ownBatch;

// While a thread calls handlers one at a time for the whole server, their
// sends are queued and written after it lets go of that role: the socket
// writes (the dearest step of an echo) then run on several threads at once
// while the handler calls stay serialised. The connections to write, each
// with a reference held.
thread_local bool t_deferSends = false;
thread_local std::vector<CIocpConnection*> t_toFlush;

// Events a worker takes from its set per wait. Each worker has a set of its
// own, with the connections it was given at accept: a worker that is busy
// takes the next sockets without sleeping, and wakes only for its own. (One
// set shared by every worker woke a sleeping worker for every readiness,
// all of them contended for the set's lock on every wait, and the set's
// order let sockets that became ready during a wait overtake those that
// had waited longer.)
constexpr int kEventsPerWait = 64;

// A few free records kept by each of a server's own threads (its workers
// and its delivery thread), in front of the shared pool: the record of a
// read and that of a deferred send are mostly taken and given back by the
// same thread, and the pool's lock, taken by every worker several times per
// frame, was where they waited for each other. Other threads (a caller's
// Send) go to the pool.
constexpr int kCachedRecords = 4;
struct RecordCache {
    const CIocpServer* owner = nullptr;
    CIocpIoContext* records[kCachedRecords] = {};
    int count = 0;
};
thread_local RecordCache t_records;

unsigned char* ScratchBuffer()
{
    thread_local std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[netbase::kMaxFrame]);
    return buffer.get();
}

}  // namespace

// ---- pools

CIocpConnectionPool::CIocpConnectionPool()
    : CPtrQueue([](void* item) { delete static_cast<CIocpConnection*>(item); })
{
}

void CIocpConnectionPool::Clear()
{
    ClearOwn();
}

CIocpConnection* CIocpConnectionPool::TakeReusable()
{
    if (!initialised_)
        return nullptr;
    CAutoLock guard(&lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        auto* connection = static_cast<CIocpConnection*>(*it);
        if (connection != nullptr && connection->GetRefCount() < 1) {
            items_.erase(it);
            connection->SetRefCount(0);
            return connection;
        }
    }
    return nullptr;
}

void CIocpConnectionPool::ResetCounts()
{
    CAutoLock guard(&lock_);
    for (void* item : items_) {
        if (item != nullptr)
            static_cast<CIocpConnection*>(item)->SetRefCount(0);
    }
}

// ---- connection

CIocpConnection::CIocpConnection(CIocpServer* owner) : owner_(owner) {}

CIocpConnection::~CIocpConnection()
{
    Close();
    sendLock_.Destroy();
}

int CIocpConnection::AddRef()
{
    return ++refCount_;
}

int CIocpConnection::Release()
{
    return --refCount_;
}

void CIocpConnection::OnReuse() {}

int CIocpConnection::OnPacket(const unsigned char*, uint32_t)
{
    return 0;
}

int CIocpConnection::OnRawData(const unsigned char*, uint32_t)
{
    return 0;
}

int CIocpConnection::Open(int socket, const CNetEndpoint& peer)
{
    if (open_)
        return NB_TCP_OPEN;
    if (int rc = EnsureLock(sendLock_, owner_ != nullptr ? owner_->Options().connectionLockKind : true))
        return rc;
    std::lock_guard<std::recursive_mutex> io(io_);
    std::lock_guard<std::mutex> state(state_);
    framer_.Reset();
    waitingDeliveries_ = 0;
    readPaused_ = false;
    queuedSendBytes_ = 0;
    peer_ = peer;
    ++generation_;
    socket_ = socket;
    open_ = true;
    return NB_OK;
}

void CIocpConnection::Close()
{
    std::lock_guard<std::recursive_mutex> io(io_);
    std::unique_lock<std::mutex> state(state_);
    open_ = false;
    const int fd = socket_.exchange(-1);
    if (fd >= 0) {
        if (port_ >= 0)
            epoll_ctl(port_, EPOLL_CTL_DEL, fd, nullptr);
        port_ = -1;
        close(fd);
    }
    framer_.Reset();
    peer_ = CNetEndpoint();
    state.unlock();
    if (owner_ != nullptr)
        owner_->DropQueued(this);
}

CNetEndpoint CIocpConnection::GetPeer()
{
    std::lock_guard<std::mutex> state(state_);
    return peer_;
}

uint32_t CIocpConnection::QueuedSendBytes()
{
    std::lock_guard<std::mutex> state(state_);
    return queuedSendBytes_;
}

uint32_t CIocpConnection::WaitingDeliveries()
{
    std::lock_guard<std::mutex> state(state_);
    return waitingDeliveries_;
}

int CIocpConnection::SendFrame(const void* part1, uint32_t length1, const void* part2, uint32_t length2)
{
    const netbase::Piece parts[2] = {{part1, length1}, {part2, length2}};
    return SendParts(parts, 2);
}

int CIocpConnection::SendPieces(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths)
{
    std::vector<netbase::Piece> parts;
    const size_t count = pieces.size() < lengths.size() ? pieces.size() : lengths.size();
    for (size_t i = 0; i < count; ++i)
        parts.push_back(netbase::Piece{pieces[i], lengths[i]});
    return SendParts(parts.data(), parts.size());
}

int CIocpConnection::SendParts(const netbase::Piece* parts, size_t count)
{
    if (!open_ || owner_ == nullptr)
        return NB_TCP_NOT_OPEN;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += parts[i].data != nullptr ? parts[i].length : 0;
    if (total == 0)
        return NB_OK;
    if (total > netbase::kMaxFrame)
        return NB_TCP_FRAME_TOO_LONG;
    // The prefix and the pieces go to the socket as they lie; only what it
    // does not take at once is copied into a record for the workers.
    unsigned char prefix[4];
    netbase::WritePrefix(prefix, uint32_t(total));
    iovec onStack[8];
    std::vector<iovec> onHeap;
    iovec* iov = count + 1 <= 8 ? onStack : (onHeap.resize(count + 1), onHeap.data());
    int used = 0;
    if (!owner_->IsRawMode())
        iov[used++] = iovec{prefix, 4};
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].data != nullptr && parts[i].length > 0)
            iov[used++] = iovec{const_cast<void*>(parts[i].data), parts[i].length};
    }
    const uint32_t bytes = uint32_t(total) + (owner_->IsRawMode() ? 0 : 4);
    return owner_->PostSend(this, iov, used, bytes);
}

int CIocpConnection::Send(const void* data, uint32_t length)
{
    if (length == 0)
        return NB_OK;
    CAutoLock guard(&sendLock_);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t sent = 0; sent < length;) {
        const uint32_t n = length - sent < netbase::kMaxFrame ? length - sent : netbase::kMaxFrame;
        if (int rc = SendFrame(bytes + sent, n, nullptr, 0))
            return rc;
        sent += n;
    }
    return NB_OK;
}

int CIocpConnection::SendHeadBody(const void* head, uint32_t headLength, const void* body,
                                  uint32_t bodyLength)
{
    return SendGather({head, body}, {headLength, bodyLength});
}

int CIocpConnection::SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths)
{
    std::vector<netbase::Piece> list;
    const size_t count = pieces.size() < lengths.size() ? pieces.size() : lengths.size();
    for (size_t i = 0; i < count; ++i)
        list.push_back(netbase::Piece{pieces[i], lengths[i]});
    CAutoLock guard(&sendLock_);
    std::unique_ptr<unsigned char[]> frame(new (std::nothrow) unsigned char[netbase::kFrameBufferBytes]);
    if (frame == nullptr)
        return NB_NO_MEMORY;
    return netbase::CutIntoFrames(list.data(), list.size(), frame.get(), [this](unsigned char* f) {
        return SendFrame(f + 4, netbase::ReadPrefix(f), nullptr, 0);
    });
}

// ---- threads

CIocpAcceptThread::~CIocpAcceptThread()
{
    Stop();
}

int CIocpAcceptThread::Run()
{
    sockaddr_in from{};
    bool report = false;
    int systemError = 0;
    int accepted = owner_->Gate().Accept(owner_->GetListenSocket(), WakeFd(), SOCK_CLOEXEC | SOCK_NONBLOCK,
                                         from, report, systemError);
    if (report)
        owner_->OnAcceptError(NB_TCP_ACCEPT_PAUSED, systemError);
    if (accepted < 0)
        return 0;
    if (owner_->OnAccept(accepted, CNetEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port))) != 0)
        netbase::CloseSocket(accepted);
    return 0;
}

void CIocpAcceptThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnAcceptThreadStart(threadId);
}

void CIocpAcceptThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnAcceptThreadEnd(threadId, result);
}

CIocpWorkerThread::~CIocpWorkerThread()
{
    Stop();
}

int CIocpWorkerThread::Run()
{
    return owner_->CompletionPass(index_);
}

void CIocpWorkerThread::OnThreadStart(uint32_t)
{
    owner_->AdoptRecordCache();
}

void CIocpWorkerThread::OnThreadEnd(uint32_t, int)
{
    owner_->ReturnRecordCache();
}

CIocpDispatchThread::~CIocpDispatchThread()
{
    Stop();
}

int CIocpDispatchThread::Run()
{
    return owner_->DispatchPass();
}

void CIocpDispatchThread::OnThreadStart(uint32_t threadId)
{
    owner_->AdoptRecordCache();
    owner_->OnDispatchThreadStart(threadId);
}

void CIocpDispatchThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnDispatchThreadEnd(threadId, result);
    owner_->ReturnRecordCache();
}

// ---- server

CIocpServer::CIocpServer() = default;

CIocpServer::~CIocpServer()
{
    Stop();
    idlePool_.Uninit();
    receivedQueue_.Uninit();
    contextPool_.Uninit();
    tableLock_.Destroy();
    contextLock_.Destroy();
}

bool CIocpServer::RejectDuplicate(const CNetEndpoint&)
{
    return false;
}

CIocpConnection* CIocpServer::CreateConnection()
{
    return new (std::nothrow) CIocpConnection(this);
}

void CIocpServer::OnConnect(CIocpConnection*) {}
void CIocpServer::OnDisconnect(CIocpConnection*, int) {}
void CIocpServer::OnDispatchThreadStart(uint32_t) {}
void CIocpServer::OnDispatchThreadEnd(uint32_t, int) {}
void CIocpServer::OnAcceptThreadStart(uint32_t) {}
void CIocpServer::OnAcceptThreadEnd(uint32_t, int) {}
void CIocpServer::OnAcceptError(int, int) {}

CIocpIoContext* CIocpServer::TakeContext()
{
    if (t_records.owner == this && t_records.count > 0)
        return t_records.records[--t_records.count];
    auto* record = static_cast<CIocpIoContext*>(contextPool_.Pop());
    if (record == nullptr)
        record = new (std::nothrow) CIocpIoContext;
    return record;
}

void CIocpServer::GiveContext(CIocpIoContext* record)
{
    if (record == nullptr)
        return;
    record->connection = nullptr;
    if (t_records.owner == this && t_records.count < kCachedRecords) {
        t_records.records[t_records.count++] = record;
        return;
    }
    if (contextPool_.Push(record) != NB_OK)
        delete record;
}

void CIocpServer::AdoptRecordCache()
{
    t_records.owner = this;
    t_records.count = 0;
}

void CIocpServer::ReturnRecordCache()
{
    if (t_records.owner != this)
        return;
    t_records.owner = nullptr;
    while (t_records.count > 0)
        GiveContext(t_records.records[--t_records.count]);
}

int CIocpServer::Start(const CTcpSocketConfig& options, bool rawMode, int threadsPerProcessor)
{
    if (listening_)
        return NB_TCP_LISTENING;
    for (CPtrQueue* queue : {static_cast<CPtrQueue*>(&idlePool_), static_cast<CPtrQueue*>(&contextPool_),
                             static_cast<CPtrQueue*>(&receivedQueue_)}) {
        int rc = queue->IsInitialised() ? queue->SetLockKind(options.poolLockKind)
                                        : queue->Init(true, options.poolLockKind);
        if (rc != NB_OK)
            return rc;
    }
    if (int rc = EnsureLock(contextLock_, options.connectionLockKind))
        return rc;
    if (int rc = EnsureLock(tableLock_, options.ownerLockKind))
        return rc;
    options_ = options;
    rawMode_ = rawMode;
    address_ = options.address;
    port_ = options.port;
    listenSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0)
        return NB_TCP_SOCKET_FAILED;
    if (options.reuseAddress) {
        int on = 1;
        setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in local{};
    netbase::FillAddress(local, options.address, options.port);
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        netbase::CloseSocket(listenSocket_);
        return NB_TCP_BIND_FAILED;
    }
    if (listen(listenSocket_, SOMAXCONN) != 0) {
        netbase::CloseSocket(listenSocket_);
        return NB_TCP_LISTEN_FAILED;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
        port_ = ntohs(bound.sin_port);

    gate_.Open();
    auto undo = [&](int code) {
        CThreadBase::Dispose(acceptThread_);
        gate_.Close();
        CThreadBase::Dispose(dispatchThread_);
        acceptThread_ = nullptr;
        dispatchThread_ = nullptr;
        netbase::CloseSocket(listenSocket_);
        ClosePorts();
        return code;
    };
    acceptThread_ = new (std::nothrow) CIocpAcceptThread(this);
    if (acceptThread_ == nullptr)
        return undo(NB_NO_MEMORY);
    if (int rc = acceptThread_->Start(true, true))
        return undo(rc);
    dispatchThread_ = new (std::nothrow) CIocpDispatchThread(this);
    if (dispatchThread_ == nullptr)
        return undo(NB_NO_MEMORY);
    if (int rc = dispatchThread_->Start(true, true))
        return undo(rc);
    threadsPerProcessor_ = threadsPerProcessor < 1 ? 1 : threadsPerProcessor;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const int count =
        workerCount_ > 0 ? workerCount_ : threadsPerProcessor_ * int(processors < 1 ? 1 : processors);
    stopFd_ = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd_ < 0)
        return undo(NB_TCP_PORT_FAILED);
    for (int i = 0; i < count; ++i) {
        const int port = epoll_create1(EPOLL_CLOEXEC);
        epoll_event stopEvent{};
        stopEvent.events = EPOLLIN;
        stopEvent.data.ptr = nullptr;
        if (port >= 0)
            ports_.push_back(port);
        if (port < 0 || epoll_ctl(port, EPOLL_CTL_ADD, stopFd_, &stopEvent) != 0)
            return undo(NB_TCP_PORT_FAILED);
    }
    for (int i = 0; i < count; ++i) {
        auto* worker = new (std::nothrow) CIocpWorkerThread(this, i);
        if (worker != nullptr && worker->Start(false, true) != NB_OK) {
            delete worker;
            worker = nullptr;
        }
        if (worker == nullptr)
            break;
        workers_.push_back(worker);
    }
    if (workers_.empty())
        return undo(NB_NO_MEMORY);
    // A set without its worker would hold its connections unserved.
    while (ports_.size() > workers_.size()) {
        netbase::CloseSocket(ports_.back());
        ports_.pop_back();
    }
    acceptThread_->Resume();
    dispatchThread_->Resume();
    listening_ = true;
    return NB_OK;
}

void CIocpServer::ClosePorts()
{
    for (int& port : ports_)
        netbase::CloseSocket(port);
    ports_.clear();
    netbase::CloseSocket(stopFd_);
}

void CIocpServer::StopThreads()
{
    acceptThread_->RequestStop();
    shutdown(listenSocket_, SHUT_RDWR);
    CThreadBase::Dispose(acceptThread_);
    acceptThread_ = nullptr;
    gate_.Close();
    netbase::CloseSocket(listenSocket_);

    // One post per worker: each takes one and ends.
    eventfd_write(stopFd_, eventfd_t(workers_.size()));
    for (CIocpWorkerThread* worker : workers_)
        CThreadBase::Dispose(worker);
    workers_.clear();

    dispatchThread_->RequestStop();
    deliverySemaphore_.Release(1);
    CThreadBase::Dispose(dispatchThread_);
    dispatchThread_ = nullptr;
}

void CIocpServer::Stop()
{
    if (!listening_)
        return;
    StopThreads();
    std::vector<CIocpConnection*> closing;
    {
        CAutoLock guard(&tableLock_);
        for (HashPosition p = connections_.GetCount() != 0 ? kBeforeFirst : 0; p != 0;) {
            std::string key;
            void* value = nullptr;
            connections_.NextEntry(p, key, value);
            if (value != nullptr)
                closing.push_back(static_cast<CIocpConnection*>(value));
        }
        connections_.RemoveAll();
    }
    for (CIocpConnection* connection : closing)
        Recycle(connection, 0);
    idlePool_.ResetCounts();
    while (auto* record = static_cast<CIocpIoContext*>(receivedQueue_.Pop()))
        GiveContext(record);
    queued_.store(0);
    {
        CAutoLock guard(&contextLock_);
        for (CIocpIoContext* record : outstanding_)
            GiveContext(record);
        outstanding_.clear();
    }
    ClosePorts();
    listening_ = false;
}

int CIocpServer::OnAccept(int socket, const CNetEndpoint& peer)
{
    if (!netbase::SetReceiveBuffer(socket, options_.receiveBufferBytes))
        return NB_TCP_RECV_BUFFER_REFUSED;
    if (!netbase::SetSendBuffer(socket, options_.sendBufferBytes))
        return NB_TCP_SEND_BUFFER_REFUSED;
    const std::string key = peer.ToString();
    bool known;
    {
        CAutoLock guard(&tableLock_);
        void* existing = nullptr;
        known = connections_.Lookup(key, existing);
    }
    if (known && RejectDuplicate(peer))
        return NB_ALREADY_PRESENT;
    CIocpConnection* connection = idlePool_.TakeReusable();
    if (connection != nullptr)
        connection->OnReuse();
    else
        connection = CreateConnection();
    if (connection == nullptr)
        return NB_NULL;
    if (int rc = connection->Open(socket, peer)) {
        idlePool_.Push(connection);
        return rc;
    }
    connection->AddRef();
    const uint32_t generation = connection->generation_;
    if (options_.keepAlive)
        netbase::SwitchKeepAlive(socket, options_.keepAliveTimeMs, options_.keepAliveIntervalMs);
    netbase::SetBlocking(socket, false);
    CIocpConnection* replaced = nullptr;
    {
        CAutoLock guard(&tableLock_);
        void*& slot = connections_[key];
        replaced = static_cast<CIocpConnection*>(slot);
        slot = connection;
        OnConnect(connection);
    }
    // Only one connection is live per peer address and port: the one it
    // replaces is stale.
    if (replaced != nullptr && replaced != connection)
        Recycle(replaced, NB_ALREADY_PRESENT);
    // The add reports the socket at once when it is readable or writable,
    // so bytes that arrived or sends that OnConnect queued meanwhile are
    // served like any later readiness.
    bool added;
    {
        std::lock_guard<std::mutex> state(connection->state_);
        epoll_event event{};
        event.events = kSocketEvents;
        event.data.ptr = connection;
        connection->port_ = ports_[nextPort_.fetch_add(1) % ports_.size()];
        added = connection->open_ && epoll_ctl(connection->port_, EPOLL_CTL_ADD, socket, &event) == 0;
    }
    if (!added)
        DisconnectIfCurrent(connection, generation, NB_TCP_CLOSED);
    return NB_OK;  // the socket belongs to the connection now
}

void CIocpServer::KickLocked(CIocpConnection* connection)
{
    const int fd = connection->socket_;
    if (fd < 0 || !connection->open_)
        return;
    // A modify makes the set look at the socket again and report what is
    // ready now, which an edge-triggered socket would not report by itself
    // for bytes that were already waiting. Only the rare paths need it: a
    // read budget spent, paused reads resumed, sends queued behind a full
    // socket. Before OnAccept has added the socket this fails; the add then
    // reports it.
    epoll_event event{};
    event.events = kSocketEvents;
    event.data.ptr = connection;
    if (connection->port_ >= 0)
        epoll_ctl(connection->port_, EPOLL_CTL_MOD, fd, &event);
}

void CIocpServer::Kick(CIocpConnection* connection)
{
    std::lock_guard<std::mutex> state(connection->state_);
    KickLocked(connection);
}

int CIocpServer::PostSend(CIocpConnection* connection, const iovec* iov, int count, uint32_t total)
{
    std::lock_guard<std::mutex> state(connection->state_);
    const int fd = connection->socket_;
    if (!connection->open_ || fd < 0)
        return NB_TCP_NOT_OPEN;
    // Written at once when nothing is queued before it: the common case
    // costs no copy and no worker. (Handing the delivery thread's sends to
    // the workers was measured slower: one more thread wake-up per frame.)
    uint32_t written = 0;
    const bool deferred = t_deferSends && connection->sendQueue_.empty();
    if (connection->sendQueue_.empty() && !deferred) {
        msghdr message{};
        message.msg_iov = const_cast<iovec*>(iov);
        message.msg_iovlen = size_t(count);
        for (;;) {
            ssize_t put = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put >= 0) {
                written = uint32_t(put);
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return NB_TCP_CLOSED;
        }
        if (written == total)
            return NB_OK;
    }
    const uint32_t left = total - written;
    // Part of a frame may be on its way already: a refusal from here on
    // leaves the stream cut, so the connection is told to go.
    if (connection->queuedSendBytes_ + left > kMaxQueuedSendBytes)
        return NB_TCP_CLOSED;
    // Behind the last queued record when it has room: small sends to a slow
    // peer then take records by the byte, not one 64 KiB record each.
    CIocpIoContext* record = nullptr;
    if (!connection->sendQueue_.empty() &&
        connection->sendQueue_.back()->total + left <= sizeof connection->sendQueue_.back()->data)
        record = connection->sendQueue_.back();
    const bool appending = record != nullptr;
    if (!appending)
        record = TakeContext();
    if (record == nullptr)
        return NB_NO_MEMORY;
    uint32_t skip = written, at = appending ? record->total : 0;
    for (int i = 0; i < count; ++i) {
        const auto* from = static_cast<const unsigned char*>(iov[i].iov_base);
        uint32_t length = uint32_t(iov[i].iov_len);
        if (skip >= length) {
            skip -= length;
            continue;
        }
        std::memcpy(record->data + at, from + skip, length - skip);
        at += length - skip;
        skip = 0;
    }
    record->total = at;
    connection->queuedSendBytes_ += left;
    if (appending)
        return NB_OK;  // already queued and armed
    record->operation = CIocpIoContext::kSend;
    record->done = 0;
    record->connection = nullptr;
    connection->AddRef();
    // The connection's queue holds the record until it is written or the
    // connection closes (Close gives it back), so it is not registered in
    // the server-wide set as well: that was one more lock, taken by every
    // worker, for every queued send.
    connection->sendQueue_.push_back(record);
    if (deferred) {
        connection->AddRef();
        t_toFlush.push_back(connection);
        return NB_OK;
    }
    KickLocked(connection);
    return NB_OK;
}

void CIocpServer::FlushDeferred()
{
    for (CIocpConnection* connection : t_toFlush) {
        {
            std::lock_guard<std::mutex> state(connection->state_);
            // Not written to the end (or failed): the socket's writability,
            // or its error, brings a worker that finishes the job.
            if (connection->open_ && connection->socket_ >= 0 &&
                (FlushSendsLocked(connection) != NB_OK || !connection->sendQueue_.empty()))
                KickLocked(connection);
        }
        connection->Release();
    }
    t_toFlush.clear();
}

int CIocpServer::FlushSendsLocked(CIocpConnection* connection)
{
    const int fd = connection->socket_;
    while (!connection->sendQueue_.empty()) {
        CIocpIoContext* record = connection->sendQueue_.front();
        while (record->done < record->total) {
            ssize_t put = send(fd, record->data + record->done, record->total - record->done,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put > 0) {
                record->done += uint32_t(put);
                connection->queuedSendBytes_ -= uint32_t(put);
                continue;
            }
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return NB_OK;
            return NB_TCP_CLOSED;
        }
        connection->sendQueue_.pop_front();
        connection->Release();
        GiveContext(record);
    }
    return NB_OK;
}

void CIocpServer::DropQueued(CIocpConnection* connection)
{
    std::lock_guard<std::mutex> state(connection->state_);
    for (CIocpIoContext* record : connection->sendQueue_) {
        connection->Release();
        GiveContext(record);
    }
    connection->sendQueue_.clear();
    connection->queuedSendBytes_ = 0;
}

int CIocpServer::Deliver(CIocpConnection* connection, CIocpIoContext* record)
{
    record->connection = connection;
    connection->AddRef();
    {
        std::lock_guard<std::mutex> state(connection->state_);
        ++connection->waitingDeliveries_;
    }
    t_ownBatch.push_back(record);  // room for a pause's worth is kept
    return NB_OK;
}

void CIocpServer::DeliverOrQueueOwn()
{
    // While this worker serves the connection, nobody else reads it, so its
    // records that came before these are either still queued or already
    // delivered; and while no thread holds the handler role none is being
    // delivered. With the queue empty and the role free, these go to their
    // handlers at once, sparing two trips through the queue's lock; records
    // other workers queue meanwhile are of other connections, and are taken
    // after the role is let go (HandleEvent looks at the count).
    if (queued_.load() == 0 && !delivering_.exchange(true)) {
        t_deferSends = true;
        for (CIocpIoContext* record : t_ownBatch)
            DeliverOne(record, true);
        t_deferSends = false;
        delivering_.store(false);
        t_ownBatch.clear();
        FlushDeferred();
        return;
    }
    for (CIocpIoContext* record : t_ownBatch) {
        if (receivedQueue_.Push(record) == NB_OK) {
            queued_.fetch_add(1);
            continue;
        }
        // No room in the queue (no memory): the frame is lost, but the
        // connection's count must not keep its reads paused.
        CIocpConnection* connection = record->connection;
        {
            std::lock_guard<std::mutex> state(connection->state_);
            --connection->waitingDeliveries_;
        }
        connection->Release();
        GiveContext(record);
    }
    t_ownBatch.clear();
}

int CIocpServer::ReadAvailable(CIocpConnection* connection, bool& more)
{
    more = false;
    const int fd = connection->socket_;
    unsigned char* scratch = rawMode_ ? nullptr : ScratchBuffer();
    if (!rawMode_ && scratch == nullptr)
        return NB_NO_MEMORY;
    // The frames of one read are packed into as few records as they fit
    // (each behind its prefix): a read full of tiny frames takes about two
    // records, not one 64 KiB record per frame.
    CIocpIoContext* packing = nullptr;
    auto pack = [&](const unsigned char* data, uint32_t length) {
        if (packing != nullptr && packing->total + 4 + length > sizeof packing->data) {
            CIocpIoContext* full = packing;
            packing = nullptr;
            if (int rc = Deliver(connection, full))
                return rc;
        }
        if (packing == nullptr) {
            packing = TakeContext();
            if (packing == nullptr)
                return int(NB_NO_MEMORY);
            packing->operation = CIocpIoContext::kReceive;
            packing->headerPhase = false;
            packing->total = packing->done = 0;
        }
        netbase::WritePrefix(packing->data + packing->total, length);
        std::memcpy(packing->data + packing->total + 4, data, length);
        packing->total += 4 + length;
        packing->done = packing->total;
        return int(NB_OK);
    };
    auto flush = [&](int rc) {
        // What was framed before a failure still goes out, in order.
        if (packing != nullptr) {
            CIocpIoContext* last = packing;
            packing = nullptr;
            const int delivered = Deliver(connection, last);
            return rc != NB_OK ? rc : delivered;
        }
        return rc;
    };
    netbase::ReceiveSink sink{pack, nullptr};
    for (int i = 0; i < kReadsPerEvent; ++i) {
        {
            // A connection whose deliveries pile up is read no further until
            // they are delivered: the delivery thread has the set report it
            // again once it has caught up; a worker delivering its own
            // reads on after them.
            std::lock_guard<std::mutex> state(connection->state_);
            if (connection->waitingDeliveries_ >= kMaxWaitingDeliveries) {
                connection->readPaused_ = true;
                more = parallelDelivery_;
                return NB_OK;
            }
        }
        CIocpIoContext* record = rawMode_ ? TakeContext() : nullptr;
        if (rawMode_ && record == nullptr)
            return NB_NO_MEMORY;
        unsigned char* into = rawMode_ ? record->data : scratch;
        ssize_t got = recv(fd, into, netbase::kMaxFrame, MSG_DONTWAIT);
        if (got <= 0) {
            GiveContext(record);
            if (got == 0)
                return NB_TCP_PEER_CLOSED;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return NB_OK;
            return NB_TCP_CLOSED;
        }
        if (rawMode_) {
            record->operation = CIocpIoContext::kReceive;
            record->total = record->done = uint32_t(got);
            if (int rc = Deliver(connection, record))
                return rc;
        } else if (int rc = flush(connection->framer_.Feed(scratch, size_t(got), sink))) {
            return rc;
        }
        // A short read took everything there was, and bytes that arrive
        // after it raise a new edge: the socket is not asked again.
        if (got < ssize_t(netbase::kMaxFrame))
            return NB_OK;
    }
    more = true;
    return NB_OK;
}

int CIocpServer::CompletionPass(int worker)
{
    epoll_event events[kEventsPerWait];
    if (t_ownBatch.capacity() < kMaxWaitingDeliveries)
        t_ownBatch.reserve(kMaxWaitingDeliveries);
    int ready = epoll_wait(ports_[size_t(worker)], events, kEventsPerWait, -1);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    bool stop = false;
    for (int i = 0; i < ready; ++i) {
        auto* connection = static_cast<CIocpConnection*>(events[i].data.ptr);
        if (connection == nullptr) {
            // The stop: one post per worker; a worker that finds none left
            // (another took it) goes on.
            eventfd_t post = 0;
            stop = stop || eventfd_read(stopFd_, &post) == 0;
            continue;
        }
        HandleEvent(connection, events[i].events);
    }
    return stop ? -1 : 0;
}

void CIocpServer::HandleEvent(CIocpConnection* connection, uint32_t events)
{
    // One worker at a time serves a connection. Its readiness goes to the
    // worker of its set alone, but a batch taken from one set can still
    // hold an event for an object that was closed meanwhile and opened
    // again in another worker's set. A worker that gets an event while
    // another serves it only leaves its mark (the events and one more claim)
    // and goes on; the serving worker looks at the claims before it lets go
    // and serves again when they have grown. So no edge is lost, nobody
    // reads the socket behind the server's back, and with parallel delivery
    // no other worker can overtake these frames or call the connection's
    // handlers at the same time.
    connection->events_.fetch_or(events);
    if (connection->claims_.fetch_add(1) != 0)
        return;
    for (;;) {
        uint32_t seen = connection->claims_.load();
        if (ServeOnce(connection, connection->events_.exchange(0))) {
            // Bytes are left and this worker has had its share: the set
            // reports the socket again after the others waiting. Marks left
            // meanwhile are covered, as the set reports all that is ready.
            connection->claims_.store(0);
            Kick(connection);
            break;
        }
        if (connection->claims_.compare_exchange_strong(seen, 0))
            break;
    }
    if (queued_.load() > 0)
        DeliverQueued(kWorkerDeliveryBudget);
}

bool CIocpServer::ServeOnce(CIocpConnection* connection, uint32_t events)
{
    int reason = NB_OK;
    bool more = false;
    uint32_t generation;
    {
        std::lock_guard<std::recursive_mutex> io(connection->io_);
        if (!connection->open_)
            return false;
        generation = connection->generation_;
        {
            std::lock_guard<std::mutex> state(connection->state_);
            if (!connection->sendQueue_.empty())
                reason = FlushSendsLocked(connection);
        }
        if (reason == NB_OK && (events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)))
            reason = ReadAvailable(connection, more);
    }
    if (!t_ownBatch.empty() && parallelDelivery_) {
        DeliverOwn();
        std::lock_guard<std::mutex> state(connection->state_);
        connection->readPaused_ = false;
    } else if (!t_ownBatch.empty()) {
        DeliverOrQueueOwn();
    }
    if (reason != NB_OK) {
        // Outside the connection's io lock: a handler may close or
        // disconnect any connection, this one included. What was read
        // before the failure is delivered first where this thread can.
        if (queued_.load() > 0)
            DeliverQueued(kWorkerDeliveryBudget);
        DisconnectIfCurrent(connection, generation, reason);
        return false;
    }
    return more;
}

int CIocpServer::DispatchPass()
{
    deliverySemaphore_.AcquireAll();
    DeliverQueued(-1);
    return 0;
}

void CIocpServer::DeliverQueued(int budget)
{
    // One deliverer at a time keeps every handler call in arrival order and
    // never two at once. The worker that queued a frame usually delivers it
    // itself, which spares a second thread wake-up per frame; a worker that
    // finds the role taken leaves its records to the thread that holds it,
    // which looks at the count again after letting go.
    int delivered = 0;
    for (;;) {
        if (delivering_.exchange(true))
            return;
        t_deferSends = true;
        for (int held = 0; held < kDeliveriesPerHold && (budget < 0 || delivered < budget); ++held) {
            auto* record = static_cast<CIocpIoContext*>(receivedQueue_.Pop());
            if (record == nullptr)
                break;
            queued_.fetch_sub(1);
            DeliverOne(record, true);
            ++delivered;
        }
        t_deferSends = false;
        delivering_.store(false);
        FlushDeferred();
        if (queued_.load() <= 0)
            return;
        if (budget >= 0 && delivered >= budget) {
            deliverySemaphore_.Release(1);
            return;
        }
    }
}

void CIocpServer::DeliverOwn()
{
    for (CIocpIoContext* record : t_ownBatch)
        DeliverOne(record, false);
    t_ownBatch.clear();
}

void CIocpServer::DeliverOne(CIocpIoContext* record, bool resumeReads)
{
    CIocpConnection* connection = record->connection;
    if (connection == nullptr) {
        GiveContext(record);
        return;
    }
    const uint32_t generation = connection->generation_;
    if (rawMode_ && connection->IsOpen()) {
        if (const int result = connection->OnRawData(record->data, record->done))
            DisconnectIfCurrent(connection, generation, result);
    }
    // Framed: the record holds one or more frames, each behind its prefix;
    // a handler that ends the connection ends the delivery of the rest.
    for (uint32_t at = 0; !rawMode_ && at + 4 <= record->total && connection->IsOpen();) {
        const uint32_t length = netbase::ReadPrefix(record->data + at);
        if (length > record->total - at - 4)
            break;
        if (const int result = connection->OnPacket(record->data + at + 4, length)) {
            DisconnectIfCurrent(connection, generation, result);
            break;
        }
        at += 4 + length;
    }
    {
        std::lock_guard<std::mutex> state(connection->state_);
        --connection->waitingDeliveries_;
        if (resumeReads && connection->readPaused_ &&
            connection->waitingDeliveries_ <= kMaxWaitingDeliveries / 2) {
            connection->readPaused_ = false;
            KickLocked(connection);
        }
    }
    connection->Release();
    GiveContext(record);
}

void CIocpServer::Recycle(CIocpConnection* connection, int reason)
{
    {
        // What a handler sent just before it ended the connection is still
        // queued when its sends were held back: it gets one write before
        // the close drops what the socket does not take.
        std::lock_guard<std::mutex> state(connection->state_);
        if (connection->open_ && connection->socket_ >= 0)
            FlushSendsLocked(connection);
    }
    connection->Close();
    gate_.ConnectionClosed();
    OnDisconnect(connection, reason);
    connection->Release();
    idlePool_.Push(connection);
}

int CIocpServer::DisconnectIfCurrent(CIocpConnection* connection, uint32_t generation, int reason)
{
    {
        CAutoLock guard(&tableLock_);
        if (connection->generation_ != generation || !connection->IsOpen())
            return NB_NOT_PRESENT;
        const std::string key = connection->GetPeer().ToString();
        void* value = nullptr;
        if (!connections_.Lookup(key, value) || value != connection)
            return NB_NOT_PRESENT;
        connections_.Remove(key);
    }
    Recycle(connection, reason);
    return NB_OK;
}

int CIocpServer::Disconnect(const CNetEndpoint& peer, int reason)
{
    return Disconnect(peer.ToString(), reason);
}

int CIocpServer::Disconnect(const std::string& peerText, int reason)
{
    void* value = nullptr;
    {
        CAutoLock guard(&tableLock_);
        if (!connections_.Lookup(peerText, value))
            return NB_NOT_PRESENT;
        connections_.Remove(peerText);
    }
    if (value == nullptr)
        return NB_NULL;
    Recycle(static_cast<CIocpConnection*>(value), reason);
    return NB_OK;
}

template <typename Fn>
int CIocpServer::WithConnection(const CNetEndpoint& peer, Fn fn)
{
    CAutoLock guard(&tableLock_);
    void* value = nullptr;
    if (!connections_.Lookup(peer.ToString(), value) || value == nullptr)
        return NB_NOT_PRESENT;
    return fn(static_cast<CIocpConnection*>(value));
}

int CIocpServer::SendTo(const char* address, uint16_t port, const void* data, uint32_t length)
{
    return SendTo(CNetEndpoint(address, port), data, length);
}

int CIocpServer::SendTo(const CNetEndpoint& peer, const void* data, uint32_t length)
{
    return WithConnection(peer, [&](CIocpConnection* c) { return c->Send(data, length); });
}

int CIocpServer::SendHeadBodyTo(const CNetEndpoint& peer, const void* head, uint32_t headLength,
                                const void* body, uint32_t bodyLength)
{
    return WithConnection(
        peer, [&](CIocpConnection* c) { return c->SendHeadBody(head, headLength, body, bodyLength); });
}

int CIocpServer::SendGatherTo(const CNetEndpoint& peer, const std::vector<const void*>& pieces,
                              const std::vector<uint32_t>& lengths)
{
    return WithConnection(peer, [&](CIocpConnection* c) { return c->SendGather(pieces, lengths); });
}

bool CIocpServer::HasConnection(const CNetEndpoint& peer)
{
    return FindConnection(peer) != nullptr;
}

CIocpConnection* CIocpServer::FindConnection(const CNetEndpoint& peer)
{
    CAutoLock guard(&tableLock_);
    void* value = nullptr;
    connections_.Lookup(peer.ToString(), value);
    return static_cast<CIocpConnection*>(value);
}

int CIocpServer::GetConnectionCount()
{
    CAutoLock guard(&tableLock_);
    return int(connections_.GetCount());
}

int CIocpServer::LockTable()
{
    tableLock_.Lock();
    return NB_OK;
}

int CIocpServer::UnlockTable()
{
    tableLock_.Unlock();
    return NB_OK;
}

bool CIocpServer::MoveFirst()
{
    connections_.MoveFirst();
    return connections_.Current() != nullptr;
}

bool CIocpServer::MoveNext()
{
    connections_.MoveNext();
    return connections_.Current() != nullptr;
}

CIocpConnection* CIocpServer::CurrentConnection()
{
    auto* node = connections_.Current();
    return node != nullptr ? static_cast<CIocpConnection*>(node->value) : nullptr;
}

int CIocpServer::RegisterContext(CIocpIoContext* record)
{
    if (record == nullptr)
        return NB_NULL;
    CAutoLock guard(&contextLock_);
    outstanding_.insert(record);
    return NB_OK;
}

int CIocpServer::UnregisterContext(CIocpIoContext* record, bool toPool)
{
    {
        CAutoLock guard(&contextLock_);
        if (outstanding_.erase(record) == 0)
            return NB_NOT_PRESENT;
    }
    if (toPool)
        GiveContext(record);
    return NB_OK;
}
