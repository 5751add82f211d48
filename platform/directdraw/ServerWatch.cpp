#include "platform/directdraw/ServerWatch.h"

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/directdraw/LayerInternal.h"
#include "platform/xmessage/BoundedConnect.h"

// XCB waits for its server without a time limit, in a write that the
// socket's full buffer holds (large PutImage requests to a stopped server)
// as well as in a wait for a reply, and another thread's request waits
// behind such a write. A thread of the layer's own watches over the waits
// while a host's call waits on the server (on it itself, or for a lock or
// a thread that a draw holds while it does) and, when the call has waited
// the bound and the server answered nothing asked meanwhile, shuts the
// reading side of the connection's socket: XCB then takes the connection
// for lost, every wait on it returns at once, and later requests are
// dropped, as when the server goes away. The watch then tries the server
// again by itself until it answers, and the next draw or call takes the new
// connection (X11Backend.cpp): nothing of the host's waits for a server the
// layer gave up on.
//
// Every thread is a host's but the library's drawing threads
// (DrawingThread), which the watch notes by their ids when they start and
// end: a host's call that waits for nothing touches nothing of the layer's.
// Only a call that waits (HostWait, or a wait for the server on its own
// thread) takes the watch's lock. (No thread-local mark: a thread's dynamic
// TLS block in a loaded library is what the leak checker's scan of an
// exiting process trips over.)
namespace ddraw {
namespace detail {

void serverWaitBegins(ServerWaits& w, uint64_t nowMs)
{
    // A wait after a time without any starts the server's clock: the server
    // owed nothing before it.
    if (w.waiting == 0) {
        if (nowMs > w.progressMs)
            w.progressMs = nowMs;
        w.hostWaitedMs = 0;
    }
    ++w.waiting;
}

void serverWaitEnds(ServerWaits& w)
{
    if (w.waiting > 0)
        --w.waiting;
}

void serverAnswered(ServerWaits& w, uint64_t askedMs)
{
    if (askedMs <= w.progressMs)
        return;
    w.progressMs = askedMs;
    // The server ran after the waits counted began: they were not on a
    // server that did nothing.
    if (askedMs >= w.waitedFromMs)
        w.hostWaitedMs = 0;
}

void hostWaitBegins(ServerWaits& w, uint64_t nowMs)
{
    if (w.hostWaits == 0 && nowMs > w.hostSinceMs)
        w.hostSinceMs = nowMs;
    ++w.hostWaits;
}

void hostWaitEnds(ServerWaits& w, uint64_t nowMs)
{
    if (w.hostWaits <= 0)
        return;
    --w.hostWaits;
    // The last host call stops waiting before the give-up (a stop's own
    // bound ran out): what it waited on a server that did nothing counts
    // for the calls that wait after it.
    const uint64_t from = w.progressMs > w.hostSinceMs ? w.progressMs : w.hostSinceMs;
    if (w.hostWaits == 0 && w.waiting > 0 && nowMs > from) {
        if (w.hostWaitedMs == 0)
            w.waitedFromMs = from;
        w.hostWaitedMs += nowMs - from;
    }
}

ServerDecision decideServerWaits(const ServerWaits& w, uint64_t nowMs, uint64_t stallMs)
{
    if (w.waiting <= 0 || w.hostWaits <= 0)
        return ServerDecision{};
    const uint64_t since = w.progressMs > w.hostSinceMs ? w.progressMs : w.hostSinceMs;
    const uint64_t owed = stallMs > w.hostWaitedMs ? stallMs - w.hostWaitedMs : 0;
    const uint64_t due = since + owed;
    if (nowMs >= due)
        return ServerDecision{ServerVerdict::kGiveUp, 0};
    return ServerDecision{ServerVerdict::kLookAgain, due};
}

bool reconnectDue(uint64_t triedAtMs, uint64_t nowMs)
{
    return nowMs >= triedAtMs + kReconnectMs;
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
    // Watches the connection on `fd` from now on: a new connection forgets
    // the waits of the one before it (they ended when it was lost).
    void Start(int fd)
    {
        xcb_connection_t* unused = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fd_ = fd;
            ++generation_;
            waits_.waiting = 0;
            waits_.progressMs = 0;
            waits_.hostWaitedMs = 0;
            waits_.waitedFromMs = 0;
            gaveUp_ = false;
            std::swap(unused, retried_);
            if (!running_) {
                stop_ = false;
                armed_ = false;
                try {
                    thread_ = std::thread(&ServerWatch::Run, this);
                    running_ = true;
                } catch (const std::system_error&) {
                    // No watch: the waits last as long as the server takes,
                    // as they would without one.
                }
            }
        }
        if (unused != nullptr)
            xcb_disconnect(unused);
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++generation_;
            waits_.waiting = 0;
            fd_ = -1;
            gaveUp_ = false;
            if (!running_)
                return;
            stop_ = true;
        }
        // A try of the server's that is under way ends within its bound.
        wake_.notify_all();
        thread_.join();
        xcb_connection_t* unused = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            std::swap(unused, retried_);
        }
        if (unused != nullptr)
            xcb_disconnect(unused);
    }

    bool GivenUp()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return gaveUp_;
    }

    // The connection a try after the give-up made, handed over once.
    xcb_connection_t* TakeRetried(int& screen)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        xcb_connection_t* made = nullptr;
        std::swap(made, retried_);
        screen = retriedScreen_;
        return made;
    }

    // Threads of the library's own that draw (DrawingThread), and threads
    // in a host's call (HostCall), each once per object.
    void Mark(std::vector<std::thread::id>& marks)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            marks.push_back(std::this_thread::get_id());
        } catch (const std::bad_alloc&) {
            // Unmarked: the thread counts as a host's, whose waits are bounded.
        }
    }
    void Unmark(std::vector<std::thread::id>& marks)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(marks.begin(), marks.end(), std::this_thread::get_id());
        if (it != marks.end())
            marks.erase(it);
        // The watch is never destroyed: an empty list lets go of its memory,
        // so that an unload leaves none behind.
        if (marks.empty())
            std::vector<std::thread::id>().swap(marks);
    }
    std::vector<std::thread::id>& Drawing() { return drawing_; }
    std::vector<std::thread::id>& InHostCalls() { return hostCalls_; }

    // Under the mutex: whether the calling thread's waits are a host's:
    // every thread's but a drawing thread's outside a host's call.
    bool OnHostsBehalf() const
    {
        const std::thread::id self = std::this_thread::get_id();
        if (std::find(hostCalls_.begin(), hostCalls_.end(), self) != hostCalls_.end())
            return true;
        return std::find(drawing_.begin(), drawing_.end(), self) == drawing_.end();
    }

    // Answers the connection's generation and the time, and whether the
    // wait is a host's.
    uint64_t WaitBegins(bool& host, uint64_t& nowMs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        host = OnHostsBehalf();
        nowMs = watchClockMs();
        serverWaitBegins(waits_, nowMs);
        if (host)
            hostWaitBegins(waits_, nowMs);
        if (waits_.hostWaits > 0)
            WakeUnlessArmed();
        return generation_;
    }

    // `answered`: the server answered a request asked since `beganMs`.
    void WaitEnds(uint64_t generation, bool host, uint64_t beganMs, bool answered)
    {
        // The watch's deadline may now be early: it wakes and looks again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation == generation_) {
            serverWaitEnds(waits_);
            if (answered)
                serverAnswered(waits_, beganMs);
        }
        if (host)
            hostWaitEnds(waits_, watchClockMs());
    }

    // Answers whether the wait counts (a host's thread's).
    bool HostWaitBegins()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!OnHostsBehalf())
            return false;
        hostWaitBegins(waits_, watchClockMs());
        if (waits_.waiting > 0)
            WakeUnlessArmed();
        return true;
    }

    void HostWaitEnds()
    {
        // A wait the forking thread was in ends in the child, which forgot
        // the waits at the fork: the count stays at 0 there.
        std::lock_guard<std::mutex> lock(mutex_);
        hostWaitEnds(waits_, watchClockMs());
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
            // The marked threads were the parent's, except the forking one,
            // whose objects end in the child and find no mark.
            drawing_.clear();
            hostCalls_.clear();
            ++generation_;
            stop_ = false;
            armed_ = false;
            // The child tries the server again itself, as after a loss. A
            // connection a try of the parent's made shares its socket with
            // the parent: left as it is.
            gaveUp_ = false;
            retried_ = nullptr;
        }
        mutex_.unlock();
    }

