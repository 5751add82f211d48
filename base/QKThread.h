#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/QKMutex.h"
#include "base/SafePointer.h"

// ---------------------------------------------------------------------------
// Callables: `function<int>` holds a plain function or a member function bound
// to an object, through an owning pointer, so that copies share one target.
// ---------------------------------------------------------------------------

// A callable taking no arguments.
template <class R>
class function_obj_base {
public:
    virtual ~function_obj_base() = default;
    virtual R call() = 0;
};

// A member function of C bound to a C object. The object is not owned and must
// outlive every callable made from it.
template <class R, class C>
struct bind_funcobj0 {
    R (C::*method)();
    C* object;
    R operator()() const { return (object->*method)(); }
};

// A callable over one target: a plain function pointer or a bind_funcobj0.
template <class R, class F>
class function_obj : public function_obj_base<R> {
public:
    explicit function_obj(F target) : target_(target) {}
    R call() override { return target_(); }

private:
    F target_;
};

SAFE_POINTER_TYPE_NAME(function_obj_base<int>);

// A callable that always has a target. Copies share the target; the last copy
// deletes it.
template <class R>
class function {
public:
    // Calls `fn` each time.
    function(R (*fn)()) : target_(new function_obj<R, R (*)()>(fn)) {}
    // Calls `method` on `object` each time; `object` must outlive the callable.
    template <class C>
    function(R (C::*method)(), C* object)
        : target_(new function_obj<R, bind_funcobj0<R, C>>(bind_funcobj0<R, C>{method, object}))
    {
    }
    function(const function&) = default;
    function& operator=(const function&) = default;
    virtual ~function() = default;

    R operator()() const { return target_.get()->call(); }
    const SafePointer<function_obj_base<R>>& target() const { return target_; }

private:
    SafePointer<function_obj_base<R>> target_;
};

// ---------------------------------------------------------------------------
// QKThread: an OS thread that runs the virtual run() once.
// ---------------------------------------------------------------------------
class QKThread {
public:
    static constexpr int kNotRunning = -4;      // join: no thread was running
    static constexpr int kAlreadyRunning = -5;  // start: the thread runs already
    static constexpr int kCreateFailed = -2;    // start: the OS made no thread

    QKThread();
    explicit QKThread(const std::string& name);
    // Joins a thread that still runs, waiting for it without limit. A subclass
    // whose run() needs the subclass's members must end it in its own
    // destructor. In a forked child the parent's thread is forgotten instead
    // (see startedInAnotherProcess).
    virtual ~QKThread();
    QKThread(const QKThread&) = delete;
    QKThread& operator=(const QKThread&) = delete;

    // Starts a thread that calls run(): 0, kAlreadyRunning or kCreateFailed. A
    // thread that ended may be started again.
    int start();
    // True from a successful start() until run() returned; false in a forked
    // child for a thread its parent started.
    bool isRunning();
    // Gives the thread up to about 5 s on the process clock (polls of 10 ms) to
    // end, then joins it without limit. It does not ask run() to stop: a
    // subclass sets its own stop request first. Returns join's result.
    int waitForExit();
    // Waits without limit for a running thread: 0; kNotRunning when run() had
    // ended already (the thread is still reaped), and in a forked child for a
    // thread its parent started, which is forgotten without a wait.
    int join();
    // Lets start() return; every run() calls it first.
    void releaseStartedGate();

    // The value run() returned last; 0 before.
    int exitCode();
    // The OS id of the thread, recorded by the thread before run() begins.
    uint32_t threadId() const { return threadId_.load(); }
    const std::string& name() const { return name_; }
    // True while this object records a thread that another process started:
    // in a forked child, which has none of its parent's threads. isRunning,
    // exitCode and join then take none of the object's locks (a thread of the
    // parent may have held them at the fork), and join or start forget the
    // thread.
    bool startedInAnotherProcess() const;

protected:
    // The thread's work; its result becomes the exit code.
    virtual int run() = 0;
    void setName(const std::string& name) { name_ = name; }

private:
    static void* threadProc(void* self);
    bool forgetThreadOfAnotherProcess();

    std::atomic<uint32_t> threadId_{0};
    // The process whose thread handle_ is; 0 while there is none.
    std::atomic<pid_t> ownerProcess_{0};
    std::mutex handleLock_;  // serialises creating and reaping the OS thread
    pthread_t handle_{};
    bool hasHandle_ = false;
    int exitCode_ = 0;
    bool running_ = false;
    QKMutex stateLock_;
    QKMutex startGate_;
    QKMutex startedGate_;
    std::string name_;
};

// ---------------------------------------------------------------------------
// GThread: a looping thread with set-up, body and tear-down callables.
// ---------------------------------------------------------------------------

// The state of a GThread as its loop sees it.
class GThreadInfo {
public:
    static constexpr int kRunning = 1;
    static constexpr int kStopped = 2;  // stopped or stop requested

    std::atomic<int> threadId{0};
    std::atomic<int> state{kStopped};
    std::string name;
};
SAFE_POINTER_TYPE_NAME(GThreadInfo);

// Runs `body` over and over on its own thread until the body returns non-zero,
// stop() is called or the process-wide running flag (base/Logger.h) falls.
// With idle seconds n the body runs every (n + 1)-th cycle and the thread
// sleeps one second (process clock) in each cycle between.
//
// A std::exception out of set-up, body or tear-down is written to
// "ThreadException.log" in the program's folder, and after one second the
// process-wide running flag is cleared, which ends every GThread's loop.
class GThread : public QKThread {
public:
    GThread(const function<int>& body, const std::string& name, const function<int>& setup,
            const function<int>& teardown);
    // Writes a "force stop thread(" line when the loop still runs, then stop().
    ~GThread() override;

    // Runs set-up and starts the loop: true when the loop runs (already or
    // now); false when set-up failed or threw, or the thread could not start.
    bool start();
    // Asks the loop to end, waits for it (without limit) and runs tear-down
    // when a start() ran set-up: false when tear-down failed or threw. Must not
    // be called from the body.
    bool stop();
    // Idle one-second cycles between two body calls; negative counts as 0.
    void setIdleSeconds(int seconds) { idleSeconds_ = seconds < 0 ? 0 : seconds; }

    int lastResult() const { return lastResult_.load(); }
    // GThreadInfo::kRunning or GThreadInfo::kStopped.
    int state() const { return info_->state.load(); }
    uint32_t cycle() const { return cycle_.load(); }

protected:
    int run() override;

private:
    std::string describe(int threadId) const;
    void failAndStopSystem(const std::string& text, const char* reason);

    QKMutex ownLock_;
    function<int> setup_;
    function<int> teardown_;
    function<int> body_;
    std::atomic<int> lastResult_{0};
    SafePointer<GThreadInfo> info_;
    bool setupAttempted_ = false;
    std::atomic<int> idleSeconds_{0};
    std::atomic<uint32_t> cycle_{0};
};
SAFE_POINTER_TYPE_NAME(GThread);

// Appends `text` as one line to the thread exception log (tag
// "ThreadException", 10240 bytes, one kept file).
void writeThreadException(const std::string& text);

// The thread exception log: "ThreadException.log" in the program's folder,
// unless a test chose another file with setThreadExceptionLogPath.
std::string threadExceptionLogPath();
// Test seam: writes thread exception lines to `path`; an empty path restores
// the program folder's file.
void setThreadExceptionLogPath(const std::string& path);

// The OS id of the calling thread.
uint32_t currentThreadId();
