#include "netclient/base/ReceiveThread.h"

#include "netclient/base/SocketUtil.h"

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
    changed_.wait(lock, [&] { return live_.empty() || (live_.size() == 1 && live_.count(self) == 1); });
}

CReceiveThread::CReceiveThread(IReceiveOwner* owner, int socket, const CNetEndpoint& peer,
                               std::shared_ptr<CLiveThreads> live)
    : owner_(owner), socket_(socket), peer_(peer), live_(std::move(live))
{
    live_->Enter(this);
}

CReceiveThread::~CReceiveThread()
{
    Stop();
    live_->Leave(this);
}

int CReceiveThread::Run()
{
    if (int r = owner_->CanReceive(owner_->ReceivePollMs()))
        return r;
    if (IsStopRequested())
        return 0;
    if (WakeFd() >= 0) {
        // Parked until the stream or the stop has something; a failed wait
        // is left to the pass, which waits again and reports it.
        phase_.store(kParked);
        netbase::WaitReadable(socket_, -1, WakeFd());
        int parked = kParked;
        if (!phase_.compare_exchange_strong(parked, kBusy))
            return 0;  // let go: the stop is already requested
        if (IsStopRequested())
            return 0;
    }
    if (int r = owner_->ReceiveOnThread(socket_, WakeFd()))
        return r;
    if (IsStopRequested())
        return 0;
    owner_->OnReceivePass();
    return 0;
}

bool CReceiveThread::LetGo()
{
    int parked = kParked;
    if (!phase_.compare_exchange_strong(parked, kLetGo))
        return false;
    // The socket may be closed and its number reused once this returns: the
    // thread, woken by the stop, only finds the phase changed and ends.
    Terminate();
    live_->Leave(this);
    return true;
}

void CReceiveThread::OnThreadStart(uint32_t threadId)
{
    owner_->ReceiveThreadStarted(peer_, threadId);
}

void CReceiveThread::OnThreadEnd(uint32_t threadId, int result)
{
    const CNetEndpoint peer = peer_;
    owner_->ReceiveThreadEnded(this, peer, threadId, result);
}
