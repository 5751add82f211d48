#include "player/PlayerThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/h264dec/LibraryLog.h"
#include "player/PlayClock.h"

namespace vidplay {
namespace {

std::atomic<int> detachedThreads{0};
std::atomic<int> objects{0};
std::atomic<bool> startsRefused{false};

// Detached threads that still run, and the wait for them to end. Never
// destroyed: a detached thread may end while the process exits. It lives in
// the library's own storage, not on the heap, so that an unload leaves
// nothing of it behind.
struct DetachedRunning {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};
DetachedRunning& detachedRunning()
{
    alignas(DetachedRunning) static unsigned char storage[sizeof(DetachedRunning)];
    static DetachedRunning* const running = new (storage) DetachedRunning;
    return *running;
}

}  // namespace

// The PlayerThreads objects alive, for OnPlayerThread: a list through the
// objects themselves under a lock taken alone. Kept as the detached count
// is, never destroyed and off the heap.
struct AliveObjects {
    std::mutex mutex;
    PlayerThreads* first = nullptr;

    static AliveObjects& get()
    {
        alignas(AliveObjects) static unsigned char storage[sizeof(AliveObjects)];
        static AliveObjects* const alive = new (storage) AliveObjects;
        return *alive;
    }
    void add(PlayerThreads& o)
    {
        std::lock_guard<std::mutex> lock(mutex);
        o.nextAlive_ = first;
        if (first != nullptr)
            first->previousAlive_ = &o;
        first = &o;
    }
    void remove(PlayerThreads& o)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (o.previousAlive_ != nullptr)
            o.previousAlive_->nextAlive_ = o.nextAlive_;
        else
            first = o.nextAlive_;
        if (o.nextAlive_ != nullptr)
            o.nextAlive_->previousAlive_ = o.previousAlive_;
    }
    bool anyRunsOnThisThread() { return runningOnThisThread() != nullptr; }
    // The object is alive as long as the calling thread runs it.
    std::shared_ptr<PlayerThreads> runningOnThisThread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (PlayerThreads* o = first; o != nullptr; o = o->nextAlive_)
            if (o->RunsOnThisThread())
                return o->shared_from_this();
        return nullptr;
    }
};

namespace {

void countDetachedRunning(int change)
{
    DetachedRunning& r = detachedRunning();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.count += change;
    }
    r.ended.notify_all();
}

const char* threadName(PlayerThreads::Which which)
{
    switch (which) {
    case PlayerThreads::kDisplay: return "display";
    case PlayerThreads::kAudio: return "audio";
    case PlayerThreads::kDecode: return "decode";
    }
    return "?";
}

constexpr int kExitException = -15;

}  // namespace

PlayerThreads::PlayerThreads()
{
    objects.fetch_add(1);
    AliveObjects::get().add(*this);
}

PlayerThreads::~PlayerThreads()
{
    objects.fetch_sub(1);
    AliveObjects::get().remove(*this);
    // Threads keep the object alive, so none runs here; only joinable
    // handles of ended threads can be left.
    for (Worker& w : workers_)
        if (w.thread.joinable())
            w.thread.detach();
}

int PlayerThreads::DetachedThreads()
{
    return detachedThreads.load();
}

int PlayerThreads::DetachedThreadsRunning()
{
    DetachedRunning& r = detachedRunning();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.count;
}

bool PlayerThreads::WaitForDetachedThreads(uint64_t ms)
{
    DetachedRunning& r = detachedRunning();
    std::unique_lock<std::mutex> lock(r.mutex);
    const auto none = [&r] { return r.count == 0; };
    if (ms == kNoDeadline) {
        r.ended.wait(lock, none);
        return true;
    }
    return r.ended.wait_for(lock, std::chrono::milliseconds(ms), none);
}

int PlayerThreads::Objects()
{
    return objects.load();
}

bool PlayerThreads::OnPlayerThread()
{
    return AliveObjects::get().anyRunsOnThisThread();
}

std::shared_ptr<PlayerThreads> PlayerThreads::OnThisThread()
{
    return AliveObjects::get().runningOnThisThread();
}

