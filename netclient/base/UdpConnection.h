#pragma once

#include <cstdint>
#include <list>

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

// One received datagram.
struct CUdpRecvBuffer {
    unsigned char data[65536];
    uint32_t length = 0;
    uint32_t receivedAtMs = 0;  // the library's millisecond tick
    CNetEndpoint source;
    uint32_t destination = 0;    // the address it was sent to (host order)
    int32_t interfaceIndex = 0;  // the interface it arrived on
};

// The socket of a UDP connection with its lock, received list, destinations
// and groups. Every operation takes the (recursive) lock; a receive pass
// holds it across its 10 ms wait.
class CUdpSocket {
public:
    explicit CUdpSocket(CPtrQueue* pool) : pool_(pool) {}
    virtual ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    int Init(bool lockKind);  // 0, -201, or the lock's code
    void Uninit();
    // 0; -200, -203, -204, -205, -211, -212.
    int Open(const CUdpSocketConfig* config);
    void Close();
    // Drains what has arrived into buffers of the pool: 0 after the first
    // quiet 10 ms wait (or a readable wakeFd); -200, -202, -206, -3. Any
    // other firstWaitMs (-1: no limit) waits that long for the first
    // datagram without holding the lock, so sends from other threads go out
    // meanwhile, and then takes only what is queued.
    int ReceivePending(int wakeFd = -1, int firstWaitMs = 10);
    CUdpRecvBuffer* PopReceived();
    void ReleaseReceived();
    // Buffers received and not yet taken.
    size_t ReceivedCount();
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
    int SendOne(uint32_t address, uint16_t port, const void* data, uint32_t length);
    int CheckSend(const void* data, uint32_t length);
    bool Membership(int option, uint32_t group);
    // fn's result under the socket's lock; -200 before Init, -202 closed.
    template <typename Fn>
    int WhileOpen(Fn fn);
    CUdpRecvBuffer* TakeBuffer();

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

// The library's UDP endpoint: one bound socket, a receive thread that drains
// it into recycled 64 KiB buffers, fan-out destinations and multicast
// groups. Owners take buffers with PopReceived (usually from OnIdle) and give
// each back with ReleaseBuffer.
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
    // After every successful pass; false ends the thread with -1.
    virtual bool OnIdle();
    // How long the next pass may wait for its first datagram (-1: until one
    // arrives or a stop), asked before every pass. The base keeps 10 ms
    // passes; an owner with deadlines of its own answers the time to the
    // nearest, so an idle connection wakes only for them.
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
