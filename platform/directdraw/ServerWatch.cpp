#include "platform/directdraw/ServerWatch.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/directdraw/LayerInternal.h"

// XCB waits for its server without a time limit, in a write that the
// socket's full buffer holds (large PutImage requests to a stopped server)
// as well as in a wait for a reply, and another thread's request waits
// behind such a write. A thread of the layer's own watches over the waits
// while a host's call is in progress and, when the server has done nothing
// for the bound, shuts the reading side of the connection's socket: XCB
// then takes the connection for lost, every wait on it returns at once, and
// later requests are dropped, as when the server goes away.
namespace ddraw {
namespace detail {

void serverWaitBegins(ServerWaits& w, uint64_t nowMs)
{
    // A wait after a time without any starts the server's clock: the server
    // owed nothing before it.
    if (w.waiting == 0 && nowMs > w.progressMs)
        w.progressMs = nowMs;
    ++w.waiting;
}

void serverWaitEnds(ServerWaits& w, uint64_t nowMs)
{
    if (w.waiting > 0)
        --w.waiting;
    if (nowMs > w.progressMs)
        w.progressMs = nowMs;
}

ServerDecision decideServerWaits(const ServerWaits& w, uint64_t nowMs, uint64_t stallMs)
{
    if (w.waiting <= 0 || w.hostCalls <= 0)
        return ServerDecision{};
    const uint64_t due = w.progressMs + stallMs;
    if (nowMs >= due)
        return ServerDecision{ServerVerdict::kGiveUp, 0};
    return ServerDecision{ServerVerdict::kLookAgain, due};
}

namespace {

uint64_t watchClockMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class ServerWatch {
public:
    void Start(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_)
            return;
        fd_ = fd;
        stop_ = false;
        gaveUp_ = false;
        armed_ = false;
        try {
            thread_ = std::thread(&ServerWatch::Run, this);
            running_ = true;
        } catch (const std::system_error&) {
            // No watch: the waits last as long as the server takes, as they
            // would without one.
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return;
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        fd_ = -1;
    }

    void WaitBegins()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serverWaitBegins(waits_, watchClockMs());
        if (waits_.hostCalls > 0)
            WakeUnlessArmed();
    }

    void WaitEnds()
    {
        // The watch's deadline may now be early: it wakes and looks again.
        std::lock_guard<std::mutex> lock(mutex_);
        serverWaitEnds(waits_, watchClockMs());
    }

    void HostCallBegins()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++waits_.hostCalls;
        if (waits_.waiting > 0)
            WakeUnlessArmed();
    }

    void HostCallEnds()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A call the forking thread was in ends in the child, which forgot
        // the calls at the fork: the count stays at 0 there.
        if (waits_.hostCalls > 0)
            --waits_.hostCalls;
    }

    void LockForFork() { mutex_.lock(); }

    void UnlockAfterFork(bool inChild)
    {
        if (inChild) {
            // The parent's thread objects are left as they are, never
            // destroyed or joined: the watch's thread and its waits on the
            // condition variable stayed in the parent.
            if (running_) {
                new (&thread_) std::thread;
                new (&wake_) std::condition_variable;
                running_ = false;
                fd_ = -1;
            }
            waits_ = ServerWaits{};
            stop_ = false;
            armed_ = false;
        }
        mutex_.unlock();
    }

private:
    // Under the mutex. An armed watch wakes at a deadline no later than the
    // one the new state gives (the server's progress only moves forward).
    void WakeUnlessArmed()
    {
        if (running_ && !armed_ && !gaveUp_)
            wake_.notify_all();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            const ServerDecision d =
                gaveUp_ ? ServerDecision{} : decideServerWaits(waits_, watchClockMs(), kServerStallMs);
            if (d.verdict == ServerVerdict::kGiveUp) {
                // Only the reading side: a write never meets a closed
                // socket (SIGPIPE), and XCB's next read finds the end.
                shutdown(fd_, SHUT_RD);
                gaveUp_ = true;
                continue;
            }
            armed_ = d.verdict == ServerVerdict::kLookAgain;
            if (armed_)
                wake_.wait_until(lock,
                                 std::chrono::steady_clock::time_point(std::chrono::milliseconds(d.atMs)));
            else
                wake_.wait(lock);
        }
        armed_ = false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    ServerWaits waits_;
    int fd_ = -1;
    bool running_ = false;
    bool stop_ = false;
    bool armed_ = false;   // the watch waits for a deadline
    bool gaveUp_ = false;  // on this connection
    std::thread thread_;
};

// Never destroyed: a host's call or a draw may still use it while the
// process exits.
Lasting<ServerWatch> theServerWatch;

}  // namespace

void startServerWatch(int fd)
{
    theServerWatch->Start(fd);
}

void endServerWatch()
{
    theServerWatch->Stop();
}

ServerWait::ServerWait()
{
    theServerWatch->WaitBegins();
}

ServerWait::~ServerWait()
{
    theServerWatch->WaitEnds();
}

}  // namespace detail

HostCall::HostCall()
{
    detail::theServerWatch->HostCallBegins();
}

HostCall::~HostCall()
{
    detail::theServerWatch->HostCallEnds();
}

void LockServerWatchForFork()
{
    detail::theServerWatch->LockForFork();
}

void UnlockServerWatchAfterFork(bool inChild)
{
    detail::theServerWatch->UnlockAfterFork(inChild);
}

}  // namespace ddraw