void PlayerThreads::RefuseStarts()
{
    startsRefused = true;
}

void PlayerThreads::LockForFork()
{
    AliveObjects::get().mutex.lock();
    detachedRunning().mutex.lock();
}

void PlayerThreads::UnlockAfterFork(bool inChild)
{
    DetachedRunning& r = detachedRunning();
    if (inChild)
        r.count = 0;
    r.mutex.unlock();
    AliveObjects::get().mutex.unlock();
}

bool PlayerThreads::RunsOnThisThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    for (const Worker& w : workers_)
        if (w.running.load() == self)
            return true;
    return false;
}

bool PlayerThreads::IsRunning(Which which) const
{
    Worker& w = const_cast<Worker&>(workers_[which]);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.run;
}

bool PlayerThreads::WaitWhileRunning(Which which, uint64_t ms)
{
    Worker& w = workers_[which];
    std::unique_lock<std::mutex> lock(w.mutex);
    PlayClock& clock = playClock();
    clock.waitUntil(lock, w.wake, clock.nowMs() + ms, [&w] { return !w.run; });
    return w.run;
}

bool PlayerThreads::WaitForWork(Which which, uint64_t deadlineMs)
{
    Worker& w = workers_[which];
    std::unique_lock<std::mutex> lock(w.mutex);
    w.waiting = true;
    w.deadline = deadlineMs;
    playClock().waitUntil(lock, w.wake, deadlineMs, [&w] { return !w.run || w.work; });
    w.waiting = false;
    w.work = false;
    return w.run;
}

void PlayerThreads::Notify(Which which)
{
    Worker& w = workers_[which];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.work)
            return;  // already told; the thread has not looked yet
        w.work = true;
    }
    w.wake.notify_one();
}

bool PlayerThreads::LoopsParked(uint64_t nowMs)
{
    // All three at one moment: looked at one after another, a loop found
    // parked can be woken by one not looked at yet, which then parks again
    // before its turn, and the three would seem parked with work pending.
    // No one else holds two of these locks.
    std::scoped_lock lock(workers_[0].mutex, workers_[1].mutex, workers_[2].mutex);
    for (Worker& w : workers_) {
        if (!w.waiting || w.work || !w.run || w.deadline <= nowMs)
            return false;
    }
    return true;
}

uint64_t PlayerThreads::NextDeadline()
{
    std::scoped_lock lock(workers_[0].mutex, workers_[1].mutex, workers_[2].mutex);
    uint64_t next = kNoDeadline;
    for (Worker& w : workers_) {
        if (w.waiting && w.deadline < next)
            next = w.deadline;
    }
    return next;
}

bool PlayerThreads::ThreadsRunning()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    return threadsRunning_;
}

void PlayerThreads::Tell(Which which, bool run)
{
    Worker& w = workers_[which];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.run = run;
    }
    w.wake.notify_all();
}

void PlayerThreads::Entry(std::shared_ptr<PlayerThreads> self, Which which)
{
    Worker& w = self->workers_[which];
    w.running = std::this_thread::get_id();
    int code = 0;
    try {
        switch (which) {
        case kDisplay: self->DisplayLoop(); break;
        case kAudio: self->AudioLoop(); break;
        case kDecode: self->DecodeLoop(); break;
        }
    } catch (...) {
        code = kExitException;
    }
    w.running = std::thread::id();
    bool detached;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.ended = true;
        w.exitCode = code;
        detached = w.detached;
        w.detached = false;
    }
    w.wake.notify_all();
    // A detached thread's object may go with it: counted out after that.
    self.reset();
    if (detached)
        countDetachedRunning(-1);
}

