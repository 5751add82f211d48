/*
 * Runs work on an OS thread and builds a repeating loop with set-up and tear-down on top of it.
 * QKThread::start creates the thread, threadProc calls run() between two updates of the running
 * state, and join reaps the handle. stateLock_ covers running_ and exitCode_ except in a forked
 * child, handleLock_ covers creating and reaping, and the two gates order start() against the new
 * thread. GThread::start runs set-up on the caller's thread before the loop begins; stop requests
 * the end, waits, then runs tear-down. Failures of these callables go to the thread exception log,
 * and exceptions also bring down the process-wide running flag.
 */
#include "base/QKThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

#include "base/Clock.h"
#include "base/FileUtil.h"
#include "base/Logger.h"

namespace {

constexpr int kExitPolls = 500;
constexpr uint64_t kExitPollMs = 10;
constexpr uint64_t kOneSecondMs = 1000;

std::mutex& logPathLock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed: threads may log at exit
    return *lock;
}

// Callers hold logPathLock() for as long as they use the returned reference.
std::string& chosenLogPath()
{
    static std::string* path = new std::string;
    return *path;
}

}  // namespace

uint32_t currentThreadId()
{
    return uint32_t(::syscall(SYS_gettid));
}

std::string threadExceptionLogPath()
{
    {
        std::lock_guard<std::mutex> guard(logPathLock());
        if (!chosenLogPath().empty())
            return chosenLogPath();
    }
    return programDirectory() + "ThreadException.log";
}

void setThreadExceptionLogPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(logPathLock());
    chosenLogPath() = path;
}

void writeThreadException(const std::string& text)
{
    logToFile(threadExceptionLogPath().c_str(), "ThreadException", text.c_str(), 10240, 1);
}

// ----------------------------------------------------------------- QKThread

QKThread::QKThread()
{
    stateLock_.init();
    startGate_.init();
    startedGate_.init();
}

QKThread::QKThread(const std::string& name) : QKThread()
{
    name_ = name;
}

QKThread::~QKThread()
{
    join();
}

void* QKThread::threadProc(void* arg)
{
    QKThread* self = static_cast<QKThread*>(arg);
    self->startedGate_.lock();  // released by run()
    self->stateLock_.lock();
    self->running_ = true;
    self->stateLock_.unlock();
    // Wait until start() has stored the handle.
    self->startGate_.lock();
    self->startGate_.unlock();
    self->threadId_ = currentThreadId();
    const int result = self->run();
    // Both values change under one lock, so a caller that has seen isRunning() turn false reads
    // the new exit code afterwards.
    self->stateLock_.lock();
    self->running_ = false;
    self->exitCode_ = result;
    self->stateLock_.unlock();
    return nullptr;
}

int QKThread::start()
{
    forgetThreadOfAnotherProcess();
    stateLock_.lock();
    if (running_) {
        stateLock_.unlock();
        return kAlreadyRunning;
    }
    // Claimed before the thread exists, so of two concurrent start() calls only one goes on and
    // the other gets kAlreadyRunning.
    running_ = true;
    stateLock_.unlock();

    std::lock_guard<std::mutex> handleGuard(handleLock_);
    if (hasHandle_) {
        // A thread that ended but was never joined: reap it before reusing the handle.
        pthread_join(handle_, nullptr);
        hasHandle_ = false;
    }
    startGate_.lock();
    ownerProcess_ = ::getpid();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &QKThread::threadProc, this) != 0) {
        // Takes back the claims made above; otherwise isRunning() would stay true and later
        // start() calls would be turned away.
        ownerProcess_ = 0;
        stateLock_.lock();
        running_ = false;
        stateLock_.unlock();
        startGate_.unlock();
        return kCreateFailed;
    }
    handle_ = thread;
    hasHandle_ = true;
    startGate_.unlock();
    // If the new thread already holds this gate, start() waits here until run() calls
    // releaseStartedGate(). A run() that skips that call can keep start() waiting until the thread
    // ends.
    startedGate_.lock();
    startedGate_.unlock();
    return 0;
}

bool QKThread::isRunning()
{
    if (startedInAnotherProcess())
        return false;
    stateLock_.lock();
    const bool running = running_;
    stateLock_.unlock();
    return running;
}

int QKThread::exitCode()
{
    if (startedInAnotherProcess())
        return exitCode_;
    stateLock_.lock();
    const int code = exitCode_;
    stateLock_.unlock();
    return code;
}

int QKThread::waitForExit()
{
    for (int i = 0; i < kExitPolls && isRunning(); ++i)
        clockSleepMs(kExitPollMs);
    return join();
}

int QKThread::join()
{
    if (forgetThreadOfAnotherProcess())
        return kNotRunning;
    // Read before the wait: once pthread_join returns, run() has ended and the answer would be
    // false every time.
    const bool wasRunning = isRunning();
    std::lock_guard<std::mutex> handleGuard(handleLock_);
    if (hasHandle_) {
        if (pthread_equal(handle_, pthread_self())) {
            // A thread cannot wait for itself; let it be reaped when it ends.
            pthread_detach(handle_);
        } else {
            pthread_join(handle_, nullptr);
        }
        hasHandle_ = false;
        ownerProcess_ = 0;
    }
    if (!wasRunning)
        return kNotRunning;
    stateLock_.lock();
    running_ = false;
    stateLock_.unlock();
    return 0;
}

