#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "netclient/base/AcceptGate.h"
#include "netclient/base/HashMaps.h"
#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/TcpStream.h"
#include "netclient/base/ThreadBase.h"

class CIocpServer;
class CIocpConnection;

// One receive or send of the server: a raw chunk, or the frames of one read
// packed behind their prefixes, waiting for delivery; or bytes still to move
// on a non-blocking socket. Records are recycled through the server's pool
// and never shrink.
struct CIocpIoContext {
    enum Operation : uint32_t { kReceive = 0, kSend = 1 };
    unsigned char data[netbase::kFrameBufferBytes];
    uint32_t operation = kReceive;
    bool headerPhase = true;
    uint32_t total = 0;  // bytes the operation has to move (a send) or holds (a delivery)
    uint32_t done = 0;
    CIocpConnection* connection = nullptr;  // set while the record waits for delivery
};

// The free records of a server, and the records waiting for delivery.
using CIocpContextPool = CTypedPtrQueue<CIocpIoContext>;

// The idle connection objects of a server (it owns them).
class CIocpConnectionPool : public CPtrQueue {
public:
    CIocpConnectionPool();
    void Clear() override;
    // The first queued connection whose count is below 1, taken out with its
    // count set to 0; null when none.
    CIocpConnection* TakeReusable();
    void ResetCounts();
};

// One connection of a CIocpServer. Its handlers are called one at a time
// across the whole server, in the order the bytes arrived (by the worker
// that read them, or by the delivery thread when that worker had delivered
// its share or another thread was delivering); a non-zero answer
// disconnects it with that reason. Sends return once the bytes are written
// or queued; the server's workers write what the socket did not take.
class CIocpConnection {
public:
    explicit CIocpConnection(CIocpServer* owner);
    virtual ~CIocpConnection();
    CIocpConnection(const CIocpConnection&) = delete;
    CIocpConnection& operator=(const CIocpConnection&) = delete;

    virtual int AddRef();
    virtual int Release();
    virtual void OnReuse();
    virtual int OnPacket(const unsigned char* data, uint32_t length);
    virtual int OnRawData(const unsigned char* data, uint32_t length);

    // 0; -515 when open; the lock's code.
    int Open(int socket, const CNetEndpoint& peer);
    // Takes the socket out of the server's readiness set and closes it;
    // queued sends are dropped. Waits for a worker busy with it.
    void Close();

    // Frames of at most 65535 bytes (Send: min(remaining, 65535) each;
    // SendHeadBody and SendGather pack the pieces as the TCP connection
    // does). 0 or the first error: -514 closed, -501, -2, -505.
    int Send(const void* data, uint32_t length);
    int SendHeadBody(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength);
    int SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths);
    // One frame of part1 and part2: -514; 0 for nothing; -501 above 65535;
    // -2; -505 (the socket failed, or the peer leaves too much unread).
    int SendFrame(const void* part1, uint32_t length1, const void* part2, uint32_t length2);
    int SendPieces(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths);

    bool IsOpen() const { return open_.load(); }
    CNetEndpoint GetPeer();
    int GetSocket() const { return socket_.load(); }
    CIocpServer* GetOwner() const { return owner_; }
    int GetRefCount() const { return refCount_.load(); }
    void SetRefCount(int count) { refCount_.store(count); }
    // Bytes of sends still queued (not yet taken by the socket).
    uint32_t QueuedSendBytes();
    // Received records waiting for (or in) its handlers; reads pause at
    // CIocpServer::kMaxWaitingDeliveries.
    uint32_t WaitingDeliveries();

private:
    friend class CIocpServer;
    int SendParts(const netbase::Piece* parts, size_t count);

    std::atomic<bool> open_{false};
    std::atomic<int> socket_{-1};
    CNetEndpoint peer_;
    CIocpServer* owner_;
    CSyncLock sendLock_;  // keeps the frames of one send call together
    std::atomic<int> refCount_{0};
    // Counts the openings, so that a late disconnect meant for an earlier
    // socket leaves the object alone once it serves another.
    std::atomic<uint32_t> generation_{0};

    // Held by the worker that reads or writes the socket, and by Close.
    std::recursive_mutex io_;
    netbase::ReceiveState framer_;
    // Guards what follows; taken inside io_ when both are held.
    std::mutex state_;
    std::deque<CIocpIoContext*> sendQueue_;
    uint32_t queuedSendBytes_ = 0;
    uint32_t waitingDeliveries_ = 0;
    bool readPaused_ = false;
    // Readiness the workers saw and the claims on serving it: the worker
    // that raised the claims from 0 serves the connection until they stay
    // unchanged over a pass (see CIocpServer::HandleEvent).
    std::atomic<uint32_t> events_{0};
    std::atomic<uint32_t> claims_{0};
    // The readiness set of the worker that serves it (guarded by state_).
    int port_ = -1;
};

