#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "netclient/base/HashMaps.h"
#include "netclient/base/SessionTimers.h"
#include "netclient/base/ThreadBase.h"
#include "netclient/base/UdpPacketSocket.h"
#include "netclient/base/UdpSession.h"

class CUdpSessionServer;

// The session table of a server: peer text "a.b.c.d:port" -> session. Its
// lock (threaded servers only) is taken before the socket's.
class CUdpSessionManager {
public:
    CUdpSessionManager(CUdpSessionServer* server, CUdpPacketFactory* factory)
        : server_(server), factory_(factory)
    {
    }
    virtual ~CUdpSessionManager();
    CUdpSessionManager(const CUdpSessionManager&) = delete;
    CUdpSessionManager& operator=(const CUdpSessionManager&) = delete;

    // 0; -301 when initialised; the lock's code.
    int Init(bool lockEnabled, bool lockKind, uint32_t maxSessions, uint32_t maxHeldFragments);
    void Uninit();
    void CloseAll();

    // Hands one received datagram to its peer's session, creating the
    // session for a data datagram of an unknown peer. When the table is full,
    // the unproven session heard from least recently makes room (a farewell
    // to that peer, OnSessionTimeout): one made by a peer's datagram that has
    // not both become active and heard a datagram after its first. Without
    // such a session the datagram is dropped. So peers that send a few
    // datagrams each, unreliable or not, cannot keep working peers out.
    // freeRecord: whether the caller still owns the record. 0; -1 when
    // OnSessionClosed or OnSessionTimeout said stop; -2; -3; -300; the
    // session's code.
    int Dispatch(IDatagramOut& out, CUdpPacket* record, bool& freeRecord, uint32_t now);
    // armed (may be null): set when the server had no fragments queued
    // before, so that a sleeping receive thread must look at its timers.
    int SendReliable(const CNetEndpoint& peer, const CUdpConnectionConfig& options, IDatagramOut& out,
                     const void* data, uint32_t length, uint32_t now, bool* armed = nullptr);
    // Fragments sent to one peer / to every destination whose mask meets
    // mask, never acknowledged. The first send error.
    int SendUnreliable(const CNetEndpoint& peer, const CUdpConnectionConfig& options,
                       CUdpPacketSocket& socket, const void* data, uint32_t length, uint32_t now);
    int Broadcast(const CUdpConnectionConfig& options, CUdpPacketSocket& socket, const void* data,
                  uint32_t length, int32_t mask, uint32_t now);
    int SendFarewell(const CNetEndpoint& peer, IDatagramOut& out, uint32_t now);
    void SendFarewellToAll(IDatagramOut& out, uint32_t now);
    int OpenSession(const CNetEndpoint& peer, uint32_t now);  // -10 present
    int RemoveSession(const CNetEndpoint& peer);              // -11 absent
    // Over all sessions: one silent for more than 60 s is deleted
    // (OnSessionTimeout), active or not; active ones get a keep-alive every
    // 15 s (sessiontimers::SweepSession). False when a hook said stop (or
    // not initialised).
    bool KeepAliveSweep(IDatagramOut& out, uint32_t now);
    // Over all sessions: the oldest fragment is re-sent; a session at its
    // limit is deleted (OnSessionFailed). False when a hook said stop.
    bool ResendSweep(IDatagramOut& out, uint16_t resendLimit, uint32_t now);
    // What the timers look at: whether sessions exist, and whether fragments
    // may be queued (from the first reliable send on an empty queue until a
    // re-send sweep finds none) and since when.
    sessiontimers::Holding Holding();

    int Lock();
    int Unlock();
    bool IsInitialised() const { return initialised_; }
    int GetSessionCount();
    int GetActiveSessionCount();
    // Without the lock: the caller holds it (LockSessions).
    CUdpSession* FindSession(const CNetEndpoint& peer);
    bool FindFirst(int filter);
    bool FindNext(int filter);
    CUdpSession* Current();

private:
    CUdpSession* Create(const CNetEndpoint& peer, uint32_t now);
    // Removes the session from the table (and the unproven list) and deletes it.
    void Erase(const std::string& key, CUdpSession* session);
    void AddUnproven(CUdpSession* session);
    // After a datagram to a session its peer made: proven once active, else
    // moved to the back of the unproven list (heard most recently).
    void HeardUnproven(CUdpSession* session);
    void ForgetUnproven(CUdpSession* session);
    // Drops the unproven session heard from least recently; false when there
    // is none. stop: its OnSessionTimeout said stop.
    bool MakeRoom(IDatagramOut& out, uint32_t now, bool& stop);
    static bool Matches(const CUdpSession* session, int filter);
    bool Advance(int filter);

    bool initialised_ = false;
    bool lockEnabled_ = false;
    uint32_t maxSessions_ = 0;
    uint32_t maxHeld_ = 0;
    bool sendsQueued_ = false;  // under lock_
    uint32_t sendsQueuedSinceMs_ = 0;
    std::atomic<uint32_t> nextBroadcastId_{NextSessionId()};
    CUdpSessionServer* server_;
    CUdpPacketFactory* factory_;
    CStrHashMap sessions_{8317};
    // Sessions made by a peer's datagram that are not yet proven (active and
    // heard again after their first datagram), least recently heard first,
    // and where each stands in that list (under lock_).
    std::list<CUdpSession*> unproven_;
    std::unordered_map<const CUdpSession*, std::list<CUdpSession*>::iterator> unprovenAt_;
    CSyncLock lock_;
};