bool QKThread::startedInAnotherProcess() const
{
    // Read once, so both comparisons see the same owner. A thread started by process 100 gives
    // true in its forked child 101 and false in 100 itself.
    const pid_t owner = ownerProcess_.load();
    return owner != 0 && owner != ::getpid();
}

// A forked child inherits this record but not the thread: waiting for it
// would never end, and a lock of the record may have been held by the thread
// at the fork and is never released in the child. So the record is reset
// without taking any lock: no thread of the parent is left to share it with.
bool QKThread::forgetThreadOfAnotherProcess()
{
    if (!startedInAnotherProcess())
        return false;
    hasHandle_ = false;
    running_ = false;
    ownerProcess_ = 0;
    return true;
}

void QKThread::releaseStartedGate()
{
    startedGate_.unlock();
}

// ------------------------------------------------------------------ GThread

GThread::GThread(const function<int>& body, const std::string& name, const function<int>& setup,
                 const function<int>& teardown)
    : setup_(setup), teardown_(teardown), body_(body), info_(new GThreadInfo)
{
    info_->name = name;
    setName(name);
    ownLock_.init();
}

GThread::~GThread()
{
    if (isRunning()) {
        const std::string text = "force stop thread(" + describe(info_->threadId) + ")";
        debugPrint(3, "%s\n", text.c_str());
        writeThreadException(text);
    }
    // The loop must end here: by the time ~QKThread joins, the GThread members that run() uses are
    // already destroyed.
    stop();
}

std::string GThread::describe(int threadId) const
{
    return info_->name + "," + std::to_string(threadId);
}

void GThread::failAndStopSystem(const std::string& text, const char* reason)
{
    writeThreadException(text);
    clockSleepMs(kOneSecondMs);
    setSystemRunningFlag(false, reason);
}

bool GThread::start()
{
    QKMutexGuard guard(&ownLock_, __FILE__, __LINE__);
    if (isRunning())
        return true;
    cycle_ = 0;
    // Set before set-up runs, so stop() calls tear-down even when set-up failed or threw.
    setupAttempted_ = true;
    const int caller = int(currentThreadId());
    try {
        const int r = setup_();
        if (r != 0) {
            writeThreadException("thread(" + describe(caller) +
                                 ") setup failed. result= " + std::to_string(r));
            return false;
        }
    } catch (const std::exception& e) {
        failAndStopSystem("thread(" + describe(caller) + ") setup exception,massage[" + e.what() + "]",
                          "GThread setup exception.");
        return false;
    }
    // Set before the thread starts, since run() leaves its loop at once when it finds another
    // state.
    info_->state = GThreadInfo::kRunning;
    if (QKThread::start() < 0) {
        info_->state = GThreadInfo::kStopped;
        return false;
    }
    return true;
}

// A stop request is seen only between passes, so a long body call delays stop() by as long as it
// lasts.
int GThread::run()
{
    releaseStartedGate();
    info_->threadId = int(currentThreadId());
    for (;;) {
        if (info_->state != GThreadInfo::kRunning || !getSystemRunningFlag())
            break;
        try {
            // With idleSeconds_ at 2 the divisor is 3: cycles 0, 3 and 6 call the body and those
            // between sleep. start() resets cycle_, so the first pass calls the body.
            if (cycle_ % uint32_t(idleSeconds_ + 1) == 0) {
                lastResult_ = body_();
            } else {
                clockSleepMs(kOneSecondMs);
            }
        } catch (const std::exception& e) {
            failAndStopSystem(
                "thread(" + describe(info_->threadId) + ") running exception,message[" + e.what() + "]",
                "GThread running exception.");
            break;
        }
        ++cycle_;
        // A sleeping cycle leaves lastResult_ at 0, because a non-zero body result has already
        // ended the loop in its own cycle.
        if (lastResult_ != 0)
            break;
    }
    info_->state = GThreadInfo::kStopped;
    return 0;
}

bool GThread::stop()
{
    QKMutexGuard guard(&ownLock_, __FILE__, __LINE__);
    info_->state = GThreadInfo::kStopped;
    waitForExit();
    cycle_ = 0;
    if (!setupAttempted_)
        return true;
    // Cleared before tear-down, so a second stop(), such as the destructor's, does not run it
    // again even after a failure.
    setupAttempted_ = false;
    try {
        const int r = teardown_();
        if (r != 0) {
            // Tear-down runs on the thread that calls stop(), but the text names the loop thread's
            // id, or 0 if no loop ever ran.
            writeThreadException("thread(" + describe(info_->threadId) +
                                 ") teardown failed,result=" + std::to_string(r));
            return false;
        }
    } catch (const std::exception& e) {
        failAndStopSystem(
            "thread(" + describe(info_->threadId) + ") teardown exception,massage[" + e.what() + "]",
            "GThread teardown exception.");
        return false;
    }
    return true;
}