private:
    // Under the mutex. An armed watch wakes at a deadline no later than the
    // one the new state gives (the server's progress and the host's waits'
    // start only move forward, and what host calls waited grows by no more
    // than the time that passed).
    void WakeUnlessArmed()
    {
        if (running_ && !armed_ && !gaveUp_)
            wake_.notify_all();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (gaveUp_) {
                armed_ = false;
                TryAgain(lock);
                continue;
            }
            const ServerDecision d =
                fd_ < 0 ? ServerDecision{} : decideServerWaits(waits_, watchClockMs(), kServerStallMs);
            if (d.verdict == ServerVerdict::kGiveUp) {
                // Only the reading side: a write never meets a closed
                // socket (SIGPIPE), and XCB's next read finds the end.
                shutdown(fd_, SHUT_RD);
                gaveUp_ = true;
                // The give-up counts as a try: the next is due half a
                // second after it.
                triedAtMs_ = watchClockMs();
                continue;
            }
            armed_ = d.verdict == ServerVerdict::kLookAgain;
            if (armed_)
                wake_.wait_until(lock, atWatchMs(d.atMs));
            else
                wake_.wait(lock);
        }
        armed_ = false;
    }

    // Under the mutex, after a give-up: tries the server again when a try
    // is due, without the mutex, and keeps the connection a try made until
    // the layer takes it (Start). The tries are the watch's own, so that no
    // draw and no host's call waits for one while the server answers
    // nothing; each is bounded as the first connection is.
    void TryAgain(std::unique_lock<std::mutex>& lock)
    {
        if (retried_ != nullptr) {
            wake_.wait(lock);
            return;
        }
        if (!reconnectDue(triedAtMs_, watchClockMs())) {
            wake_.wait_until(lock, atWatchMs(triedAtMs_ + kReconnectMs));
            return;
        }
        const uint64_t generation = generation_;
        lock.unlock();
        int screen = 0;
        xcb_connection_t* made = xmessage::ConnectWithin(kServerStallMs, &screen);
        lock.lock();
        triedAtMs_ = watchClockMs();
        if (made != nullptr && !stop_ && gaveUp_ && generation == generation_) {
            retried_ = made;
            retriedScreen_ = screen;
            return;
        }
        if (made == nullptr)
            return;
        lock.unlock();
        xcb_disconnect(made);
        lock.lock();
    }

    static std::chrono::steady_clock::time_point atWatchMs(uint64_t ms)
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    ServerWaits waits_;
    uint64_t generation_ = 0;  // of the connection watched
    int fd_ = -1;
    bool running_ = false;
    bool stop_ = false;
    bool armed_ = false;   // the watch waits for a deadline
    bool gaveUp_ = false;  // on this connection, and none was made since
    // After a give-up: when the last try ended, and the connection a try
    // made, for the layer to take.
    uint64_t triedAtMs_ = 0;
    xcb_connection_t* retried_ = nullptr;
    int retriedScreen_ = 0;
    std::vector<std::thread::id> drawing_;
    std::vector<std::thread::id> hostCalls_;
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