// Accepts connections for a CIocpServer and hands each to OnAccept; a socket
// it refuses is closed here. Blocks until a connection or the server's stop;
// out of descriptors or memory, until a close or a short pause (CAcceptGate).
class CIocpAcceptThread : public CThreadBase {
public:
    explicit CIocpAcceptThread(CIocpServer* owner) : owner_(owner) {}
    ~CIocpAcceptThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CIocpServer* owner_;
};

// One of the server's workers: waits for a ready socket of its own set and
// moves its bytes.
class CIocpWorkerThread : public CThreadBase {
public:
    CIocpWorkerThread(CIocpServer* owner, int index) : owner_(owner), index_(index) {}
    ~CIocpWorkerThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CIocpServer* owner_;
    int index_;
};

// The server's delivery thread: hands to their connections the frames and
// chunks the workers left queued.
class CIocpDispatchThread : public CThreadBase {
public:
    explicit CIocpDispatchThread(CIocpServer* owner) : owner_(owner) {}
    ~CIocpDispatchThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CIocpServer* owner_;
};

// The TCP server for many connections, on Linux readiness (epoll) in place of
// completion ports, with the same thread roles: one accept thread, 2 x the
// processor count workers that move bytes (each serves the connections it is
// given at accept, in turn), one delivery thread that calls the handlers the
// workers did not call themselves (handler calls stay serialised across the
// server). Its shape mirrors CTcpListener: the same options, framing, hook
// order, connection map (17 buckets by peer text) and recycling.
class CIocpServer {
public:
    CIocpServer();
    virtual ~CIocpServer();
    CIocpServer(const CIocpServer&) = delete;
    CIocpServer& operator=(const CIocpServer&) = delete;

    virtual bool RejectDuplicate(const CNetEndpoint& peer);
    virtual CIocpConnection* CreateConnection();
    // After registration, before the first byte is read.
    virtual void OnConnect(CIocpConnection* connection);
    // After the connection was removed and closed; 0 on Stop.
    virtual void OnDisconnect(CIocpConnection* connection, int reason);
    virtual void OnDispatchThreadStart(uint32_t threadId);
    virtual void OnDispatchThreadEnd(uint32_t threadId, int result);
    virtual void OnAcceptThreadStart(uint32_t threadId);
    virtual void OnAcceptThreadEnd(uint32_t threadId, int result);
    // On the accept thread: accepting failed for want of descriptors or
    // memory (code -525, systemError the errno). The thread stops watching
    // the socket until a connection closes or 100 ms pass. At the descriptor
    // limit it sheds the oldest queued peer with its spare descriptor (takes
    // and closes it), so a peer that connects during such a shortage is
    // refused, not served late; short of memory, peers wait in the queue.
    // Called once until an accept succeeds again. Base: nothing.
    virtual void OnAcceptError(int code, int systemError);

    // 0; -510 listening; -500, -511, -512, -513, -2, queue, lock or thread codes.
    int Start(const CTcpSocketConfig& options, bool rawMode, int threadsPerProcessor = 2);
    // Ends every thread (none is killed) and closes every connection, each
    // with OnDisconnect (connection, 0).
    void Stop();
    // Called by the accept thread; non-zero: the thread closes the socket.
    int OnAccept(int socket, const CNetEndpoint& peer);

    int Disconnect(const CNetEndpoint& peer, int reason);
    int Disconnect(const std::string& peerText, int reason);
    int SendTo(const char* address, uint16_t port, const void* data, uint32_t length);
    int SendTo(const CNetEndpoint& peer, const void* data, uint32_t length);
    int SendHeadBodyTo(const CNetEndpoint& peer, const void* head, uint32_t headLength, const void* body,
                       uint32_t bodyLength);
    int SendGatherTo(const CNetEndpoint& peer, const std::vector<const void*>& pieces,
                     const std::vector<uint32_t>& lengths);
    bool HasConnection(const CNetEndpoint& peer);
    CIocpConnection* FindConnection(const CNetEndpoint& peer);
    int GetConnectionCount();
    int LockTable();
    int UnlockTable();
    bool MoveFirst();
    bool MoveNext();
    CIocpConnection* CurrentConnection();
    // Records in the free pool: every record the server made and holds idle
    // (while it runs, a few more wait with each of its threads).
    size_t PooledContextCount() { return contextPool_.Count(); }
    // Records handed to the server to hold until Stop gives them back to the
    // pool. (Its own sends are held by their connection's queue instead.)
    int RegisterContext(CIocpIoContext* record);                 // -3 null
    int UnregisterContext(CIocpIoContext* record, bool toPool);  // -11 absent

