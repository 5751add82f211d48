#include "netclient/base/TcpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SocketUtil.h"
#include "netclient/base/SyncObjects.h"

using netbase::Piece;

CTcpClient::CTcpClient() = default;

CTcpClient::~CTcpClient()
{
    Disconnect();
    liveThreads_->WaitIdle();
    bufferPool_.Uninit();
    delete[] buffer_;
    stateLock_.Destroy();
    sendLock_.Destroy();
}

int CTcpClient::AddRef()
{
    return ++refCount_;
}

int CTcpClient::Release()
{
    return --refCount_;
}

void CTcpClient::OnReceivePass() {}
void CTcpClient::OnThreadStart(uint32_t) {}
void CTcpClient::OnThreadEnd(uint32_t, int) {}
void CTcpClient::OnConnectionLost() {}

int CTcpClient::OnPacket(const unsigned char*, uint32_t)
{
    return 0;
}

int CTcpClient::OnRawData(const unsigned char*, uint32_t)
{
    return 0;
}

namespace {

int EnsureLock(CSyncLock& lock, bool kind)
{
    if (lock.IsCreated() && lock.Kind() != kind)
        lock.Destroy();
    if (lock.IsCreated())
        return NB_OK;
    return lock.Create(kind);
}

}  // namespace

int CTcpClient::FailConnect(int code)
{
    CAutoLock guard(&sendLock_);
    netbase::CloseSocket(socket_);
    return code;
}

// Creates and connects the socket (steps of Connect up to the connect wait).
int CTcpClient::OpenSocket(int timeoutMs)
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return NB_TCP_SOCKET_FAILED;
    if (options_.reuseAddress) {
        int on = 1;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (!netbase::SetReceiveBuffer(socket_, options_.receiveBufferBytes))
        return FailConnect(NB_TCP_RECV_BUFFER_REFUSED);
    if (!netbase::SetSendBuffer(socket_, options_.sendBufferBytes))
        return FailConnect(NB_TCP_SEND_BUFFER_REFUSED);
    if (timeoutMs != -1)
        netbase::SetBlocking(socket_, false);
    sockaddr_in peer{};
    netbase::FillAddress(peer, options_.address, options_.port);
    int rc;
    do {
        rc = connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    } while (rc != 0 && errno == EINTR && timeoutMs == -1);
    if (rc != 0) {
        if (errno == ECONNREFUSED)
            return FailConnect(NB_TCP_CONNECT_REFUSED);
        if (errno != EINPROGRESS && errno != EINTR)
            return FailConnect(NB_TCP_CONNECT_FAILED);
        netbase::Wait wait = netbase::WaitWritable(socket_, timeoutMs < 0 ? 0 : timeoutMs);
        if (wait == netbase::Wait::failed)
            return FailConnect(NB_TCP_CONNECT_REFUSED);
        if (wait == netbase::Wait::timeout)
            return FailConnect(NB_TCP_CONNECT_TIMEOUT);
        int pending = 0;
        socklen_t length = sizeof pending;
        if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
            return FailConnect(NB_TCP_CONNECT_REFUSED);
    }
    if (timeoutMs != -1)
        netbase::SetBlocking(socket_, true);
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        localAddress_ = ntohl(local.sin_addr.s_addr);
        localPort_ = ntohs(local.sin_port);
    }
    if (options_.keepAlive)
        netbase::SwitchKeepAlive(socket_, options_.keepAliveTimeMs, options_.keepAliveIntervalMs);
    return NB_OK;
}

