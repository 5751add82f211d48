#include "netclient/base/ThreadBase.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/ThreadCache.h"

// Shared by the object and its procedure, so that a procedure that outlives
// a Stop still has its flags. Each is known to the fork handlers while it
// exists.
struct CThreadBase::Control {
    Control();
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool stopRequested = false;
    bool procedureActive = false;  // a procedure exists and has not returned
    bool abandoned = false;        // reported terminated; skip everything left
    bool deleteOnExit = false;     // the procedure deletes the object when it returns
    bool disowned = false;         // nobody waits for the procedure (Disown): the unload does
    bool stopOnDestroy = true;
    bool catchExceptions = true;
    bool idPublished = false;
    bool dispatched = false;  // a system thread was asked to run the procedure
    uint32_t threadId = 0;
    void* keptThread = nullptr;  // the thread cache's name of the thread running the procedure
    uint32_t stopTimeoutMs = 1000;
    int suspendCount = 0;
    int exitCode = 0;

    void EndAbsentLocked();
};

namespace {
thread_local CThreadBase* t_current = nullptr;
// Written by the fork handler in the child, where only the forking thread runs.
std::atomic<uint32_t> g_forkGeneration{0};
}  // namespace

// Every control block of the process. A forked child has none of the
// parent's threads, only the copy of what they left in memory: the
// procedures are marked as ended there, so that a stop, a destructor or the
// library's end in the child (a child that calls exit, as one whose exec
// failed does) does not wait for a thread that is not there. The control
// locks and the list's own are held over the fork, so that the child's
// copies are not taken half-way; the thread cache's lock is taken after
// them (a procedure calls into the cache under its control lock), which is
// why the cache's handlers are installed first: the fork runs the prepare
// handlers in the reverse order of their installation.
struct CThreadBase::Controls {
    std::mutex mutex;
    std::set<Control*> all;  // in address order: the fork takes their locks in that order

    static Controls& Get()
    {
        static Controls* controls = [] {
            threadcache::IdleCount();  // the cache's fork handlers first
            auto* made = new Controls;
            pthread_atfork(Prepare, Parent, Child);
            return made;
        }();
        return *controls;
    }
    static void Prepare()
    {
        Controls& controls = Get();
        controls.mutex.lock();
        for (Control* control : controls.all)
            control->mutex.lock();
    }
    static void Parent()
    {
        Controls& controls = Get();
        for (Control* control : controls.all)
            control->mutex.unlock();
        controls.mutex.unlock();
    }
    // The thread that forked goes on in the child: its own procedure (a
    // fork from a callback on a library thread) is still there.
    static void Child()
    {
        g_forkGeneration.fetch_add(1, std::memory_order_relaxed);
        Controls& controls = Get();
        const Control* own = t_current != nullptr ? t_current->control_.get() : nullptr;
        for (Control* control : controls.all) {
            if (control != own && control->procedureActive && control->dispatched)
                control->EndAbsentLocked();
            control->mutex.unlock();
        }
        controls.mutex.unlock();
    }
};

uint32_t ForkGeneration()
{
    CThreadBase::Controls::Get();  // the handler that counts is installed before a number is handed out
    return g_forkGeneration.load(std::memory_order_relaxed);
}

CThreadBase::Control::Control()
{
    Controls& controls = Controls::Get();
    std::lock_guard<std::mutex> guard(controls.mutex);
    controls.all.insert(this);
}

CThreadBase::Control::~Control()
{
    Controls& controls = Controls::Get();
    std::lock_guard<std::mutex> guard(controls.mutex);
    controls.all.erase(this);
}

// In a forked child, of a procedure whose thread stayed in the parent: it
// counts as given up on and ended, and nothing of it runs here (an object
// it was to delete at its end stays).
void CThreadBase::Control::EndAbsentLocked()
{
    running = false;
    procedureActive = false;
    abandoned = true;
    deleteOnExit = false;
    keptThread = nullptr;
    if (exitCode == kStillActive)
        exitCode = NB_THREAD_TERMINATED;
}

