#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "netclient/base/UdpConnection.h"
#include "netclient/base/UdpSession.h"

// The socket of a session server: the UDP socket of the library (binding,
// groups, TTL) reading and writing whole session datagrams. Received
// datagrams land in records of the factory; fan-out destinations carry a mask
// word. With the lock enabled (a threaded server) every operation takes it;
// otherwise one driving thread calls everything.
class CUdpPacketSocket : public IDatagramOut {
public:
    explicit CUdpPacketSocket(CUdpPacketFactory* factory) : factory_(factory) {}
    virtual ~CUdpPacketSocket();
    CUdpPacketSocket(const CUdpPacketSocket&) = delete;
    CUdpPacketSocket& operator=(const CUdpPacketSocket&) = delete;

    int Init(bool lockEnabled, bool lockKind);  // 0, -201, or the lock's code
    void Uninit();
    int Open(const CUdpSocketConfig* config);  // codes of CUdpSocket::Open
    void Close();

    // Waits until a datagram is there, wakeFd is readable, or timeoutMs
    // passed (-1: no limit): 0; -200, -202, -206.
    int Wait(int timeoutMs, int wakeFd = -1);
    // Reads every datagram waiting (at most a few hundred per call, so that a
    // flood still lets the caller run its timers) into records: those of at
    // least 28 bytes with the magic are listed, the rest freed. 0; -200,
    // -202, -3 (no record).
    int ReceivePending(uint32_t now);
    CUdpPacket* PopReceived();
    void ReleaseReceived();

    // 0 for length 0; -3 null data; -200, -202; -208 below 28 bytes; -207
    // above 65487 (what the system does with the datagram is not reported).
    int SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length);
    int SendAllMasked(const void* data, uint32_t length, int32_t mask);
    int SendDatagram(const CNetEndpoint& to, const unsigned char* bytes, uint32_t length) override;

    int AddDestination(const CNetEndpoint& endpoint);  // its mask word as given; -10 present
    int RemoveDestination(const CNetEndpoint& endpoint);
    void ClearDestinations();
    int GetDestinationCount();
    int SetDestinationMask(uint32_t address, uint16_t port, int32_t mask);  // -11 absent
    int JoinGroup(const CNetEndpoint& group);
    int LeaveGroup(const CNetEndpoint& group);
    void LeaveAllGroups();
    bool IsTtlApplied();
    uint32_t GetLocalAddress();
    uint16_t GetLocalPort();

private:
    int CheckSend(const void* data, uint32_t length);

    CUdpPacketFactory* factory_;
    CSyncLock lock_;
    bool lockEnabled_ = false;
    bool initialised_ = false;
    CUdpSocket socket_{nullptr};
    std::list<CUdpPacket*> received_;
    std::map<std::string, CNetEndpoint> destinations_;
};
