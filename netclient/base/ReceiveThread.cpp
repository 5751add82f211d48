#include "netclient/base/ReceiveThread.h"

#include <sys/eventfd.h>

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
    // An owner that sees the stream given back (EndLoan reads the phase
    // without the lock) may dispose of this thread while the borrower's
    // GiveBack still notifies under the lock: taking the lock once lets that
    // notify end before the condition variable goes.
    {
        std::lock_guard<std::mutex> settled(lentMutex_);
    }
    live_->Leave(this);
}

int CReceiveThread::Run()
{
    if (int r = owner_->CanReceive(owner_->ReceivePollMs()))
        return r;
    if (IsStopRequested())
        return 0;
    if (WakeFd() >= 0) {
        // After a pass that took data, what is there already is taken
        // without waiting: a stream under way goes from pass to pass without
        // a readiness wait. Otherwise (an answer, or the first pass) the
        // thread parks at once, where an owner that closes can let it go.
        if (tookData_) {
            size_t taken = 0;
            if (int r = owner_->ReceiveOnThread(socket_, WakeFd(), false, taken))
                return r;
            tookData_ = taken > 0;
            if (tookData_) {
                if (!IsStopRequested())
                    owner_->OnReceivePass();
                return 0;
            }
        }
        // Parked until the stream or the stop has something; a failed wait
        // is left to the pass, which waits again and reports it.
        int busy = kBusy;
        phase_.compare_exchange_strong(busy, kParked);
        for (;;) {
            WaitWhileLent();
            const int lent = lentResult_.exchange(0);
            // Parked, the owner may be gone at any moment (LetGo): whether
            // bytes were left to this thread is its own flag, not asked of
            // the owner.
            if (lent == 0 && !kicked_.load())
                netbase::WaitReadable(socket_, -1, WakeFd());
            int parked = kParked;
            if (phase_.compare_exchange_strong(parked, kBusy)) {
                // The kick stays set until the pass that takes the bytes.
                if (kicked_.exchange(false))
                    DrainKick();
                if (lent != 0)
                    return lent;
                break;
            }
            if (parked == kLetGo) {
                WaitTerminated();  // LetGo's next step
                return 0;
            }
            // Lent again meanwhile: a result not yet acted on waits for the
            // stream to come back.
            int none = 0;
            if (lent != 0)
                lentResult_.compare_exchange_strong(none, lent);
        }
        if (IsStopRequested())
            return 0;
    }
    size_t taken = 0;
    if (int r = owner_->ReceiveOnThread(socket_, WakeFd(), true, taken))
        return r;
    tookData_ = taken > 0;
    if (IsStopRequested())
        return 0;
    owner_->OnReceivePass();
    return 0;
}

void CReceiveThread::WaitWhileLent()
{
    if (phase_.load() != kLent)
        return;  // every pass of a stream comes here: no lock when nothing is lent
    std::unique_lock<std::mutex> lock(lentMutex_);
    givenBack_.wait(lock, [&] { return phase_.load() != kLent; });
}

void CReceiveThread::Kick()
{
    kicked_.store(true);
    eventfd_write(WakeFd(), 1);
}

void CReceiveThread::DrainKick()
{
    // A stop sets its flag before it makes the descriptor readable: one that
    // came meanwhile is seen here and its wake-up put back.
    eventfd_t drained;
    eventfd_read(WakeFd(), &drained);
    if (IsStopRequested())
        eventfd_write(WakeFd(), 1);
}

bool CReceiveThread::LeaveIdle(int to, int& from)
{
    from = kParked;
    if (phase_.compare_exchange_strong(from, to))
        return true;
    return from == kFresh && phase_.compare_exchange_strong(from, to);
}

bool CReceiveThread::Borrow()
{
    if (lentResult_.load() != 0)
        return false;  // the thread is about to end
    int from = kParked;
    if (!LeaveIdle(kLent, from))
        return false;
    lentFrom_ = from;  // read back by GiveBack on the same thread
    return true;
}

void CReceiveThread::GiveBack(int result)
{
    // Notified under the lock: a waiter that sees the stream back may go on
    // to delete this object, condition variable included.
    std::lock_guard<std::mutex> guard(lentMutex_);
    if (result != 0)
        lentResult_.store(result);
    phase_.store(lentFrom_);
    givenBack_.notify_all();
}

void CReceiveThread::EndLoan()
{
    if (phase_.load() != kLent)
        return;
    RequestStop();
    WaitWhileLent();
}

bool CReceiveThread::LetGo(bool& started)
{
    int from = kParked;
    if (!LeaveIdle(kLetGo, from))
        return false;
    started = from == kParked;
    // The thread may see the phase before the termination below: it waits
    // for it (WaitTerminated), since a procedure that went on meanwhile
    // would find itself neither stopped nor terminated and run another pass,
    // or the end hook, on an owner that may be gone once this returns.
    // The socket may be closed and its number reused once this returns: the
    // thread, woken by the stop, only finds the phase changed and ends.
    Terminate();
    ReturnsSoon();
    live_->Leave(this);
    return true;
}

void CReceiveThread::OnThreadStart(uint32_t threadId)
{
    for (;;) {
        WaitWhileLent();  // the borrower may be running hooks
        int fresh = kFresh;
        if (phase_.compare_exchange_strong(fresh, kBusy))
            break;
        if (fresh == kLetGo) {
            WaitTerminated();  // let go before it ran: no hook at all, and no pass
            return;
        }
    }
    owner_->ReceiveThreadStarted(peer_, threadId);
}

void CReceiveThread::OnThreadEnd(uint32_t threadId, int result)
{
    const CNetEndpoint peer = peer_;
    owner_->ReceiveThreadEnded(this, peer, threadId, result);
}
