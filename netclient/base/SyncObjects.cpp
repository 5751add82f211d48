/*
 * Builds the library's locks, semaphore, events and reader-writer lock from standard mutexes and
 * condition variables, with timed waits measured on NetClock. An event wait puts a record from its
 * own stack on each event's list, Set marks and wakes those records, and the waiter then looks
 * again for an event to take. CRWLock keeps its counts under one mutex and parks threads on two
 * semaphores; Unlock books the next holders before it wakes them, so a lock with threads queued is
 * never seen free.
 */
#include "netclient/base/SyncObjects.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/ThreadBase.h"

uint32_t NetCurrentThreadId()
{
    // Asked of the system once per thread, then kept, which keeps the owner checks in CRWLock
    // cheap.
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

namespace {

// A deadline for a wait of timeoutMs; -1 means none.
uint64_t DeadlineFor(int32_t timeoutMs)
{
    if (timeoutMs < 0)
        return std::numeric_limits<uint64_t>::max();
    return NetClock().NowMs() + uint64_t(timeoutMs);
}

}  // namespace

CSyncLock::~CSyncLock()
{
    Destroy();
}

int CSyncLock::Create(bool kind)
{
    if (IsCreated())
        return NB_LOCK_EXISTS;
    mutex_.reset(new (std::nothrow) std::recursive_mutex);
    if (!mutex_)
        return NB_LOCK_CREATE_FAILED;
    kind_ = kind;
    // Set last, with release order: a thread that sees it through IsCreated also sees the mutex
    // and the kind.
    created_.store(true, std::memory_order_release);
    return NB_OK;
}

bool CSyncLock::Destroy()
{
    if (!IsCreated())
        return false;
    // Nobody may hold the lock or be taking it here, since the mutex goes next; later calls find
    // the flag down and answer NB_LOCK_NOT_CREATED.
    created_.store(false, std::memory_order_release);
    mutex_.reset();
    return !kind_;
}

int CSyncLock::Lock()
{
    if (!IsCreated())
        return NB_LOCK_NOT_CREATED;
    mutex_->lock();
    return NB_OK;
}

int CSyncLock::Unlock()
{
    if (!IsCreated())
        return NB_LOCK_NOT_CREATED;
    // Must run on the thread that locked, as std::recursive_mutex requires.
    mutex_->unlock();
    return NB_OK;
}

CAutoLock::CAutoLock(CSyncLock* lock, bool lockNow) : lock_(lock)
{
    if (lockNow)
        Lock();
}

CAutoLock::~CAutoLock()
{
    Unlock();
}

bool CAutoLock::Lock()
{
    if (lock_ == nullptr)
        return false;
    // A repeated Lock takes nothing more, so this holder owes the recursive mutex at most one
    // unlock.
    if (!held_)
        held_ = lock_->Lock() == NB_OK;
    return held_;
}

bool CAutoLock::Unlock()
{
    if (lock_ == nullptr)
        return true;
    if (held_)
        held_ = lock_->Unlock() != NB_OK;
    return !held_;
}

void CCountingSemaphore::Acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return count_ > 0; });
    --count_;
}

int32_t CCountingSemaphore::AcquireAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return count_ > 0; });
    const int32_t taken = count_;
    count_ = 0;
    return taken;
}

bool CCountingSemaphore::TryAcquireFor(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    CNetClock& clock = NetClock();
    if (!clock.WaitUntil(lock, cv_, clock.NowMs() + timeoutMs, [&] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

bool CCountingSemaphore::Release(int32_t n)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Compared by subtraction, since count_ + n could overflow. With maximum 10 and count 8, a
    // release of 3 is refused because 8 > 7, and one of 2 passes.
    if (n <= 0 || count_ > maximum_ - n)
        return false;
    count_ += n;
    if (n == 1)
        cv_.notify_one();
    else
        cv_.notify_all();
    return true;
}

// One thread waiting on one or more events.
struct CEvent::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex; it keeps a Set that comes before the thread sleeps from being lost.
    bool kicked = false;
};

void CEvent::Set()
{
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
    // In a forked child the waiters registered before the fork belong to
    // threads that stayed in the parent: their records are gone with their
    // stacks (a new thread may run on that memory now), so they are dropped
    // unread.
    const uint32_t generation = ForkGeneration();
    waiters_.erase(std::remove_if(waiters_.begin(), waiters_.end(),
                                  [&](const Registered& r) { return r.generation != generation; }),
                   waiters_.end());
    for (const Registered& registered : waiters_) {
        Waiter* waiter = registered.waiter;
        {
            std::lock_guard<std::mutex> inner(waiter->mutex);
            waiter->kicked = true;
        }
        // Woken with its own lock free, the waiter does not go back to sleep
        // on it; it cannot go away meanwhile, since it leaves the list under
        // this event's lock.
        waiter->cv.notify_one();
    }
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool CEvent::IsSet()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
}

// The caller holds mutex_, so that of several woken waiters just one finds an auto-reset event
// still set.
bool CEvent::TakeLocked()
{
    if (!set_)
        return false;
    if (!manualReset_)
        set_ = false;
    return true;
}

bool CEvent::Wait(int32_t timeoutMs)
{
    CEvent* self = this;
    return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

int WaitForAnyEvent(CEvent* const* events, int count, int32_t timeoutMs)
{
    if (events == nullptr || count <= 0)
        return -1;
    const uint64_t deadline = DeadlineFor(timeoutMs);
    const uint32_t generation = ForkGeneration();
    CEvent::Waiter waiter;
    // Has to run before the wait returns, as the lists point into this stack frame. It locks one
    // event at a time, so callers may pass the same events in different orders.
    auto leaveAll = [&](int upTo) {
        for (int i = 0; i < upTo; ++i) {
            std::lock_guard<std::mutex> guard(events[i]->mutex_);
            auto& list = events[i]->waiters_;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const CEvent::Registered& r) { return r.waiter == &waiter; }),
                       list.end());
        }
    };
    for (;;) {
        // Take the first set event, or register with all of them.
        for (int i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> guard(events[i]->mutex_);
            if (events[i]->TakeLocked()) {
                // No registration exists at this point, so this removes nothing; a bound above i
                // would lock this event's mutex twice.
                leaveAll(0);
                return i;
            }
        }
        bool setMeanwhile = false;
        int registered = 0;
        for (; registered < count && !setMeanwhile; ++registered) {
            std::lock_guard<std::mutex> guard(events[registered]->mutex_);
            // Checked again under the lock that guards the list: a Set since the scan above either
            // shows here or finds the waiter registered.
            setMeanwhile = events[registered]->set_;
            if (!setMeanwhile)
                events[registered]->waiters_.push_back({&waiter, generation});
        }
        if (setMeanwhile) {
            leaveAll(registered);
            continue;
        }
        bool kicked;
        {
            std::unique_lock<std::mutex> lock(waiter.mutex);
            kicked = NetClock().WaitUntil(lock, waiter.cv, deadline, [&] { return waiter.kicked; });
            // Cleared while still registered. A Set that lands before leaveAll raises it again,
            // which at worst costs one extra round.
            waiter.kicked = false;
        }
        // A kick only says that some event was set. Another thread may have taken it already, in
        // which case the loop waits again towards the same deadline.
        leaveAll(count);
        if (!kicked) {
            // One last look: an event set just at the deadline still counts.
            for (int i = 0; i < count; ++i) {
                std::lock_guard<std::mutex> guard(events[i]->mutex_);
                if (events[i]->TakeLocked())
                    return i;
            }
            return -1;
        }
    }
}