    bool IsListening() const { return listening_; }
    bool IsRawMode() const { return rawMode_; }
    // Before Start. Off (the default), handler calls are serialised across
    // the server. On, the worker that read a connection's bytes calls its
    // handlers itself before reading it again: handlers of different
    // connections then run at the same time, each connection's still one at
    // a time and in arrival order.
    void SetParallelDelivery(bool on)
    {
        if (!listening_)
            parallelDelivery_ = on;
    }
    bool IsParallelDelivery() const { return parallelDelivery_; }
    // Before Start: the number of workers; 0 (the default) is
    // threadsPerProcessor x the processor count. Fewer workers each serve
    // more connections: a busy one takes its next ready sockets without
    // sleeping, where an idle one is woken for each.
    void SetWorkerCount(int count)
    {
        if (!listening_)
            workerCount_ = count < 0 ? 0 : count;
    }
    const CTcpSocketConfig& Options() const { return options_; }
    uint16_t GetPort() const { return port_; }
    int GetListenSocket() const { return listenSocket_; }
    CAcceptGate& Gate() { return gate_; }
    int WorkerCount() const { return int(workers_.size()); }
    // Bounds of one connection: deliveries waiting before its reads pause,
    // and send bytes queued before a send is refused.
    static constexpr uint32_t kMaxWaitingDeliveries = 64;
    static constexpr uint32_t kMaxQueuedSendBytes = 8u << 20;

    // Thread bodies; `worker` is the worker's index.
    int CompletionPass(int worker);
    int DispatchPass();
    // On the server's own threads, at their start and end: a few free
    // records are kept by the thread, and given back to the pool at its end.
    void AdoptRecordCache();
    void ReturnRecordCache();

private:
    friend class CIocpConnection;
    CIocpIoContext* TakeContext();
    void GiveContext(CIocpIoContext* record);
    int PostSend(CIocpConnection* connection, const struct iovec* iov, int count, uint32_t total);
    int FlushSendsLocked(CIocpConnection* connection);
    // `more`: bytes may be left that no new readiness will report.
    int ReadAvailable(CIocpConnection* connection, bool& more);
    int Deliver(CIocpConnection* connection, CIocpIoContext* record);
    void HandleEvent(CIocpConnection* connection, uint32_t events);
    // One pass over a connection; true when it should be reported again.
    bool ServeOnce(CIocpConnection* connection, uint32_t events);
    void DeliverOne(CIocpIoContext* record, bool resumeReads);
    void DeliverOwn();
    // Serialised delivery: the records this worker just read, delivered now
    // when nothing is queued and no thread calls handlers, else queued.
    void DeliverOrQueueOwn();
    void FlushDeferred();
    // Delivers queued records in order while no other thread does; at most
    // `budget` (all when negative), the rest then goes to the delivery thread.
    void DeliverQueued(int budget);
    void Kick(CIocpConnection* connection);
    void DropQueued(CIocpConnection* connection);
    void Recycle(CIocpConnection* connection, int reason);
    int DisconnectIfCurrent(CIocpConnection* connection, uint32_t generation, int reason);
    void KickLocked(CIocpConnection* connection);
    template <typename Fn>
    int WithConnection(const CNetEndpoint& peer, Fn fn);
    void StopThreads();
    void ClosePorts();

    // The readiness sets, one per worker (the completion port's place):
    // each connection is served by the worker of the set it was added to.
    std::vector<int> ports_;
    std::atomic<uint32_t> nextPort_{0};
    int stopFd_ = -1;  // in every set; one post per worker ends it
    bool listening_ = false;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    CStrHashMap connections_{17};
    CSyncLock tableLock_;
    CIocpContextPool contextPool_;
    CIocpContextPool receivedQueue_;
    CTcpSocketConfig options_;
    int threadsPerProcessor_ = 2;
    int workerCount_ = 0;
    bool rawMode_ = true;
    bool parallelDelivery_ = false;
    std::vector<CIocpWorkerThread*> workers_;
    CIocpAcceptThread* acceptThread_ = nullptr;
    CAcceptGate gate_;
    CIocpDispatchThread* dispatchThread_ = nullptr;
    int listenSocket_ = -1;
    CIocpConnectionPool idlePool_;
    CSyncLock contextLock_;
    std::set<CIocpIoContext*> outstanding_;
    // Posted when a worker leaves queued records to the delivery thread.
    CCountingSemaphore deliverySemaphore_{0, 2147483647};
    std::atomic<int32_t> queued_{0};       // records in receivedQueue_
    std::atomic<bool> delivering_{false};  // a thread is calling handlers
};
