#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/ReceiveThread.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/TcpStream.h"

class CTcpConnection;

// What an accepted connection needs of the server that owns it (the
// listener): its mode and options, its send buffers, and the hooks its
// receive thread reports to.
class ITcpConnectionOwner {
public:
    virtual bool IsRawMode() const = 0;
    virtual const CTcpSocketConfig& Options() const = 0;
    virtual CBufferPool& BufferPool() = 0;
    virtual std::shared_ptr<CLiveThreads> LiveThreads() = 0;
    virtual void ConnectionThreadStarted(const CNetEndpoint& peer, uint32_t threadId) = 0;
    // The end hook of a connection's receive thread; a non-zero result means
    // the thread ended by itself and the connection is to be disconnected.
    virtual void ConnectionThreadEnded(CTcpConnection* connection, const CThreadBase* thread,
                                       const CNetEndpoint& peer, uint32_t threadId, int result) = 0;

protected:
    ~ITcpConnectionOwner() = default;
};

// The receive thread of one accepted connection.
class CTcpConnectionThread final : public CReceiveThread {
public:
    using CReceiveThread::CReceiveThread;
};

// One accepted TCP connection of a CTcpListener: it reads the stream as
// length-prefixed frames or raw chunks (the listener's mode) on its own
// receive thread and sends data cut into frames of at most 65535 bytes.
// Objects are recycled by their listener; refCount counts its references.
class CTcpConnection : private IReceiveOwner {
public:
    explicit CTcpConnection(ITcpConnectionOwner* owner);
    virtual ~CTcpConnection();
    CTcpConnection(const CTcpConnection&) = delete;
    CTcpConnection& operator=(const CTcpConnection&) = delete;

    virtual int AddRef();
    virtual int Release();
    // The listener took this object from its idle pool for a new socket.
    virtual void OnReuse();
    // After every receive pass of the connection thread that answered 0
    // (a pass ends once data has been handed over or a stop arrived).
    void OnReceivePass() override;
    // One complete frame (framed mode) / one raw chunk (raw mode). A
    // non-zero answer ends the connection thread with it.
    virtual int OnPacket(const unsigned char* data, uint32_t length);
    virtual int OnRawData(const unsigned char* data, uint32_t length);

    // Takes the socket: 0; -515 when open; -2 when the thread object cannot
    // be made. The thread is made, not started (the listener starts it).
    int Open(int socket, const CNetEndpoint& peer, bool threaded, int32_t threadStopTimeoutMs);
    // Stops and deletes the receive thread, closes the socket: 0, or -1 when
    // there was no socket.
    int Close();
    int CanReceive(uint16_t pollMs) override;
    // One receive pass (see TcpStream.h); -2 without buffer, -514 when closed.
    int Receive(int timeoutMs);

    int Send(const void* data, uint32_t length);
    int SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths);
    int SendHeadBody(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength);
    // frame: u32 little-endian length and payload. -514, -3, -501, or the send result.
    int SendFrame(const unsigned char* frame);
    // -514; 0 for length 0; -501 above 65535 (raw) or 65539 (framed).
    int SendAll(const void* data, uint32_t length, int timeoutMs);

    bool IsOpen() const { return open_.load(); }
    const CNetEndpoint& GetPeer() const { return peer_; }
    ITcpConnectionOwner* GetOwner() const { return owner_; }
    CTcpConnectionThread* GetReceiveThread() const { return receiveThread_; }
    int GetRefCount() const { return refCount_.load(); }
    void SetRefCount(int count) { refCount_.store(count); }
    int GetSocket() const { return socket_; }

private:
    int ReceiveOnThread(int socket, int wakeFd, bool wait, size_t& taken) override;
    uint16_t ReceivePollMs() const override;
    void ReceiveThreadStarted(const CNetEndpoint& peer, uint32_t threadId) override;
    void ReceiveThreadEnded(CThreadBase* thread, const CNetEndpoint& peer, uint32_t threadId,
                            int result) override;
    int ReceivePass(int timeoutMs, int wakeFd, size_t* taken = nullptr);
    int SendPieces(const netbase::Piece* pieces, size_t count);
    int SendFrameLocked(const unsigned char* frame);
    bool RawMode() const;

    std::atomic<bool> open_{false};
    int socket_ = -1;
    CNetEndpoint peer_;
    ITcpConnectionOwner* owner_;
    CSyncLock sendLock_;
    bool threaded_ = true;
    CTcpConnectionThread* receiveThread_ = nullptr;
    netbase::ReceiveState state_;
    unsigned char* buffer_;
    std::atomic<int> refCount_{0};
};
