#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/PtrQueue.h"
#include "netclient/base/ReceiveThread.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/TcpStream.h"

// The receive thread of an outgoing client.
class CTcpClientThread final : public CReceiveThread {
public:
    using CReceiveThread::CReceiveThread;
};

// The outgoing TCP connection of the library: connects with an optional
// time-out, receives frames or raw chunks on its own thread and sends data
// cut into frames like CTcpConnection. Hooks run on the receive thread,
// except the end hook of a Disconnect (or DisconnectWithoutWait) that finds
// the thread waiting between passes (that one runs on the disconnecting
// thread) and OnRawData during ReceiveInPlace, on the caller reading in the
// thread's place, which takes there only what the caller waits for.
class CTcpClient : private IReceiveOwner {
public:
    CTcpClient();
    // Disconnects and waits until no receive thread of this client runs.
    virtual ~CTcpClient();
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    virtual int AddRef();
    virtual int Release();
    // After every receive pass that answered 0 (a pass ends once data has
    // been handed over or a stop arrived).
    void OnReceivePass() override;
    virtual void OnThreadStart(uint32_t threadId);
    virtual void OnThreadEnd(uint32_t threadId, int result);
    // The receive thread ended with an error and itself closed the connection.
    virtual void OnConnectionLost();
    virtual int OnPacket(const unsigned char* data, uint32_t length);
    virtual int OnRawData(const unsigned char* data, uint32_t length);

    // timeoutMs -1: blocking connect without limit. 0 or -2, -500, -507,
    // -508, -520, -522, -523 (refused or failed after the wait), -524.
    // With receiveNow false the receive thread is made but only set going by
    // the first ReceiveInPlace, which reads the first answer itself: a caller
    // that sends a request at once and waits for its answer spares a thread
    // wake-up.
    int Connect(const CTcpSocketConfig& options, bool rawMode, int timeoutMs, bool receiveNow = true);
    // -521 when not connected; else the thread is stopped, the socket closed,
    // 0. Either way it returns (unless called from this client's own hooks)
    // only when no hook of this client runs any more, so a subclass calls it
    // first in its destructor; the caller must not hold a lock its hooks take.
    // In a forked child, of a connection the parent made: only the child's
    // copy of the socket is closed. No lock of the connection is taken (a
    // parent's send waiting for room holds the send lock for good there), a
    // loan to a parent's thread and the end hooks of the parent's threads
    // are not waited for, the receive thread's object is left as it is
    // (unless its procedure is the caller's), and the socket is not shut
    // down, since that would end the parent's connection too.
    // Called from a hook that runs during a ReceiveInPlace, it ends the
    // connection when that read returns.
    int Disconnect();
    // As Disconnect, but a receive thread in a pass or a hook is not waited
    // for: the close of an open that failed while the data right behind its
    // answer may be in a callback that waits for a lock the opener holds.
    // Such a thread is asked to stop and left to end the connection itself
    // once its pass is over, as when the connection is lost: its end hook
    // disconnects (closing the socket, shut down at once here) and runs
    // OnThreadEnd and OnConnectionLost; nobody waits for it but the
    // library's unload. -526 then; the connection counts as connected until
    // that end hook. Otherwise as Disconnect, whose other waits are for end
    // hooks and for a loan to end.
    int DisconnectWithoutWait();
    int CanReceive(uint16_t pollMs) override;
    // One receive pass (see TcpStream.h); -2 without buffer.
    int Receive(int timeoutMs);
    // Waits until done() holds or timeoutMs (-1: no limit) of the library
    // clock have passed, reading the stream on the calling thread in the
    // receive thread's place. For a caller that waits for an answer, which
    // then needs no hand-over from the receive thread. The caller's hooks
    // take only that answer: OnRawData holds back (HoldBack) what is not for
    // the caller, which ends the read, and the receive thread delivers it.
    // 1: done; 0: time ran out; -1: the stream was not lent (the receive
    // thread is in a pass or has held bytes to deliver, or none runs) or was
    // given back early (a stop, a closed peer, a failed read, held bytes), so
    // the caller waits for the receive thread as usual.
    int ReceiveInPlace(const std::function<bool()>& done, int32_t timeoutMs);