bool PlayerThreads::StartThreads()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (threadsRunning_)
        return true;
    if (startsRefused)
        return false;
    // A thread left running by an earlier stop would take up its loop again
    // beside the new one: no start until it has ended.
    for (Worker& w : workers_) {
        std::lock_guard<std::mutex> wl(w.mutex);
        if (!w.ended && !w.thread.joinable())
            return false;
    }
    std::shared_ptr<PlayerThreads> self = shared_from_this();
    const Which order[3] = {kDisplay, kAudio, kDecode};
    for (int i = 0; i < 3; ++i) {
        Worker& w = workers_[order[i]];
        if (w.thread.joinable())
            w.thread.join();  // an ended thread of an earlier run
        {
            std::lock_guard<std::mutex> wl(w.mutex);
            w.run = true;
            w.ended = false;
            w.work = false;
        }
        try {
            w.thread = std::thread(&PlayerThreads::Entry, self, order[i]);
        } catch (const std::system_error&) {
            {
                std::lock_guard<std::mutex> wl(w.mutex);
                w.ended = true;
            }
            // The ones already started are told to stop and end by themselves.
            for (int j = 0; j < i; ++j)
                Tell(order[j], false);
            return false;
        }
    }
    threadsRunning_ = true;
    return true;
}

bool PlayerThreads::OnThread(const Worker& w) const
{
    return w.thread.joinable() && w.thread.get_id() == std::this_thread::get_id();
}

void PlayerThreads::AskThreadsToStop()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (!threadsRunning_)
        return;
    Tell(kDisplay, false);
    Tell(kAudio, false);
    Tell(kDecode, false);
}

bool PlayerThreads::AwaitThreadsEnd(std::chrono::steady_clock::time_point deadline)
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (!threadsRunning_)
        return true;
    bool all = true;
    for (Worker& w : workers_) {
        if (OnThread(w))
            continue;  // a loop that ends the library: it ends when it returns
        std::unique_lock<std::mutex> wl(w.mutex);
        const auto ended = [&w] { return w.ended; };
        if (deadline == kWaitForEver)
            w.wake.wait(wl, ended);
        else
            all = w.wake.wait_until(wl, deadline, ended) && all;
    }
    return all;
}

void PlayerThreads::FinishOne(Which which, uint64_t waitedMs)
{
    Worker& w = workers_[which];
    if (OnThread(w)) {
        // A loop stopping its own player: it ends when it returns.
        w.thread.detach();
        return;
    }
    bool ended;
    {
        // Marked under the lock its end is written under: the thread that
        // ends later counts itself out.
        std::lock_guard<std::mutex> lock(w.mutex);
        ended = w.ended;
        if (!ended && w.thread.joinable()) {
            w.detached = true;
            countDetachedRunning(1);
        }
    }
    if (!w.thread.joinable())
        return;
    if (ended) {
        w.thread.join();
        return;
    }
    // Never killed: the thread keeps this object alive and ends by itself.
    // Reported in the library's log, not on the program's standard error.
    if (h264engine::openLibraryLog()) {
        char line[160];
        const int length = std::snprintf(
            line, sizeof line,
            "vidplay: port %d: %s thread still running %llu ms after its stop; left to end by itself\n",
            ReportPort(), threadName(which), static_cast<unsigned long long>(waitedMs));
        if (length > 0)
            h264engine::writeLibraryLog(line, std::min(static_cast<size_t>(length), sizeof line - 1));
    }
    w.thread.detach();
    detachedThreads.fetch_add(1);
}

void PlayerThreads::FinishStop(uint64_t waitedMs)
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (!threadsRunning_)
        return;
    FinishOne(kDisplay, waitedMs);
    FinishOne(kAudio, waitedMs);
    FinishOne(kDecode, waitedMs);
    threadsRunning_ = false;
}

void PlayerThreads::StopThreads()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (!threadsRunning_)
        return;
    // All three are told first and share one bound: a stop takes at most
    // kStopWaitMs, however many of them are busy.
    AskThreadsToStop();
    PlayClock& clock = playClock();
    const uint64_t deadline = clock.nowMs() + kStopWaitMs;
    for (Worker& w : workers_) {
        if (OnThread(w))
            continue;
        std::unique_lock<std::mutex> wl(w.mutex);
        clock.waitUntil(wl, w.wake, deadline, [&w] { return w.ended; });
    }
    FinishStop(kStopWaitMs);
}

}  // namespace vidplay