// A thread that holds only a read lock must not call this: it would queue behind its own read,
// which then never ends.
void CRWLock::LockWrite()
{
    const uint32_t me = NetCurrentThreadId();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!writerActive_ && activeReaders_ == 0) {
            writerActive_ = true;
            ownerThreadId_ = me;
            ownerRecursion_ = 1;
            return;
        }
        if (writerActive_ && ownerThreadId_ != 0 && ownerThreadId_ == me) {
            ++ownerRecursion_;
            return;
        }
        ++waitingWriters_;
    }
    // Waits with mutex_ free, because Unlock needs it. Unlock has already made this writer active
    // and taken it off the queue, so only the owner fields remain to be filled in.
    writerSemaphore_.Acquire();
    std::lock_guard<std::mutex> guard(mutex_);
    ownerThreadId_ = me;
    ownerRecursion_ = 1;
}

void CRWLock::LockRead()
{
    const uint32_t me = NetCurrentThreadId();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A waiting writer stops even a thread that already reads, so a nested read lock can block
        // for good once a writer has queued.
        if (!writerActive_ && waitingWriters_ == 0) {
            ++activeReaders_;
            return;
        }
        if (writerActive_ && ownerThreadId_ != 0 && ownerThreadId_ == me) {
            ++ownerRecursion_;
            return;
        }
        ++waitingReaders_;
    }
    // Nothing to update afterwards: Unlock counted this reader as active before releasing it.
    readerSemaphore_.Acquire();
}

// Only a writer's identity is checked. A reader's release just lowers the count, and on an idle
// lock the call changes nothing.
void CRWLock::Unlock()
{
    int32_t releaseReaders = 0;
    bool releaseWriter = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (writerActive_) {
            if (ownerThreadId_ != NetCurrentThreadId())
                throw CRWLockMisuse();
            if (--ownerRecursion_ > 0)
                return;
            ownerThreadId_ = 0;
            writerActive_ = false;
        } else if (activeReaders_ > 0) {
            --activeReaders_;
        }
        if (!writerActive_ && activeReaders_ == 0) {
            if (waitingWriters_ > 0) {
                writerActive_ = true;
                // Matches no thread, so until the woken writer enters its own number, newcomers
                // queue and a stray Unlock throws.
                ownerThreadId_ = 0xFFFFFFFFu;
                ownerRecursion_ = 0;
                --waitingWriters_;
                releaseWriter = true;
            } else if (waitingReaders_ > 0) {
                // With a writer active and one writer and three readers queued, the first Unlock
                // passes the lock to the writer; that writer's Unlock then turns three waiting
                // readers into three active ones and releases three permits.
                activeReaders_ = waitingReaders_;
                releaseReaders = int32_t(waitingReaders_);
                waitingReaders_ = 0;
            }
        }
    }
    // Released after mutex_ is free, so the woken writer does not run straight into it. A permit
    // given before the thread reaches Acquire is kept by the count.
    if (releaseWriter)
        writerSemaphore_.Release(1);
    if (releaseReaders > 0)
        readerSemaphore_.Release(releaseReaders);
}

uint32_t CRWLock::WaitingReaders()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waitingReaders_;
}

uint32_t CRWLock::WaitingWriters()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waitingWriters_;
}

bool CRWAutoLock::LockRead()
{
    if (lock_ == nullptr || held_)
        return false;
    held_ = true;
    lock_->LockRead();
    return true;
}

bool CRWAutoLock::LockWrite()
{
    if (lock_ == nullptr || held_)
        return false;
    held_ = true;
    lock_->LockWrite();
    return true;
}

void CRWAutoLock::Unlock()
{
    if (!held_)
        return;
    // Cleared first: should Unlock throw CRWLockMisuse, the destructor does not try again.
    held_ = false;
    lock_->Unlock();
}
