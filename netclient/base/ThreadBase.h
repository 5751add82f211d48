#pragma once

#include <cstdint>
#include <memory>

// The one worker thread class of the library: a system thread that runs the
// virtual body Run() in a loop until Run answers non-zero or a stop is
// requested, with start and end hooks on the new thread. The system thread
// comes from the thread cache (ThreadCache.h) and goes back to it.
//
// Nothing is ever killed. Stop requests the end, wakes the body (WakeFd
// becomes readable, a suspended start gate opens) and waits the stop time-out
// on the library clock; a procedure still busy then is reported as
// terminated (exit code -14, not running, end hook skipped, as Terminate
// does) and left to finish by itself; the library's unload waits for it
// (ThreadCache.h). Every body of the library waits with
// its own poll time-out, so that path serves test bodies only. An object is
// never freed under a body that still runs: delete thread objects through
// Dispose, which defers the delete to the thread itself when it is called
// there (from an end hook) or when the body was given up on.
//
// Suspend and Resume work as a gate checked before the start hook and before
// every pass.
//
// A forked child has none of the parent's threads: there every procedure
// that ran on one of them counts as ended, given up on (not running, exit
// code -14, no hook, no deferred delete), so that a stop, a destructor,
// Dispose or WaitFinished in the child does not wait for it. The procedure
// of the thread that forked goes on in the child as it was.
class CThreadBase {
public:
    // GetExitCode while the thread procedure has not finished.
    static constexpr int kStillActive = 259;

    CThreadBase();
    // Stops the thread when stop-on-destroy is set, then waits until its
    // procedure has returned (unless called on the thread itself).
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // One pass of the work: 0 runs another pass; anything else ends the loop
    // and is the thread's result. The base answers 0.
    virtual int Run();
    virtual void OnThreadStart(uint32_t threadId);
    virtual void OnThreadEnd(uint32_t threadId, int result);
    // Called (on the stopping thread, no lock held) when a stop is requested,
    // so that a body waiting on something of its own can be woken.
    virtual void OnStopRequested();

    // 0; -8 when running (or a given-up body still runs); -7 when the system
    // refuses a thread. With startSuspended nothing runs before Resume; with
    // deferToResume as well, the system thread is only asked for by the Resume
    // that opens the gate (-1 there when the system refuses it), by
    // GetThreadId, or never when the thread is stopped first (no hook runs).
    int Start(bool startSuspended = false, bool catchExceptions = true, bool deferToResume = false);
    // 0 once the thread ended or was reported terminated; -9 when not
    // running (also from within the thread's own end hook).
    int Stop();
    // 0: the thread is reported terminated at once (exit code -14, end hook
    // skipped) and its body stops at its next pass; -9 when not running.
    int Terminate();
    void RequestStop();
    // Says that the procedure, once woken, ends without blocking (a body
    // given up on that only checks its phase): the thread cache's EndIdle,
    // and so the library's unload, then waits for its thread.
    void ReturnsSoon();
    // Says that nobody waits for the procedure (a thread that disposes of
    // itself when it ends): the library's unload waits for it instead, from
    // the moment it has a thread, for this and every later start.
    void Disown();
    bool IsStopRequested();
    bool IsRunning();
    // The previous suspend count; -1 without a running thread (or when the
    // system refuses the thread a deferred start asks for now).
    int Resume();
    int Suspend();

    // The system id of the thread; right after Start it waits until the new
    // thread has run its first line.
    uint32_t GetThreadId();
    // The result of the last run, -14 or -15, or kStillActive.
    int GetExitCode();
    // Readable from a stop request until the next Start; bodies that block
    // in poll add it to their descriptors. -1 when the system gave none.
    int WakeFd() const { return wakeFd_; }

    uint32_t GetStopTimeout();
    void SetStopTimeout(uint32_t ms);
    void SetStopOnDestroy(bool stop);

    // Waits without limit until the thread procedure (its body included, also
    // one given up on) has returned. Not for use on the thread itself.
    void WaitFinished();

    // Stops the thread and deletes the object: at once when its procedure
    // has finished; after the procedure returns when called on the thread
    // itself or when its body was given up on (nobody but the library's
    // unload waits for that procedure then); otherwise after waiting for the
    // procedure (its end hook) to return.
    static void Dispose(CThreadBase* thread);

    // The thread object whose procedure runs on the calling thread, or null.
    static CThreadBase* Current();

protected:
    // On the thread itself, by a body that has learnt by its own means that
    // another thread is terminating it (Terminate is on its way): waits until
    // the termination is recorded, so that the procedure, once the body
    // returns, runs no further pass and no end hook.
    void WaitTerminated();

private:
    friend uint32_t ForkGeneration();
    struct Control;
    struct Controls;
    static void Procedure(CThreadBase* self, std::shared_ptr<Control> control);
    bool OnOwnThread();
    bool DispatchLocked();
    void UnownedLocked();
    void EndUndispatchedLocked(int exitCode);

    std::shared_ptr<Control> control_;
    int wakeFd_ = -1;
    bool startedBefore_ = false;
};

// The forks between this process and the one that first used the library:
// 0 there, one more in each forked child (counted by the fork handler of the
// thread objects). What a process makes that a parent's thread may hold or
// wait on across a fork records the number it had then: in a child, a
// record of an earlier number is the parent's, and the thread that would
// let it go, answer it or wake from it stayed in the parent.
uint32_t ForkGeneration();