CThreadBase::CThreadBase() : control_(std::make_shared<Control>())
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CThreadBase::~CThreadBase()
{
    bool stopOnDestroy;
    {
        std::lock_guard<std::mutex> guard(control_->mutex);
        stopOnDestroy = control_->stopOnDestroy;
    }
    if (stopOnDestroy)
        Stop();
    // Once the procedure has returned it touches nothing of the object; the
    // system thread goes back to the thread cache.
    if (!OnOwnThread()) {
        std::unique_lock<std::mutex> lock(control_->mutex);
        if (control_->procedureActive && !control_->dispatched)
            EndUndispatchedLocked(0);
        control_->changed.wait(lock, [&] { return !control_->procedureActive; });
    }
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

int CThreadBase::Run()
{
    return 0;
}

void CThreadBase::OnThreadStart(uint32_t) {}

void CThreadBase::OnThreadEnd(uint32_t, int) {}

void CThreadBase::OnStopRequested() {}

CThreadBase* CThreadBase::Current()
{
    return t_current;
}

bool CThreadBase::OnOwnThread()
{
    return t_current == this;
}

// Hands the procedure to a system thread; with the control lock held.
bool CThreadBase::DispatchLocked()
{
    try {
        CThreadBase* self = this;
        std::shared_ptr<Control> control = control_;
        // Known from here on, before the thread begins: an owner that gives
        // up on the procedure before then (a receive thread let go right
        // after it was set going) tells the cache so at once, or the unload
        // would take the thread for one whose owner waits for it.
        control_->keptThread = threadcache::Run([self, control] { Procedure(self, control); });
    } catch (const std::exception&) {  // no thread, or no memory for its work
        control_->running = false;
        control_->procedureActive = false;
        control_->exitCode = NB_THREAD_CREATE_FAILED;
        control_->changed.notify_all();
        return false;
    }
    control_->dispatched = true;
    return true;
}

// Ends a procedure that no system thread ever ran: nothing ran, so no hook
// runs; with the control lock held.
void CThreadBase::EndUndispatchedLocked(int exitCode)
{
    control_->running = false;
    control_->procedureActive = false;
    control_->exitCode = exitCode;
    control_->changed.notify_all();
}

int CThreadBase::Start(bool startSuspended, bool catchExceptions, bool deferToResume)
{
    {
        std::lock_guard<std::mutex> guard(control_->mutex);
        if (control_->running || control_->procedureActive)
            return NB_THREAD_RUNNING;
    }
    // A stop of the previous run may have left the wake-up readable.
    if (wakeFd_ >= 0 && startedBefore_) {
        eventfd_t drained;
        eventfd_read(wakeFd_, &drained);
    }
    startedBefore_ = true;
    // The procedure may end and even delete this object before Start
    // returns: from here on only the shared control block is used.
    std::shared_ptr<Control> control = control_;
    std::unique_lock<std::mutex> lock(control->mutex);
    control_->catchExceptions = catchExceptions;
    control_->stopRequested = false;
    control_->abandoned = false;
    control_->deleteOnExit = false;
    control_->idPublished = false;
    control_->suspendCount = startSuspended ? 1 : 0;
    control_->exitCode = kStillActive;
    control_->running = true;
    control_->procedureActive = true;
    control_->dispatched = false;
    control_->keptThread = nullptr;  // the previous run's thread may be gone
    // A suspended start may leave the system thread to its Resume: a thread
    // woken now would only wait at the gate, and waking it twice costs the
    // caller twice.
    if (startSuspended && deferToResume)
        return NB_OK;
    if (!DispatchLocked()) {
        control_->exitCode = 0;
        return NB_THREAD_CREATE_FAILED;
    }
    // Start does not wait for the new thread to run: waking the caller once
    // the thread has run its first line cost as much as a whole request to a
    // device. GetThreadId waits for the id instead.
    return NB_OK;
}

void CThreadBase::Procedure(CThreadBase* self, std::shared_ptr<Control> control)
{
    t_current = self;
    std::unique_lock<std::mutex> lock(control->mutex);
    control->threadId = NetCurrentThreadId();
    if (control->abandoned)
        threadcache::Returning();  // given up on before it ran: nothing of it runs
    else if (control->disowned)
        threadcache::Unowned(control->keptThread);
    control->idPublished = true;
    control->changed.notify_all();
    const uint32_t threadId = control->threadId;
    const bool catchExceptions = control->catchExceptions;

    // The gate of a suspended start, checked before every pass.
    auto passGate = [&] {
        control->changed.wait(lock, [&] { return control->suspendCount <= 0 || control->stopRequested; });
        return !control->stopRequested && !control->abandoned;
    };
    int result = 0;
    control->changed.wait(lock, [&] { return control->suspendCount <= 0 || control->stopRequested; });
    // A thread stopped before its start gate ever opened has not run at all.
    const bool started = control->suspendCount <= 0 && !control->abandoned;
    lock.unlock();
    if (started) {
        if (catchExceptions) {
            try {
                self->OnThreadStart(threadId);
            } catch (...) {
            }
        } else {
            self->OnThreadStart(threadId);
        }
        for (;;) {
            lock.lock();
            bool go = passGate();
            lock.unlock();
            if (!go)
                break;
            if (!catchExceptions) {
                result = self->Run();
            } else {
                try {
                    result = self->Run();
                } catch (...) {
                    result = NB_THREAD_EXCEPTION;
                }
            }
            if (result != 0)
                break;
        }
    }

    lock.lock();
    const bool abandoned = control->abandoned;
    if (!abandoned)
        control->running = false;
    control->changed.notify_all();
    lock.unlock();
    if (started && !abandoned) {
        if (catchExceptions) {
            try {
                self->OnThreadEnd(threadId, result);
            } catch (...) {
            }
        } else {
            self->OnThreadEnd(threadId, result);
        }
    }
    // Whoever waits for the procedure may go on to unload the library: from
    // here on the thread only returns, and the cache's EndIdle waits for it.
    threadcache::Returning();
    lock.lock();
    if (!control->abandoned)
        control->exitCode = result;
    control->procedureActive = false;
    const bool deleteNow = control->deleteOnExit;
    control->changed.notify_all();
    lock.unlock();
    if (deleteNow)
        delete self;
    t_current = nullptr;
}

int CThreadBase::Stop()
{
    std::unique_lock<std::mutex> lock(control_->mutex);
    if (!control_->running)
        return NB_THREAD_NOT_RUNNING;
    control_->stopRequested = true;
    if (!control_->dispatched) {
        EndUndispatchedLocked(0);
        return NB_OK;
    }
    control_->changed.notify_all();
    if (wakeFd_ >= 0)
        eventfd_write(wakeFd_, 1);
    lock.unlock();
    OnStopRequested();
    lock.lock();
    // Waiting for ourselves would only run out the time: the loop ends after
    // this pass.
    if (OnOwnThread())
        return NB_OK;
    CNetClock& clock = NetClock();
    const uint64_t deadline = clock.NowMs() + control_->stopTimeoutMs;
    if (!clock.WaitUntil(lock, control_->changed, deadline, [&] { return !control_->procedureActive; })) {
        control_->abandoned = true;
        control_->exitCode = NB_THREAD_TERMINATED;
        UnownedLocked();
        control_->changed.notify_all();  // a body in WaitTerminated
    }
    control_->running = false;
    return NB_OK;
}

int CThreadBase::Terminate()
{
    {
        std::lock_guard<std::mutex> guard(control_->mutex);
        if (!control_->running)
            return NB_THREAD_NOT_RUNNING;
        control_->running = false;
        control_->abandoned = true;
        control_->stopRequested = true;
        control_->exitCode = NB_THREAD_TERMINATED;
        if (!control_->dispatched)
            control_->procedureActive = false;
        UnownedLocked();
        control_->changed.notify_all();
        if (wakeFd_ >= 0)
            eventfd_write(wakeFd_, 1);
    }
    OnStopRequested();
    return NB_OK;
}

// With the control lock held. While the procedure is active its kept
// thread, named at the dispatch, is still in this work (or about to begin
// it); a procedure not yet dispatched says so itself when its thread
// begins.
void CThreadBase::UnownedLocked()
{
    if (control_->procedureActive && control_->keptThread != nullptr)
        threadcache::Unowned(control_->keptThread);
}

void CThreadBase::ReturnsSoon()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    UnownedLocked();
}