bool serverGivenUp()
{
    return theServerWatch->GivenUp();
}

xcb_connection_t* takeRetriedConnection(int& screen)
{
    return theServerWatch->TakeRetried(screen);
}

ServerWait::ServerWait() : host_(false), beganMs_(0), generation_(theServerWatch->WaitBegins(host_, beganMs_))
{
}

ServerWait::~ServerWait()
{
    theServerWatch->WaitEnds(generation_, host_, beganMs_, answered_);
}

void ServerWait::AnsweredOn(xcb_connection_t* connection)
{
    // A reply call returns without an answer only on a connection that
    // failed.
    answered_ = xcb_connection_has_error(connection) == 0;
}

namespace {
// Never destroyed, and in the library's own storage: a display thread that
// outlived the library's end may still wait for a reply at the process's
// exit, and an unload leaves no memory of it behind.
Lasting<std::mutex> replyTurnMutex;
}  // namespace

ReplyTurn::ReplyTurn()
{
    replyTurnMutex->lock();
}

ReplyTurn::~ReplyTurn()
{
    replyTurnMutex->unlock();
}

}  // namespace detail

DrawingThread::DrawingThread()
{
    detail::theServerWatch->Mark(detail::theServerWatch->Drawing());
}

DrawingThread::~DrawingThread()
{
    detail::theServerWatch->Unmark(detail::theServerWatch->Drawing());
}

HostCall::HostCall()
{
    detail::theServerWatch->Mark(detail::theServerWatch->InHostCalls());
}

HostCall::~HostCall()
{
    detail::theServerWatch->Unmark(detail::theServerWatch->InHostCalls());
}

HostWait::HostWait() : counted_(detail::theServerWatch->HostWaitBegins()) {}

HostWait::~HostWait()
{
    if (counted_)
        detail::theServerWatch->HostWaitEnds();
}

void LockServerWatchForFork()
{
    detail::theServerWatch->LockForFork();
}

void UnlockServerWatchAfterFork(bool inChild)
{
    detail::theServerWatch->UnlockAfterFork(inChild);
    // A parent's display thread may have held the reply turn at the fork;
    // the child has none of its threads.
    if (inChild)
        new (&*detail::replyTurnMutex) std::mutex;
}

}  // namespace ddraw