// The receive thread of a threaded server.
class CUdpSessionThread : public CThreadBase {
public:
    explicit CUdpSessionThread(CUdpSessionServer* owner) : owner_(owner) {}
    ~CUdpSessionThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;
    void OnStopRequested() override;

private:
    CUdpSessionServer* owner_;
};

// The server of the reliable-datagram session protocol: one UDP socket, a
// session per peer, the keep-alive and re-send timers, and either a receive
// thread of its own (threaded) or Wait/Poll for a caller that drives it. Hooks
// run on the receive thread (or the driving thread); those named in the
// manager run inside its lock, so they must not call back into the server's
// sends from another thread's point of view (they may from their own).
class CUdpSessionServer {
public:
    CUdpSessionServer();
    virtual ~CUdpSessionServer();
    CUdpSessionServer(const CUdpSessionServer&) = delete;
    CUdpSessionServer& operator=(const CUdpSessionServer&) = delete;

    virtual void OnDatagram(const CNetEndpoint& peer, uint32_t payloadLength, uint32_t receivedAtMs);
    // A session was made for a peer that sent a data datagram.
    virtual void OnSessionCreated(const CNetEndpoint& peer);
    // The peer said farewell; false ends the receive processing with -1.
    virtual bool OnSessionClosed(const CNetEndpoint& peer);
    // The oldest fragment reached the re-send limit; false stops the timers.
    virtual bool OnSessionFailed(const CNetEndpoint& peer);
    // More than 60 s without a datagram (active or not), or, when the table
    // is full, a new peer took the place of an unproven session (see
    // CUdpSessionManager::Dispatch); false stops the timers (the receive
    // processing, in the second case).
    virtual bool OnSessionTimeout(const CNetEndpoint& peer);
    // After each receive pass; false ends it with -1.
    virtual bool OnIdle();
    virtual void OnThreadStart(uint32_t threadId);
    virtual void OnThreadEnd(uint32_t threadId, int result);
    // A failed step; a non-zero answer ends the pass with it.
    virtual int OnError(int code);

    // 0; -101 open; -2; pool, lock, socket or thread codes (a failed Open
    // leaves the server closed and able to open again).
    int Open(const CUdpConnectionConfig& config, const CUdpSocketConfig* socketConfig);
    // Stops the thread, says farewell to every session, closes everything.
    void Close();
    void CloseSilently();
    // The caller's loop without a thread: -100 not open, -102 threaded.
    int Wait();
    int Poll();
    int ProcessReceived();
    // The timers at tick `now`: the keep-alive sweep every 30 s while
    // sessions exist and the re-send sweep every resendIntervalMs while
    // fragments are queued. False when a hook said stop.
    bool Tick(uint32_t now);

    int Broadcast(const void* data, uint32_t length, int32_t mask);
    int Broadcast(const void* data, uint32_t length, uint8_t attrByte0, uint16_t attrWord0,
                  uint16_t attrWord1, int32_t mask);
    int SendUnreliable(const CNetEndpoint& peer, const void* data, uint32_t length, uint8_t attrByte0,
                       uint16_t attrWord0, uint16_t attrWord1);
    // A reliable message (a session is made without OnSessionCreated when
    // the peer has none). 0; -100; -3; -207; a send error (the message stays
    // queued and is re-sent).
    int SendReliable(const CNetEndpoint& peer, const void* data, uint32_t length);
    int SendReliable(const CNetEndpoint& peer, const void* data, uint32_t length, uint8_t attrByte0,
                     uint16_t attrWord0, uint16_t attrWord1);
    // A farewell to the peer and its session deleted, without a hook; -11.
    int CloseSession(const CNetEndpoint& peer);
    int OpenSession(const CNetEndpoint& peer);

    int AddDestination(const CNetEndpoint& endpoint);
    int RemoveDestination(const CNetEndpoint& endpoint);
    void ClearDestinations();
    int GetDestinationCount();
    int SetDestinationMask(uint32_t address, uint16_t port, int32_t mask);
    int JoinGroup(const CNetEndpoint& group);
    int LeaveGroup(const CNetEndpoint& group);
    void LeaveAllGroups();
    bool IsTtlApplied();
    uint32_t GetLocalAddress();
    uint16_t GetLocalPort();

    // Session queries, between LockSessions and UnlockSessions (-100, -300).
    int LockSessions();
    int UnlockSessions();
    int GetSessionCount();
    int GetActiveSessionCount();
    CUdpSession* FindSession(const CNetEndpoint& peer);
    // Filter: 1 unreliable fragments, 2 completed messages, 3 either, 4
    // both, anything else every session.
    bool FindFirstSession(int filter);
    bool FindNextSession(int filter);
    bool HasCurrentSession();
    CUdpSession* CurrentSession();
    // Gives a record taken from a session back.
    void ReleasePacket(CUdpPacket* record);

    bool IsOpen() const { return open_; }
    // One pass of the receive thread: blocks until a datagram, the next
    // timer or a wake (a stop, or fragments queued on an idle server).
    int ReceivePass();
    // Makes the receive thread look at its timers again.
    void WakeReceiver();

private:
    void Undo();

    bool open_ = false;
    sessiontimers::Plan timers_;  // the receive (or driving) thread's
    int wakeFd_ = -1;             // threaded only
    CUdpConnectionConfig options_;
    CUdpPacketPool pool_;
    CUdpPacketFactory factory_;
    CUdpSessionManager manager_{this, &factory_};
    CUdpPacketSocket socket_{&factory_};
    CUdpSessionThread* receiveThread_ = nullptr;
};
