#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "netclient/base/HashMaps.h"
#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/ThreadBase.h"

// How a UDP socket is made and bound.
//
// Multicast on Linux: a socket bound to an interface address gets no group
// datagrams, so owners that join groups bind the any-address (0) or the group
// on their port. Every socket switches IP_MULTICAST_ALL off (it gets only the
// groups it joined itself) and reports the arrival interface of each
// datagram (IP_PKTINFO) in its buffer.
//
// rawSocket opens an IPPROTO_RAW socket, which needs root (otherwise Open
// answers -204): every datagram sent goes out as one IPv4 packet of protocol
// 0 whose header the socket writes itself, as the devices expect; such a
// socket receives nothing.
class CUdpSocketConfig {
public:
    CUdpSocketConfig() = default;
    // An unparsable text gives address 0xFFFFFFFF.
    CUdpSocketConfig(const char* address, uint16_t port);
    virtual ~CUdpSocketConfig() = default;
    CUdpSocketConfig(const CUdpSocketConfig&) = default;
    CUdpSocketConfig& operator=(const CUdpSocketConfig&) = default;

    uint32_t address = 0;
    uint16_t port = 0;
    uint16_t multicastTtl = 1;
    uint32_t sendBufferBytes = 32768;
    uint32_t receiveBufferBytes = 32768;
    bool broadcast = false;
    bool reuseAddress = false;
    bool rawSocket = false;
};

// The options of a UDP connection; the connection uses only the lock kinds,
// pollMs and stopTimeoutMs, the rest belong to the UDP session protocol and
// its server.
class CUdpConnectionConfig {
public:
    virtual ~CUdpConnectionConfig() = default;

    void SetPollMs(uint16_t value) { pollMs = value > 1000 ? 1000 : value; }
    void SetResendIntervalMs(uint16_t value) { resendIntervalMs = value > 15000 ? 15000 : value; }
    void SetResendLimit(uint16_t value) { resendLimit = value == 0 ? 1 : value; }

    uint16_t fragmentSize = 512;
    uint8_t attrByte0 = 0;
    uint16_t attrWord0 = 0;
    uint16_t attrWord1 = 0;
    uint8_t attrByte1 = 0;
    bool threaded = true;
    bool usePool = true;
    bool socketLockKind = false;
    bool poolLockKind = true;
    uint16_t pollMs = 10;
    uint16_t resendIntervalMs = 500;
    uint16_t resendLimit = 5;
    uint32_t stopTimeoutMs = 15000;
    // A session server's bounds against peers that open sessions or leave
    // fragments without end: datagrams beyond them are dropped. Every
    // session ends after 60 s without a datagram, whether it became active
    // or not. A full table makes room at once for a new peer's data
    // datagram: the session that goes is the one, among those made by a
    // peer's datagram and not yet proven (proven: active, that is a reliable
    // fragment taken or sent, and heard again after its first datagram),
    // heard from least recently; its peer gets a farewell and the server
    // OnSessionTimeout. Proven sessions and those the application made stay
    // until their silence limit; a table full of them drops the new peer.
    uint32_t maxSessions = 1024;
    uint32_t maxHeldFragments = 256;  // received records one session keeps
};

// One received datagram, in a buffer of its own capacity: the pooled
// capacity for datagrams that fit it (a 1500-byte link's, the media
// datagrams of a stream), or exactly the datagram's length for a larger
// one. Made only by the socket's receive pass.
struct CUdpRecvBuffer {
    static constexpr uint32_t kPooledCapacity = 2048;

    // Null without memory.
    static CUdpRecvBuffer* Make(uint32_t capacity);

    std::unique_ptr<unsigned char[]> storage;
    unsigned char* data = nullptr;  // capacity bytes; the datagram's first length
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t receivedAtMs = 0;  // the library's millisecond tick
    CNetEndpoint source;
    uint32_t destination = 0;    // the address it was sent to (host order)
    int32_t interfaceIndex = 0;  // the interface it arrived on
};