void CThreadBase::Disown()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    control_->disowned = true;
    UnownedLocked();
}

void CThreadBase::RequestStop()
{
    {
        std::lock_guard<std::mutex> guard(control_->mutex);
        control_->stopRequested = true;
        control_->changed.notify_all();
        if (wakeFd_ >= 0)
            eventfd_write(wakeFd_, 1);
    }
    OnStopRequested();
}

bool CThreadBase::IsStopRequested()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    return control_->stopRequested;
}

bool CThreadBase::IsRunning()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    return control_->running;
}

int CThreadBase::Resume()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    if (!control_->running)
        return NB_NO_THREAD;
    int previous = control_->suspendCount;
    if (control_->suspendCount > 0)
        --control_->suspendCount;
    if (control_->suspendCount <= 0 && !control_->dispatched && !DispatchLocked())
        return NB_NO_THREAD;
    control_->changed.notify_all();
    return previous;
}

int CThreadBase::Suspend()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    if (!control_->running)
        return NB_NO_THREAD;
    return control_->suspendCount++;
}

uint32_t CThreadBase::GetThreadId()
{
    std::unique_lock<std::mutex> lock(control_->mutex);
    // A start left to its Resume gets its system thread now: the thread runs
    // up to its gate and has an id.
    if (control_->procedureActive && !control_->dispatched)
        DispatchLocked();
    control_->changed.wait(lock, [&] { return control_->idPublished || !control_->procedureActive; });
    return control_->threadId;
}