int CTcpClient::Connect(const CTcpSocketConfig& options, bool rawMode, int timeoutMs, bool receiveNow)
{
    if (buffer_ == nullptr)
        buffer_ = new (std::nothrow) unsigned char[netbase::kMaxFrame];
    if (buffer_ == nullptr)
        return NB_NO_MEMORY;
    int rc = bufferPool_.IsInitialised() ? bufferPool_.SetLockKind(options.poolLockKind)
                                         : bufferPool_.Init(true, options.poolLockKind);
    if (rc != NB_OK)
        return rc;
    // A lock is re-made only while nobody can hold it: not while connected.
    if (!connected_) {
        if (int code = EnsureLock(sendLock_, options.connectionLockKind))
            return code;
        if (options.threadSafe) {
            if (int code = EnsureLock(stateLock_, options.ownerLockKind))
                return code;
        }
    }
    CAutoLock state(&stateLock_, threaded_);
    if (connected_)
        return NB_TCP_CONNECTED;
    options_ = options;
    threaded_ = options.threadSafe;
    rawMode_ = rawMode;
    if (int code = OpenSocket(timeoutMs))
        return code;
    if (threaded_) {
        receiveThread_ = new (std::nothrow)
            CTcpClientThread(this, socket_, CNetEndpoint(options_.address, options_.port), liveThreads_);
        if (receiveThread_ == nullptr)
            return FailConnect(NB_NO_MEMORY);
        receiveThread_->SetStopTimeout(uint32_t(options.threadStopTimeoutMs));
        if (int code = receiveThread_->Start(true, true, !receiveNow)) {
            delete receiveThread_;
            receiveThread_ = nullptr;
            return FailConnect(code);
        }
    }
    state_.Reset();
    {
        std::lock_guard<std::mutex> guard(heldMutex_);
        held_.clear();
        holding_ = false;
    }
    connected_ = true;
    madeIn_ = ForkGeneration();
    receivingHeld_ = threaded_ && !receiveNow;
    if (threaded_ && receiveNow)
        receiveThread_->Resume();
    return NB_OK;
}

int CTcpClient::Disconnect()
{
    return EndConnection(false);
}

int CTcpClient::DisconnectWithoutWait()
{
    return EndConnection(true);
}

int CTcpClient::EndConnection(bool leaveBusyThread)
{
    if (madeIn_ != ForkGeneration())
        return EndParentsConnection();
    CAutoLock state(&stateLock_, threaded_);
    if (!connected_) {
        // A receive thread that closed the connection itself may still be in
        // its end hooks: after Disconnect no hook of this client runs.
        state.Unlock();
        liveThreads_->WaitIdle();
        return NB_TCP_NOT_CONNECTED;
    }
    CTcpClientThread* thread = receiveThread_;
    const bool ownLoan = thread != nullptr && borrower_.load() == NetCurrentThreadId();
    bool letGo = false;
    bool started = false;
    if (leaveBusyThread && thread != nullptr && !ownLoan) {
        // Decided under the state lock, which the thread's end hook takes
        // first (it disconnects): a thread that is not let go here ends the
        // connection itself, however far it has got.
        letGo = thread->LetGo(started);
        if (!letGo) {
            thread->Disown();
            // The peer learns at once; the descriptor stays the thread's
            // until its end hook closes it, so its number is not reused
            // under a pass that may still read it.
            if (socket_ >= 0)
                shutdown(socket_, SHUT_RDWR);
            thread->RequestStop();
            return NB_TCP_CLOSING;
        }
    }
    connected_ = false;
    receivingHeld_ = false;
    receiveThread_ = nullptr;
    // The field is cleared at once, under the send lock so that no sender
    // uses it after; the descriptor itself is closed only once the receive
    // thread (which reads its own copy) has stopped, and a Connect meanwhile
    // makes a socket of its own.
    int socket;
    // A send waiting for room without limit holds the send lock: ending the
    // socket's sending side wakes it before the lock is asked for.
    if (socket_ >= 0 && sendWithoutLimit_)
        shutdown(socket_, SHUT_WR);
    {
        CAutoLock send(&sendLock_);
        socket = socket_;
        socket_ = -1;
    }
    state.Unlock();
    if (ownLoan) {
        // A hook of this thread's own in-place read: the stream is still in
        // its hands, so the thread and the socket go when that read returns.
        thread->RequestStop();
        endAfterLoan_ = thread;
        closeAfterLoan_ = socket;
        return NB_OK;
    }
    // A thread parked between passes (or not yet started) is let go rather
    // than woken and waited for; the end hook of one that had started runs
    // here, as it would have run before the thread ended.
    if (thread != nullptr && !letGo) {
        thread->EndLoan();
        letGo = thread->LetGo(started);
    }
    if (letGo && started)
        OnThreadEnd(thread->GetThreadId(), 0);
    CThreadBase::Dispose(thread);
    netbase::CloseSocket(socket);
    liveThreads_->WaitIdle();
    return NB_OK;
}