// The socket of a UDP connection with its lock, received list, destinations
// and groups. Every operation takes the (recursive) lock; a receive pass
// holds it while it reads, never while it waits.
//
// What a connection holds of received datagrams is bounded: a receive pass
// takes at most kPassDatagrams datagrams (then the owner's OnIdle runs, so
// that a flood never holds delivery up); the received list holds at most
// kListedDatagrams buffers and kListedBytes of buffer capacity, and while
// it is full each datagram that arrives is read and dropped (the newest
// go, as a full socket buffer drops them) and counted (DroppedCount); the
// free pool keeps at most kPooledBuffers buffers of the pooled capacity,
// and lets the others go.
class CUdpSocket {
public:
    static constexpr size_t kPassDatagrams = 64;
    static constexpr size_t kListedDatagrams = 256;
    static constexpr size_t kListedBytes = 1048576;
    static constexpr size_t kPooledBuffers = 64;

    explicit CUdpSocket(CPtrQueue* pool) : pool_(pool) {}
    virtual ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    int Init(bool lockKind);  // 0, -201, or the lock's code
    void Uninit();
    // 0; -200, -203, -204, -205, -211, -212.
    int Open(const CUdpSocketConfig* config);
    void Close();
    // One receive pass: waits at most firstWaitMs (-1: no limit) for a
    // datagram or a readable wakeFd, without the lock, so that sends from
    // other threads go out meanwhile; then reads what is queued, at most
    // kPassDatagrams datagrams, without waiting. 0 (also when nothing came);
    // -200, -202, -206, -3 (no buffer could be made). The descriptor must
    // stay open during the wait: only the thread that receives closes it.
    int ReceivePending(int wakeFd = -1, int firstWaitMs = -1);
    CUdpRecvBuffer* PopReceived();
    void ReleaseReceived();
    // A buffer the owner took back to the pool, or to the heap when the
    // pool holds enough or the buffer is not of the pooled capacity.
    void Recycle(CUdpRecvBuffer* buffer);
    // Buffers received and not yet taken, and their capacity in bytes.
    size_t ReceivedCount();
    size_t ReceivedBytes();
    // Datagrams read and dropped because the received list was full.
    uint64_t DroppedCount();
    // The system socket (-1 when closed), for options the class leaves alone.
    int GetHandle();
    // 0 for length 0 before any check; -3, -200, -202, -207 (above 65515).
    int SendAll(const void* data, uint32_t length);
    int SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length);
    int AddDestination(const CNetEndpoint& endpoint);     // -10 when present
    int RemoveDestination(const CNetEndpoint& endpoint);  // -11 when absent
    void ClearDestinations();
    int GetDestinationCount();
    int JoinGroup(const CNetEndpoint& group);   // -209, -10, -210
    int LeaveGroup(const CNetEndpoint& group);  // -209, -11
    void LeaveAllGroups();
    uint32_t GetLocalAddress();
    uint16_t GetLocalPort();
    bool IsTtlApplied();
    // The interface address given with membership requests (0: the system
    // chooses by its routes).
    void SetMembershipInterface(uint32_t address);

private:
    enum class Read { taken, dropped, none };
    int SendOne(uint32_t address, uint16_t port, const void* data, uint32_t length);
    int CheckSend(const void* data, uint32_t length);
    bool Membership(int option, uint32_t group);
    // fn's result under the socket's lock; -200 before Init, -202 closed.
    template <typename Fn>
    int WhileOpen(Fn fn);
    CUdpRecvBuffer* TakeBuffer();
    // One datagram read without waiting, under the lock: listed, dropped
    // (empty, cut short, or the list full), or none queued; -3 when no
    // buffer could be made (the datagram is lost).
    int ReadOne(Read& read);
    bool ListHas(uint32_t capacity) const;

    int socket_ = -1;
    CSyncLock lock_;
    bool initialised_ = false;
    bool open_ = false;
    bool ttlApplied_ = false;
    bool raw_ = false;
    uint16_t ttl_ = 1;
    uint32_t localAddress_ = 0;
    uint32_t membershipInterface_ = 0;
    uint16_t localPort_ = 0;
    CPtrQueue* pool_;
    std::list<CUdpRecvBuffer*> received_;
    size_t receivedBytes_ = 0;
    uint64_t dropped_ = 0;
    // Each datagram is read into this first, then copied into a buffer of
    // its size (a pooled one, or one of its own length): no buffer is taken
    // for a read that finds nothing or a datagram that is dropped. Made by
    // the first pass, let go at Close.
    std::unique_ptr<unsigned char[]> scratch_;
    CIntHashMap groups_{8317};
    CStrHashMap destinations_{8317};
};

