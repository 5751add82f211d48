#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/StreamSource.h"
#include "netclient/UdpKeepAlive.h"
#include "netclient/base/UdpConnection.h"

class CObjectBase;

// A receive wait without a deadline: until a datagram or a stop.
constexpr int kNoDeadline = -1;

// What the datagram channel asks of the live stream it carries. Every call
// runs on the channel's receive thread.
class IUdpStreamOwner {
public:
    // A keep-alive is due: send it; false ends the stream.
    virtual bool KeepAlive() = 0;
    // After every pass over the received datagrams.
    virtual void Pace(uint32_t now) = 0;
    // Milliseconds from now until Pace has something to do (kNoDeadline:
    // nothing until a datagram arrives).
    virtual int PaceWaitMs(uint32_t now) = 0;
    // The receive thread ends (stream lost or closed), before the close
    // notice; whether the close notice is to be asked for.
    virtual bool OnStreamEnded() = 0;

protected:
    ~IUdpStreamOwner() = default;
};

// The datagram channel of the UDP and multicast live stream: one UDP
// connection whose datagrams each carry whole packets of the device
// protocol. Only datagrams whose source address is the device's reach the
// packet collection; anything else on the port is dropped unread. A
// datagram from the device that the stream cannot use (a duplicate answer,
// a malformed media packet, bytes of nothing) is dropped too: only the
// keep-alives (16 unanswered) or a close end the stream. Every datagram
// from the device's address answers the keep-alives, also one dropped. The
// same holds for the multicast and center-mode streams, whose datagrams
// stand alone alike.
//
// Once the stream carries the media head, only the stream's port of the
// device's address feeds it (the source rule, StreamSource.h): over UDP the
// port the open's answer came from, for multicast and center mode the
// first port whose datagrams pass probation, and afterwards a port that
// passes probation once the stream's port fell silent (a device whose
// sender moved). Another port's datagrams are kept while in probation and
// dropped otherwise; the drops are counted (OtherPortDropped) and logged
// at most once a second, and a found or moved port is logged once.
//
// The receive thread blocks until a datagram, the next keep-alive or pacing
// deadline, or a stop. Reference counting as ClientTCP: a successful Open
// takes the channel's own reference, dropped when the receive thread ends;
// the last Release parks the owner and deletes the channel.
class ClientUDP : public CUdpConnection, public ChannelBase {
public:
    ClientUDP();
    ~ClientUDP() override;

    // Binds the owner object (both ways); stream is the same object's
    // stream side (may be null for an owner without keep-alives).
    void Bind(CObjectBase* owner, IUdpStreamOwner* stream);
    CObjectBase* Owner() const { return ownerObject_; }
    // The device's address and port (host order); also the source filter.
    void SetPeer(const CNetEndpoint& peer) { peer_ = peer; }
    CNetEndpoint Peer() const;
    // The device's port is not known beforehand (a center-mode stream): the
    // stream's port, once the source rule found it, is the port sends go to
    // (0 until then). Set before Open.
    void LearnPeerPort() { learnPort_ = true; }
    // Whether sends have a port to go to.
    bool PeerKnown() const { return Peer().port() != 0; }

    // Stores the keep-alive value, restarts the keep-alive count at now and
    // opens the connection (0, or the base library's code); 0 takes the
    // channel's own reference.
    int Open(uint32_t keepAliveValue, const CUdpSocketConfig& socketConfig, uint32_t stopTimeoutMs);
    // The 28-byte keep-alive: magic, command 1, word +16 the keep-alive value.
    int SendKeepAlive();
    // The source of the last datagram from the device.
    CNetEndpoint LastSource() const;
    // The port of the device's address that feeds the stream (0 while not
    // known), and the datagrams of its other ports dropped since the open.
    // Any thread.
    uint16_t StreamPort() const { return uint16_t(streamPort_.load()); }
    uint64_t OtherPortDropped() const { return otherPortDropped_.load(); }

    int AddRef() override;
    int Release() override;
    int SendGather(const std::vector<Piece>& pieces) override;
    int Send(const void* data, uint32_t length) override;
    void DisconnectChannel() override;
    std::string GetPeerText() override;

    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;
    bool OnIdle() override;
    int ReceiveWaitMs() override;

private:
    class GateSink;

    bool PumpUdp();
    // One datagram from the device's address; OnDatagram's result.
    int Deliver(const CUdpRecvBuffer& buffer);
    void StreamPortFound(uint16_t port);
    void CountOtherPorts(uint64_t droppedBefore, uint32_t now);
    void LogOtherPorts();
    void OnUdpChannelEnd();

    CNetEndpoint peer_;  // its port stays as set when learnPort_ is off
    bool learnPort_ = false;
    std::atomic<uint32_t> streamPort_{0};
    std::atomic<uint64_t> otherPortDropped_{0};
    // The receive thread's: the source rule, and the drops not yet logged.
    devlink::SourceGate gate_;
    uint64_t unloggedDrops_ = 0;
    uint32_t dropsLoggedAt_ = 0;
    bool dropsLogged_ = false;
    std::atomic<uint32_t> lastSourceAddress_{0};
    std::atomic<uint32_t> lastSourcePort_{0};
    std::atomic<int> refs_{0};
    devlink::UdpKeepAliveState keepAlive_;  // the receive thread's, once open
    uint32_t keepAliveValue_ = 0;
    CObjectBase* ownerObject_ = nullptr;
    IUdpStreamOwner* stream_ = nullptr;
};
