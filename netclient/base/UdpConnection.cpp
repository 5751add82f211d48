/*
 * Runs a UDP socket with a receive thread of its own. Open prepares the buffer pool, the socket
 * and the thread in that order, and Close ends the thread before it closes the socket the thread
 * reads. In between, each Run of the thread is one ReceivePass, which reads datagrams into the
 * socket's list and then calls OnIdle, where an owner usually takes them. Sends, destinations and
 * groups go to the socket under its own lock, after a check of open_.
 */
#include "netclient/base/UdpConnection.h"

#include <new>

#include "netclient/base/NetBaseErrors.h"

namespace {

constexpr int kWaitWithoutDeadline = -1;

}  // namespace

CUdpRecvThread::~CUdpRecvThread()
{
    // Stops while the object is still a CUdpRecvThread; once this body ends, virtual calls no
    // longer reach Run and the hooks above.
    Stop();
}

int CUdpRecvThread::Run()
{
    return owner_->ReceivePass(WakeFd());
}

void CUdpRecvThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnThreadStart(threadId);
}

void CUdpRecvThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnThreadEnd(threadId, result);
}

CUdpConnection::CUdpConnection() = default;

CUdpConnection::~CUdpConnection()
{
    // The derived part is already gone here, so a pass still running would reach only the base
    // hooks. An owner that overrides them has to close in its own destructor.
    Close(false);
}

void CUdpConnection::OnThreadStart(uint32_t) {}
void CUdpConnection::OnThreadEnd(uint32_t, int) {}

int CUdpConnection::OnError(int)
{
    return 0;
}

bool CUdpConnection::OnIdle()
{
    return true;
}

int CUdpConnection::ReceiveWaitMs()
{
    return kWaitWithoutDeadline;
}

int CUdpConnection::ReceivePass(int wakeFd)
{
    // The pass's only pause is the socket's wait (woken at a stop).
    if (int r = socket_.ReceivePending(wakeFd, ReceiveWaitMs()))
        return OnError(r);
    // A failed pass never gets here: OnError's answer stands in for it, and the base's 0 lets the
    // thread go on to another pass.
    return OnIdle() ? 0 : -1;
}

int CUdpConnection::Open(const CUdpConnectionConfig& config, const CUdpSocketConfig* socketConfig)
{
    if (open_)
        return NB_ALREADY_OPEN;
    options_ = config;
    // Close leaves the pool initialised, so an Open after a Close only sets the lock kind again.
    int rc = pool_.IsInitialised() ? pool_.SetLockKind(options_.poolLockKind)
                                   : pool_.Init(true, options_.poolLockKind);
    if (rc != NB_OK)
        return rc;
    if (int code = socket_.Init(options_.socketLockKind))
        return code;
    if (int code = socket_.Open(socketConfig)) {
        socket_.Close();
        socket_.Uninit();
        return code;
    }
    receiveThread_ = new (std::nothrow) CUdpRecvThread(this);
    if (receiveThread_ == nullptr) {
        socket_.Close();
        socket_.Uninit();
        return NB_NO_MEMORY;
    }
    receiveThread_->SetStopTimeout(options_.stopTimeoutMs);
    if (int code = receiveThread_->Start(true, true)) {
        socket_.Close();
        socket_.Uninit();
        delete receiveThread_;
        receiveThread_ = nullptr;
        return code;
    }
    // Both fields are set before Resume, so that a hook in the first pass finds the connection
    // open. With open_ still false its SendTo would answer NB_NOT_OPEN and its Close would do
    // nothing.
    open_ = true;
    openedIn_ = ForkGeneration();
    receiveThread_->Resume();
    return NB_OK;
}

void CUdpConnection::Close(bool terminate)
{
    if (!open_)
        return;
    // But for a close from a hook of the receive thread that forked, whose
    // procedure goes on in the child.
    if (openedIn_ != ForkGeneration() && CThreadBase::Current() != receiveThread_) {
        // The object is dropped without a delete, since its destructor would call Stop for a
        // thread this process does not have.
        receiveThread_ = nullptr;
        open_ = false;
        return;
    }
    CUdpRecvThread* thread = receiveThread_;
    receiveThread_ = nullptr;
    if (thread != nullptr) {
        if (terminate)
            thread->Terminate();
        else
            thread->Stop();
        // Nothing of the thread may run on once the socket is closed: the
        // stop wakes the pass's wait, and a pass reads a bounded number of
        // datagrams. From a hook of the thread
        // itself, Dispose defers the delete until the hook has returned.
        if (CThreadBase::Current() != thread)
            thread->WaitFinished();
        CThreadBase::Dispose(thread);
    }
    // After a close from OnIdle or OnError the pass does not touch the socket again: ReceivePass
    // only returns the hook's answer.
    socket_.Close();
    socket_.Uninit();
    open_ = false;
}

int CUdpConnection::SendAll(const void* data, uint32_t length)
{
    // Checked ahead of the socket's own rules: a send of length 0 answers NB_NOT_OPEN on a closed
    // connection, but 0 on an open one.
    if (!open_)
        return NB_NOT_OPEN;
    return socket_.SendAll(data, length);
}

int CUdpConnection::SendTo(const CNetEndpoint& endpoint, const void* data, uint32_t length)
{
    if (!open_)
        return NB_NOT_OPEN;
    return socket_.SendTo(endpoint.address(), endpoint.port(), data, length);
}

int CUdpConnection::AddDestination(const CNetEndpoint& endpoint)
{
    return open_ ? socket_.AddDestination(endpoint) : NB_NOT_OPEN;
}

int CUdpConnection::RemoveDestination(const CNetEndpoint& endpoint)
{
    return open_ ? socket_.RemoveDestination(endpoint) : NB_NOT_OPEN;
}

int CUdpConnection::JoinGroup(const CNetEndpoint& group)
{
    return open_ ? socket_.JoinGroup(group) : NB_NOT_OPEN;
}

int CUdpConnection::LeaveGroup(const CNetEndpoint& group)
{
    return open_ ? socket_.LeaveGroup(group) : NB_NOT_OPEN;
}

void CUdpConnection::ClearDestinations()
{
    if (open_)
        socket_.ClearDestinations();
}

void CUdpConnection::LeaveAllGroups()
{
    if (open_)
        socket_.LeaveAllGroups();
}

int CUdpConnection::GetDestinationCount()
{
    // A closed connection answers 0, the same as an open one without destinations.
    return open_ ? socket_.GetDestinationCount() : 0;
}

bool CUdpConnection::IsTtlApplied()
{
    return open_ && socket_.IsTtlApplied();
}

uint32_t CUdpConnection::GetLocalAddress()
{
    return socket_.GetLocalAddress();
}

uint16_t CUdpConnection::GetLocalPort()
{
    return socket_.GetLocalPort();
}

CUdpRecvBuffer* CUdpConnection::PopReceived()
{
    return socket_.PopReceived();
}

void CUdpConnection::ReleaseBuffer(CUdpRecvBuffer* buffer)
{
    // Works after Close too, as open_ is not asked and the pool lives as long as the connection. A
    // buffer must therefore come back before the connection is destroyed.
    socket_.Recycle(buffer);
}
