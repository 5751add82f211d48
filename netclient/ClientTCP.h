#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/base/TcpClient.h"

class CObjectBase;

// The TCP client channel: a connection the library opens to a device (login,
// TCP preview, picture, talk, decoder, record search, record file,
// broadcast), carrying the device protocol without length prefixes.
//
// Reference counting: a successful Connect takes one reference, dropped when
// the connection ends (OnChannelLost); openers and exports hold their own
// while they work. The last Release detaches the owner, parks it in the
// free-object list when it is parkable, and deletes the channel.
class ClientTCP : public CTcpClient, public ChannelBase {
public:
    ClientTCP();
    ~ClientTCP() override;

    // The client connect in raw mode; 0 takes the channel's own reference.
    // receiveNow as for CTcpClient::Connect.
    int Connect(const CTcpSocketConfig& options, bool raw, int timeoutMs, bool receiveNow = true);
    // Binds the owner object (both ways).
    void Bind(CObjectBase* owner);
    CObjectBase* Owner() const { return ownerObject_; }

    int AddRef() override;
    int Release() override;
    void OnReceivePass() override;
    void OnConnectionLost() override;
    int OnRawData(const unsigned char* data, uint32_t length) override;

    const CTcpSocketConfig& GetOptions() override;
    void SetSendTimeoutMs(int32_t ms) override;
    int SendGather(const std::vector<Piece>& pieces) override;
    int Send(const void* data, uint32_t length) override;
    void DisconnectChannel() override;
    // The close of an open that failed: as DisconnectChannel, but it never
    // waits for the receive thread, which may be in a callback of the data
    // the device sent right behind the open's answer, waiting for a lock the
    // opener holds. Such a thread ends the connection itself when its pass
    // is over, keeping the connection's reference (Connect's) until its end
    // hook.
    void DisconnectWithoutWait();
    std::string GetPeerText() override;
    // Reads the answer on the waiting thread when the receive thread can lend
    // the stream: the hand-over from that thread (a thread wake-up) cost
    // more than the whole exchange on an otherwise idle machine. Only the
    // answer (a reply, an open answer) is taken there; every other packet,
    // and what follows it, is left to the receive thread, so that no owner
    // hook or user callback runs inside the caller's call.
    bool WaitReply(int32_t timeoutMs) override;

protected:
    bool LentToCaller() const override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    void EndChannel(bool waitForThread);
    void OnChannelLost();
    CObjectBase* ownerObject_ = nullptr;
    // The receive thread's id while it runs (0 before and after). A close
    // from a callback on that thread leaves the thread in the middle of its
    // pass: the channel then keeps a reference of its own until the
    // thread's end hook, so that it outlives the pass.
    std::atomic<uint32_t> receiveThreadId_{0};
    std::atomic<bool> releaseAtThreadEnd_{false};
};