    int Send(const void* data, uint32_t length);
    int SendHeadBody(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength);
    int SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths);
    int SendFrame(const unsigned char* frame);                      // -521 when not connected
    int SendAll(const void* data, uint32_t length, int timeoutMs);  // -521 when not connected

    std::string GetLocalIpString() const;
    uint32_t GetLocalAddress() const { return localAddress_; }
    uint16_t GetLocalPort() const { return localPort_; }
    bool IsConnected() const { return connected_.load(); }
    // The system socket (-1 when disconnected), for options the class leaves alone.
    int GetSocket();
    const CTcpSocketConfig& Options() const { return options_; }
    // The send time-out of the options in force from the next send on (-1:
    // no limit; a send without limit ends when the connection is closed).
    void SetSendTimeout(int32_t ms);
    bool IsRawMode() const { return rawMode_; }
    std::shared_ptr<CLiveThreads> LiveThreads() { return liveThreads_; }

protected:
    // Whether the calling thread is in a pass of ReceiveInPlace.
    bool ReadingInPlace() const { return inPlacePass_.load(); }
    // From OnRawData during a pass of ReceiveInPlace, which then answers
    // netbase::kSinkHeld: the bytes it did not take (possibly none) go to the
    // receive thread, which hands them to OnRawData before it reads the
    // socket again; the in-place read ends and lends nothing until then.
    void HoldBack(const unsigned char* data, uint32_t length);

private:
    int ReceiveOnThread(int socket, int wakeFd, bool wait, size_t& taken) override;
    uint16_t ReceivePollMs() const override;
    void ReceiveThreadStarted(const CNetEndpoint& peer, uint32_t threadId) override;
    void ReceiveThreadEnded(CThreadBase* thread, const CNetEndpoint& peer, uint32_t threadId,
                            int result) override;
    // One pass on a given socket: the receive thread reads the socket it was
    // started for, whatever Disconnect and Connect do to the field meanwhile.
    int ReceivePass(int socket, int timeoutMs, int wakeFd, size_t* taken = nullptr);
    int SendPieces(const netbase::Piece* pieces, size_t count);
    int SendFrameLocked(const unsigned char* frame);
    // Sets going a receive thread that Connect left waiting.
    void StartHeldReceiving();
    int FailConnect(int code);
    int EndConnection(bool leaveBusyThread);
    int EndParentsConnection();
    int OpenSocket(int timeoutMs);

    uint32_t localAddress_ = 0;
    uint16_t localPort_ = 0;
    CTcpClientThread* receiveThread_ = nullptr;
    int socket_ = -1;
    CTcpSocketConfig options_;
    CSyncLock stateLock_;
    CSyncLock sendLock_;
    // Read before the state lock is taken (whether to take it), by a
    // Disconnect that may run while another thread connects.
    std::atomic<bool> threaded_{true};
    std::atomic<bool> connected_{false};
    std::atomic<bool> sendWithoutLimit_{false};  // set by SetSendTimeout(-1)
    bool receivingHeld_ = false;                 // under the state lock
    // The thread reading in the receive thread's place (0: none), and what a
    // Disconnect from one of its hooks leaves to the end of that read.
    std::atomic<uint32_t> borrower_{0};
    CTcpClientThread* endAfterLoan_ = nullptr;
    std::atomic<bool> inPlacePass_{false};
    // Bytes an in-place read stopped in front of, for the receive thread.
    std::mutex heldMutex_;
    std::vector<unsigned char> held_;
    std::atomic<bool> holding_{false};
    int closeAfterLoan_ = -1;
    bool rawMode_ = true;
    netbase::ReceiveState state_;
    unsigned char* buffer_ = nullptr;
    CBufferPool bufferPool_;
    std::atomic<int> refCount_{0};
    std::shared_ptr<CLiveThreads> liveThreads_ = std::make_shared<CLiveThreads>();
    // The fork generation of the last Connect (ForkGeneration): in a forked
    // child an earlier one makes the connection the parent's.
    uint32_t madeIn_ = ForkGeneration();
};