class CUdpConnection;

// The receive thread of a UDP connection.
class CUdpRecvThread : public CThreadBase {
public:
    explicit CUdpRecvThread(CUdpConnection* owner) : owner_(owner) {}
    ~CUdpRecvThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CUdpConnection* owner_;
};

// The library's UDP endpoint: one bound socket, a receive thread that reads
// it into buffers sized to what arrived (kept for reuse within the socket's
// bounds), fan-out destinations and multicast groups. Owners take buffers
// with PopReceived (usually from OnIdle, which runs after every pass) and
// give each back with ReleaseBuffer.
class CUdpConnection {
public:
    CUdpConnection();
    virtual ~CUdpConnection();
    CUdpConnection(const CUdpConnection&) = delete;
    CUdpConnection& operator=(const CUdpConnection&) = delete;

    virtual void OnThreadStart(uint32_t threadId);
    virtual void OnThreadEnd(uint32_t threadId, int result);
    // A failed receive pass; the answer is the pass result (0 goes on).
    virtual int OnError(int code);
    // After every successful pass (a datagram came, or the owner's wait
    // ran out); false ends the thread with -1.
    virtual bool OnIdle();
    // How long the next pass may wait for its first datagram (-1: until one
    // arrives or a stop), asked before every pass. The base waits without a
    // deadline, so an idle connection costs nothing; an owner with deadlines
    // of its own answers the time to the nearest, so that it wakes only for
    // them. A pass that finds datagrams takes what is queued (at most
    // CUdpSocket::kPassDatagrams) and ends.
    virtual int ReceiveWaitMs();

    // 0; -101 when open; pool, lock, socket (-2xx) or thread codes. A failed
    // Open leaves the connection closed and able to open again.
    int Open(const CUdpConnectionConfig& config, const CUdpSocketConfig* socketConfig);
    // terminate: the thread is reported terminated (no end hook) instead of
    // stopped; either way nothing of the thread runs on after Close. In a
    // forked child, of a connection the parent opened, the connection only
    // counts as closed: its receive thread stayed in the parent, where a
    // pass holds the socket's lock across its wait, so the thread's object
    // and the socket are left as they are (the descriptor closes with the
    // child's exit or exec); not so from a hook of that thread when it is
    // the one that forked.
    void Close(bool terminate = false);
    int SendAll(const void* data, uint32_t length);  // -100 when closed
    int SendTo(const CNetEndpoint& endpoint, const void* data, uint32_t length);
    int AddDestination(const CNetEndpoint& endpoint);
    int RemoveDestination(const CNetEndpoint& endpoint);
    int JoinGroup(const CNetEndpoint& group);
    int LeaveGroup(const CNetEndpoint& group);
    void ClearDestinations();
    void LeaveAllGroups();
    int GetDestinationCount();
    bool IsTtlApplied();
    uint32_t GetLocalAddress();
    uint16_t GetLocalPort();
    CUdpRecvBuffer* PopReceived();
    // Back to the pool (within its bound) or to the heap.
    void ReleaseBuffer(CUdpRecvBuffer* buffer);

    bool IsOpen() const { return open_; }
    CUdpSocket& Socket() { return socket_; }
    size_t PooledBuffers() { return pool_.Count(); }

private:
    friend class CUdpRecvThread;
    int ReceivePass(int wakeFd);

    bool open_ = false;
    uint32_t openedIn_ = 0;  // the fork generation of the last Open (ForkGeneration)
    CUdpConnectionConfig options_;
    CTypedPtrQueue<CUdpRecvBuffer> pool_;
    CUdpSocket socket_{&pool_};
    CUdpRecvThread* receiveThread_ = nullptr;
};