// In a forked child, of a connection the parent made: its threads stayed in
// the parent, which goes on using the socket. No lock of the connection is
// taken (a thread of the parent's may hold one for good here: the send lock
// while a send waits for room, even the state lock, held for a moment only);
// of the child's concurrent closes one wins.
int CTcpClient::EndParentsConnection()
{
    if (!connected_.exchange(false))
        return NB_TCP_NOT_CONNECTED;
    CTcpClientThread* thread = receiveThread_;
    receiveThread_ = nullptr;
    receivingHeld_ = false;
    int socket = socket_;
    socket_ = -1;
    // The receive thread's object is left as it is: deleting it would destroy
    // what a thread of the parent's may have waited on at the fork (a
    // condition variable that such a waiter never leaves here, whose
    // destruction waits for it for ever). Only when its procedure is the one
    // that forked (a close from a callback on it) does it end here as usual,
    // after its pass.
    if (thread != nullptr && thread == CThreadBase::Current())
        CThreadBase::Dispose(thread);
    netbase::CloseSocket(socket);
    return NB_OK;
}

int CTcpClient::CanReceive(uint16_t)
{
    return 0;
}

int CTcpClient::Receive(int timeoutMs)
{
    return ReceivePass(socket_, timeoutMs, -1);
}

int CTcpClient::ReceiveInPlace(const std::function<bool()>& done, int32_t timeoutMs)
{
    CTcpClientThread* thread = nullptr;
    int socket = -1;
    {
        // Under the state lock, so that Disconnect has not yet taken the
        // thread: from here it cannot end before GiveBack.
        CAutoLock state(&stateLock_, threaded_);
        // Held bytes come first, on the receive thread: a read now would
        // take newer bytes before them.
        if (connected_ && receiveThread_ != nullptr && !holding_ && receiveThread_->Borrow()) {
            thread = receiveThread_;
            socket = socket_;
            borrower_ = NetCurrentThreadId();
        }
    }
    if (thread == nullptr) {
        StartHeldReceiving();
        return -1;
    }
    CNetClock& clock = NetClock();
    const uint64_t deadline = timeoutMs < 0 ? UINT64_MAX : clock.NowMs() + uint64_t(timeoutMs);
    int answer = -1;
    int result = 0;
    bool held = false;
    while (result == 0) {
        if (done()) {
            answer = 1;
            break;
        }
        if (thread->IsStopRequested())
            break;
        const netbase::Wait ready = clock.WaitReadableUntil(socket, thread->WakeFd(), deadline);
        if (ready == netbase::Wait::timeout) {
            answer = 0;
            break;
        }
        if (ready != netbase::Wait::ready)
            break;
        inPlacePass_ = true;
        result = ReceivePass(socket, 0, -1);
        inPlacePass_ = false;
        if (result == netbase::kSinkHeld) {
            // The answer may have come in front of what was held.
            held = true;
            result = 0;
            answer = done() ? 1 : -1;
            break;
        }
        if (result == 0)
            OnReceivePass();
    }
    borrower_ = 0;
    if (held)
        thread->Kick();
    thread->GiveBack(result);
    if (endAfterLoan_ != nullptr) {
        // A hook disconnected: the stopped thread ends, then the socket goes.
        CThreadBase::Dispose(endAfterLoan_);
        netbase::CloseSocket(closeAfterLoan_);
        endAfterLoan_ = nullptr;
        closeAfterLoan_ = -1;
        liveThreads_->WaitIdle();
        return answer == 1 ? 1 : -1;
    }
    StartHeldReceiving();
    return answer;
}

void CTcpClient::StartHeldReceiving()
{
    {
        CAutoLock state(&stateLock_, threaded_);
        if (!receivingHeld_)
            return;
        receivingHeld_ = false;
        // Under the state lock, so that Disconnect cannot dispose of it
        // meanwhile.
        if (receiveThread_ == nullptr || receiveThread_->Resume() >= 0)
            return;
    }
    // The system gave no thread: nobody would ever read the connection.
    if (Disconnect() == NB_OK)
        OnConnectionLost();
}

void CTcpClient::HoldBack(const unsigned char* data, uint32_t length)
{
    std::lock_guard<std::mutex> guard(heldMutex_);
    held_.insert(held_.end(), data, data + length);
    holding_ = true;
}

int CTcpClient::ReceiveOnThread(int socket, int wakeFd, bool wait, size_t& taken)
{
    if (holding_) {
        std::vector<unsigned char> bytes;
        {
            std::lock_guard<std::mutex> guard(heldMutex_);
            bytes.swap(held_);
            holding_ = false;
        }
        // Counted as taken even when empty, so that the next pass does not
        // wait: more may have come behind them.
        taken = bytes.size() + 1;
        return OnRawData(bytes.data(), uint32_t(bytes.size()));
    }
    // The stop wakes the thread through wakeFd, so an idle client waits
    // without a time-out; only without that descriptor does it poll.
    if (!wait)
        return ReceivePass(socket, 0, wakeFd, &taken);
    return ReceivePass(socket, wakeFd >= 0 ? -1 : ReceivePollMs(), wakeFd, &taken);
}

