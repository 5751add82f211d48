/*
 * Holds the bodies of the TCP worker threads: one accepts connections, the others receive for an
 * accepted connection or an outgoing client. A Run is one bounded pass that waits, looks for a
 * stop request and hands what came to the owner. The two receiving kinds register in a shared
 * CLiveThreads from construction to destruction, which lets an owner wait for them before it goes
 * away.
 */
#include "netclient/base/WorkerThreads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "netclient/base/SocketUtil.h"
#include "netclient/base/TcpClient.h"
#include "netclient/base/TcpConnection.h"
#include "netclient/base/TcpListener.h"

void CLiveThreads::Enter(CThreadBase* thread)
{
    std::lock_guard<std::mutex> guard(mutex_);
    live_.insert(thread);
}

void CLiveThreads::Leave(CThreadBase* thread)
{
    std::lock_guard<std::mutex> guard(mutex_);
    live_.erase(thread);
    changed_.notify_all();
}

void CLiveThreads::WaitIdle()
{
    CThreadBase* self = CThreadBase::Current();
    std::unique_lock<std::mutex> lock(mutex_);
    // A worker that calls this from its own hook is still in the set. Waiting for an empty set
    // would then block it for ever, so a set holding just the caller also counts as idle.
    changed_.wait(lock, [&] { return live_.empty() || (live_.size() == 1 && live_.count(self) == 1); });
}

CTcpAcceptThread::~CTcpAcceptThread()
{
    // Stop belongs in this destructor: in the base class's, the overrides of Run and the hooks
    // would already be gone.
    Stop();
}

int CTcpAcceptThread::Run()
{
    // The listener's Stop wakes this wait (the stop request and a shutdown
    // of the listening socket); the time-out bounds it anyway.
    const int listening = owner_->GetSocket();
    netbase::Wait wait = netbase::WaitReadable(listening, 1000, WakeFd());
    if (wait != netbase::Wait::ready)
        return 0;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    int accepted = accept4(listening, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    // A failed accept, for instance because the peer has already left, is not treated as a thread
    // error.
    if (accepted < 0)
        return 0;
    owner_->OnAccept(accepted, CNetEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)));
    return 0;
}

void CTcpAcceptThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnAcceptThreadStart(threadId);
}

void CTcpAcceptThread::OnThreadEnd(uint32_t threadId, int result)
{
    owner_->OnAcceptThreadEnd(threadId, result);
}

// The listener and peer are copied so that the hooks need not read them from the connection. live_
// is built from listener_, which must therefore stay declared before it.
CTcpConnectionThread::CTcpConnectionThread(CTcpConnection* connection)
    : listener_(connection->GetOwner()),
      connection_(connection),
      peer_(connection->GetPeer()),
      live_(listener_->LiveThreads())
{
    live_->Enter(this);
}

CTcpConnectionThread::~CTcpConnectionThread()
{
    // Stop comes before Leave, because WaitIdle may return as soon as the entry is gone, and the
    // end hook still uses the listener.
    Stop();
    live_->Leave(this);
}

int CTcpConnectionThread::Run()
{
    const uint16_t pollMs = uint16_t(listener_->Options().receivePollMs);
    if (int r = connection_->CanReceive(pollMs))
        return r;
    if (IsStopRequested())
        return 0;
    if (int r = connection_->ReceivePass(pollMs, WakeFd()))
        return r;
    // A stop may arrive during either receive call, so it is tested after each one, and a stopped
    // thread skips OnReceivePass.
    if (IsStopRequested())
        return 0;
    connection_->OnReceivePass();
    return 0;
}

void CTcpConnectionThread::OnThreadStart(uint32_t threadId)
{
    listener_->OnConnectionThreadStart(peer_, threadId);
}

void CTcpConnectionThread::OnThreadEnd(uint32_t threadId, int result)
{
    const CNetEndpoint peer = peer_;
    if (result != 0)
        listener_->DisconnectIfCurrent(connection_, this, peer.ToString(), result);
    listener_->OnConnectionThreadEnd(peer, threadId, result);
}

CTcpClientThread::CTcpClientThread(CTcpClient* owner)
    : owner_(owner), live_(owner->LiveThreads()), socket_(owner->GetSocket())
{
    live_->Enter(this);
}

CTcpClientThread::~CTcpClientThread()
{
    Stop();
    live_->Leave(this);
}

int CTcpClientThread::Run()
{
    const uint16_t pollMs = uint16_t(owner_->Options().receivePollMs);
    if (int r = owner_->CanReceive(pollMs))
        return r;
    if (IsStopRequested())
        return 0;
    if (int r = owner_->ReceivePass(socket_, pollMs, WakeFd()))
        return r;
    if (IsStopRequested())
        return 0;
    owner_->OnReceivePass();
    return 0;
}

void CTcpClientThread::OnThreadStart(uint32_t threadId)
{
    owner_->OnThreadStart(threadId);
}

void CTcpClientThread::OnThreadEnd(uint32_t threadId, int result)
{
    const int disconnected = owner_->Disconnect();
    owner_->OnThreadEnd(threadId, result);
    // The loss is reported only if the thread ended with an error and its own Disconnect returned
    // 0. An orderly end, or a nonzero Disconnect, stays silent.
    if (disconnected == 0 && result != 0)
        owner_->OnConnectionLost();
}
