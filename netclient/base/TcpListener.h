#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netclient/base/AcceptGate.h"
#include "netclient/base/HashMaps.h"
#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/TcpConnection.h"

class CTcpListener;

// Accepts connections on a listener's socket and hands each to OnAccept.
// It blocks in the wait for a connection until the listener's Stop wakes it;
// out of descriptors or memory it waits for a close or a short pause instead
// (CAcceptGate).
class CTcpAcceptThread : public CThreadBase {
public:
    explicit CTcpAcceptThread(CTcpListener* owner) : owner_(owner) {}
    ~CTcpAcceptThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CTcpListener* owner_;
};

// The idle connection objects of a listener (it owns them).
class CTcpConnectionPool : public CPtrQueue {
public:
    CTcpConnectionPool();
    void Clear() override;
    // The first queued connection whose count is 0 or less, taken out with
    // its count set to 0; null when none (or not initialised).
    CTcpConnection* TakeReusable();
    void ResetCounts();
};

// The TCP server of the library: binds and listens on one port, accepts on
// its accept thread, gives each socket a CTcpConnection with its own receive
// thread, keeps live connections in a 17-bucket map keyed by the peer's text
// and recycles closed connections and send buffers. Subclasses customise it
// through the virtual hooks, which run on the worker threads.
class CTcpListener : public ITcpConnectionOwner {
public:
    CTcpListener();
    virtual ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // True refuses a new socket from a peer that already has a connection.
    virtual bool RejectDuplicate(const CNetEndpoint& peer);
    // A new connection object owned by this listener; null: no memory.
    virtual CTcpConnection* CreateConnection();
    virtual void OnConnect(CTcpConnection* connection);
    // reason: 0 for a listener stop, else the connection thread's result.
    virtual void OnDisconnect(CTcpConnection* connection, int reason);
    virtual void OnConnectionThreadStart(const CNetEndpoint& peer, uint32_t threadId);
    virtual void OnConnectionThreadEnd(const CNetEndpoint& peer, uint32_t threadId, int result);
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

    // 0; -510 listening; -500, -511, -512, -2, queue, lock or thread codes.
    int Start(const CTcpSocketConfig& options, bool rawMode);
    // Ends accepting, closes every connection (OnDisconnect with 0) and
    // waits until no connection thread runs any more.
    void Stop();
    // In a forked child, of a listener whose threads stayed in the parent:
    // closes this process's copies of the listening socket and of the
    // accept gate's descriptors, and does nothing else. No shutdown, which
    // would end the parent's listening; no lock, which a thread of the
    // parent's may have held at the fork; no wait. The listener is not used
    // again.
    void LeaveToParent();
    // Called by the accept thread for each accepted socket (which it takes).
    int OnAccept(int socket, const CNetEndpoint& peer);

    // -11 no such connection; -3 entry without object; else 0.
    int Disconnect(const CNetEndpoint& peer, int reason);
    int Disconnect(const std::string& peerText, int reason);
    int AddConnection(CTcpConnection* connection);

    int SendTo(const CNetEndpoint& peer, const void* data, uint32_t length);
    int SendTo(const char* address, uint16_t port, const void* data, uint32_t length);
    int SendHeadBodyTo(const CNetEndpoint& peer, const void* head, uint32_t headLength, const void* body,
                       uint32_t bodyLength);
    int SendGatherTo(const CNetEndpoint& peer, const std::vector<const void*>& pieces,
                     const std::vector<uint32_t>& lengths);
    int SendAllTo(const CNetEndpoint& peer, const void* data, uint32_t length);

    bool HasConnection(const CNetEndpoint& peer);
    CTcpConnection* Find(const CNetEndpoint& peer);
    int LockTable();
    int UnlockTable();
    // Iteration over the map, under LockTable.
    bool First();
    bool Next();
    int Count();
    CTcpConnection* Current();

    bool IsListening() const { return listening_; }
    bool IsRawMode() const override { return rawMode_; }
    const CTcpSocketConfig& Options() const override { return options_; }
    // The bound port (the one the system chose when options.port was 0).
    uint16_t GetPort() const { return port_; }
    int GetSocket() const { return socket_; }
    CTcpConnectionPool& IdlePool() { return idlePool_; }
    CAcceptGate& Gate() { return gate_; }
    CBufferPool& BufferPool() override { return bufferPool_; }
    std::shared_ptr<CLiveThreads> LiveThreads() override { return liveThreads_; }

private:
    void ConnectionThreadStarted(const CNetEndpoint& peer, uint32_t threadId) override;
    void ConnectionThreadEnded(CTcpConnection* connection, const CThreadBase* thread,
                               const CNetEndpoint& peer, uint32_t threadId, int result) override;
    // The end hook's disconnect: only while the map still holds this very
    // connection (a newer one from the same peer may have replaced it).
    int DisconnectIfCurrent(CTcpConnection* connection, const CThreadBase* thread, const std::string& key,
                            int reason);
    template <typename Fn>
    int WithConnection(const CNetEndpoint& peer, Fn fn);
    void Recycle(CTcpConnection* connection, int reason);

    bool threadSafe_ = true;
    bool listening_ = false;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    CStrHashMap connections_{17};
    CSyncLock tableLock_;
    CTcpSocketConfig options_;
    bool rawMode_ = true;
    CTcpAcceptThread* acceptThread_ = nullptr;
    CAcceptGate gate_;
    int socket_ = -1;
    CTcpConnectionPool idlePool_;
    CBufferPool bufferPool_;
    HashPosition position_ = 0;
    CTcpConnection* current_ = nullptr;
    std::shared_ptr<CLiveThreads> liveThreads_ = std::make_shared<CLiveThreads>();
};