uint16_t CTcpClient::ReceivePollMs() const
{
    return uint16_t(options_.receivePollMs);
}

void CTcpClient::ReceiveThreadStarted(const CNetEndpoint&, uint32_t threadId)
{
    OnThreadStart(threadId);
}

void CTcpClient::ReceiveThreadEnded(CThreadBase*, const CNetEndpoint&, uint32_t threadId, int result)
{
    // Still connected, the thread ends the connection itself: it was lost,
    // or an owner that would not wait left the end to this thread
    // (DisconnectWithoutWait), which stopped it with result 0.
    const int disconnected = Disconnect();
    OnThreadEnd(threadId, result);
    if (disconnected == 0)
        OnConnectionLost();
}

int CTcpClient::ReceivePass(int socket, int timeoutMs, int wakeFd, size_t* taken)
{
    if (buffer_ == nullptr)
        return NB_NO_MEMORY;
    netbase::ReceiveSink sink{[this](const unsigned char* d, uint32_t n) { return OnPacket(d, n); },
                              [this](const unsigned char* d, uint32_t n) { return OnRawData(d, n); }};
    return netbase::ReceivePass(socket, rawMode_, state_, buffer_, timeoutMs, wakeFd, sink, taken);
}

int CTcpClient::SendPieces(const Piece* pieces, size_t count)
{
    CAutoLock guard(&sendLock_);
    auto* frame = static_cast<unsigned char*>(bufferPool_.Pop());
    if (frame == nullptr)
        frame = new (std::nothrow) unsigned char[netbase::kFrameBufferBytes];
    if (frame == nullptr)
        return NB_NO_MEMORY;
    int rc =
        netbase::CutIntoFrames(pieces, count, frame, [this](unsigned char* f) { return SendFrameLocked(f); });
    if (bufferPool_.Push(frame) != NB_OK)
        delete[] frame;
    return rc;
}

int CTcpClient::Send(const void* data, uint32_t length)
{
    Piece piece{data, length};
    return SendPieces(&piece, 1);
}

int CTcpClient::SendHeadBody(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength)
{
    Piece pieces[2] = {{head, headLength}, {body, bodyLength}};
    return SendPieces(pieces, 2);
}

int CTcpClient::SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths)
{
    std::vector<Piece> list;
    const size_t count = pieces.size() < lengths.size() ? pieces.size() : lengths.size();
    for (size_t i = 0; i < count; ++i)
        list.push_back(Piece{pieces[i], lengths[i]});
    return SendPieces(list.data(), list.size());
}

int CTcpClient::SendFrame(const unsigned char* frame)
{
    CAutoLock guard(&sendLock_);
    return SendFrameLocked(frame);
}

int CTcpClient::SendFrameLocked(const unsigned char* frame)
{
    if (!connected_)
        return NB_TCP_NOT_CONNECTED;
    if (frame == nullptr)
        return NB_NULL;
    const uint32_t length = netbase::ReadPrefix(frame);
    if (length == 0)
        return NB_OK;
    if (length > netbase::kMaxFrame)
        return NB_TCP_FRAME_TOO_LONG;
    if (rawMode_)
        return SendAll(frame + 4, length, options_.sendTimeoutMs);
    return SendAll(frame, length + 4, options_.sendTimeoutMs);
}

int CTcpClient::SendAll(const void* data, uint32_t length, int timeoutMs)
{
    CAutoLock guard(&sendLock_);
    if (!connected_)
        return NB_TCP_NOT_CONNECTED;
    if (length == 0)
        return NB_OK;
    if (data == nullptr)
        return NB_NULL;
    if (length > (rawMode_ ? netbase::kMaxFrame : netbase::kMaxFrame + 4))
        return NB_TCP_FRAME_TOO_LONG;
    return netbase::SendWhole(socket_, data, length, timeoutMs);
}

void CTcpClient::SetSendTimeout(int32_t ms)
{
    CAutoLock guard(&sendLock_);
    options_.sendTimeoutMs = ms;
    sendWithoutLimit_ = ms < 0;
}

int CTcpClient::GetSocket()
{
    CAutoLock guard(&sendLock_);
    return socket_;
}

std::string CTcpClient::GetLocalIpString() const
{
    return Ipv4Text(localAddress_);
}