int CThreadBase::GetExitCode()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    return control_->exitCode;
}

uint32_t CThreadBase::GetStopTimeout()
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    return control_->stopTimeoutMs;
}

void CThreadBase::SetStopTimeout(uint32_t ms)
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    control_->stopTimeoutMs = ms;
}

void CThreadBase::SetStopOnDestroy(bool stop)
{
    std::lock_guard<std::mutex> guard(control_->mutex);
    control_->stopOnDestroy = stop;
}

void CThreadBase::WaitTerminated()
{
    std::unique_lock<std::mutex> lock(control_->mutex);
    control_->changed.wait(lock, [&] { return control_->abandoned; });
}

void CThreadBase::WaitFinished()
{
    if (OnOwnThread())
        return;
    std::unique_lock<std::mutex> lock(control_->mutex);
    control_->changed.wait(lock, [&] { return !control_->procedureActive; });
}

void CThreadBase::Dispose(CThreadBase* thread)
{
    if (thread == nullptr)
        return;
    thread->Stop();
    std::shared_ptr<Control> control = thread->control_;
    std::unique_lock<std::mutex> lock(control->mutex);
    if (control->procedureActive && (thread->OnOwnThread() || control->abandoned)) {
        control->deleteOnExit = true;
        // Nobody waits for the procedure's rest (a channel closed from its
        // own callback goes on with its pass): the unload does.
        thread->UnownedLocked();
        return;
    }
    control->changed.wait(lock, [&] { return !control->procedureActive; });
    lock.unlock();
    delete thread;
}
