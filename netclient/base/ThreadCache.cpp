#include "netclient/base/ThreadCache.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace threadcache {
namespace {

constexpr size_t kMaxIdle = 64;
constexpr std::chrono::seconds kIdleKeep{5};

// What a new thread takes over from the thread that makes it and that the
// work may depend on: its network namespace (a socket the work makes lives
// there) and its signal mask. A kept thread is only given work from a
// caller with the same.
struct Inherited {
    std::string netNamespace;     // "net:[inode]", or empty without /proc
    uint64_t blockedSignals = 0;  // bit s-1 for signal s

    static Inherited OfCaller()
    {
        Inherited made;
        // The link's text names the namespace; reading it costs less than
        // asking for the file's status.
        char link[64];
        const ssize_t length = readlink("/proc/thread-self/ns/net", link, sizeof link);
        if (length > 0 && size_t(length) < sizeof link)
            made.netNamespace.assign(link, size_t(length));
        // Signal by signal: the bytes of a set beyond the system's signals
        // are not defined.
        sigset_t mask;
        sigemptyset(&mask);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int s = 1; s < NSIG && s <= 64; ++s) {
            if (sigismember(&mask, s) == 1)
                made.blockedSignals |= uint64_t(1) << (s - 1);
        }
        return made;
    }
    bool operator==(const Inherited& other) const
    {
        return netNamespace == other.netNamespace && blockedSignals == other.blockedSignals;
    }
};

struct Worker {
    // kWorking: in a work that its owner waits for; kUnowned: in a work that
    // only the unload waits for; kReturning: on its way back to the cache
    // (nothing left of the work blocks); kIdle: parked in the cache;
    // kExited: its body has returned, to be joined.
    enum State { kWorking, kUnowned, kReturning, kIdle, kExited };

    Inherited inherited;
    std::thread thread;
    std::condition_variable wake;
    std::function<void()> work;
    bool workUnowned = false;  // the state the next work starts in: kUnowned
    State state = kWorking;
    bool end = false;  // end instead of parking (again)
};

thread_local Worker* t_worker = nullptr;

// Never destroyed: a thread that finishes its work while the process exits
// still finds it.
struct Cache {
    std::mutex mutex;
    std::condition_variable exited;  // a worker reached kExited
    std::vector<Worker*> idle;       // the most recently parked last: its stack is warm
    std::vector<Worker*> all;        // every worker not yet joined
    bool ending = false;             // the library is going away: keep nothing more
    std::vector<void (*)()> atUnload;
    std::vector<void (*)()> atUnloadEnd;
};

Cache& TheCache()
{
    static Cache* cache = [] {
        auto* made = new Cache;
        // A forked child has none of the parent's threads: it starts with an
        // empty cache (the parent's records are left, not destroyed, since a
        // joinable thread object may not be destroyed). The lock is held over
        // the fork so that the child's copy is not taken half-way.
        pthread_atfork([] { TheCache().mutex.lock(); }, [] { TheCache().mutex.unlock(); },
                       [] {
                           Cache& c = TheCache();
                           c.idle.clear();
                           c.all.clear();
                           c.mutex.unlock();
                       });
        return made;
    }();
    return *cache;
}

// Takes the records of the workers whose bodies have returned out of the
// cache, for joining without the lock.
std::vector<Worker*> TakeExitedLocked(Cache& cache)
{
    std::vector<Worker*> exited;
    auto gone = std::stable_partition(cache.all.begin(), cache.all.end(),
                                      [](const Worker* w) { return w->state != Worker::kExited; });
    exited.assign(gone, cache.all.end());
    cache.all.erase(gone, cache.all.end());
    return exited;
}

void Join(const std::vector<Worker*>& workers)
{
    for (Worker* worker : workers) {
        worker->thread.join();
        delete worker;
    }
}

// The body of every kept thread: its work, then idle in the cache until it
// gets more, times out or is ended. It never detaches itself: whoever finds
// it exited joins it, so that the library is not unloaded under a thread
// still on its way out.
void Serve(Worker* self)
{
    t_worker = self;
    Cache& cache = TheCache();
    std::unique_lock<std::mutex> lock(cache.mutex);
    for (;;) {
        std::function<void()> work = std::move(self->work);
        self->work = nullptr;
        self->state = self->workUnowned ? Worker::kUnowned : Worker::kWorking;
        lock.unlock();
        work();
        work = nullptr;  // what the work captured goes now, not at the next work
        lock.lock();
        self->state = Worker::kReturning;
        if (self->end || cache.ending || cache.idle.size() >= kMaxIdle)
            break;
        cache.idle.push_back(self);
        self->state = Worker::kIdle;
        self->wake.wait_for(lock, kIdleKeep, [&] { return self->work || self->end; });
        if (self->work)
            continue;    // Run took it out of the cache
        if (!self->end)  // timed out; EndIdle takes the ones it ends out itself
            cache.idle.erase(std::find(cache.idle.begin(), cache.idle.end(), self));
        break;
    }
    self->state = Worker::kExited;
    cache.exited.notify_all();
}

}  // namespace

namespace {

Worker* Start(std::function<void()> work, bool unowned)
{
    const Inherited inherited = Inherited::OfCaller();
    Cache& cache = TheCache();
    std::vector<Worker*> exited;
    Worker* runner = nullptr;
    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        exited = TakeExitedLocked(cache);
        for (auto it = cache.idle.rbegin(); it != cache.idle.rend(); ++it) {
            Worker* worker = *it;
            if (!(worker->inherited == inherited))
                continue;
            cache.idle.erase(std::next(it).base());
            // In its work from now on: an EndIdle before it wakes lets it
            // finish an owned work instead of waiting for it.
            worker->state = unowned ? Worker::kUnowned : Worker::kWorking;
            worker->workUnowned = unowned;
            worker->work = std::move(work);
            worker->wake.notify_one();
            runner = worker;
            break;
        }
        if (runner == nullptr) {
            auto* worker = new Worker;
            worker->inherited = inherited;
            worker->state = unowned ? Worker::kUnowned : Worker::kWorking;
            worker->workUnowned = unowned;
            worker->work = std::move(work);
            try {
                // The new thread takes the lock before it looks at its
                // record, so the thread object is in place by then.
                worker->thread = std::thread(Serve, worker);
            } catch (...) {
                delete worker;
                Join(exited);
                throw;
            }
            cache.all.push_back(worker);
            runner = worker;
        }
    }
    Join(exited);
    return runner;
}

}  // namespace

void* Run(std::function<void()> work)
{
    return Start(std::move(work), false);
}

void RunUnowned(std::function<void()> work)
{
    Start(std::move(work), true);
}

void* Self()
{
    return t_worker;
}

void Returning()
{
    Worker* self = t_worker;
    if (self == nullptr)
        return;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (self->state == Worker::kWorking || self->state == Worker::kUnowned)
        self->state = Worker::kReturning;
    cache.exited.notify_all();  // an EndIdle waiting now takes it in
}

void Unowned(void* worker)
{
    auto* self = static_cast<Worker*>(worker);
    if (self == nullptr)
        return;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (self->state == Worker::kWorking) {
        self->state = Worker::kUnowned;
        // A thread that has not yet begun the work sets its state from this
        // when it does.
        self->workUnowned = true;
    }
    cache.exited.notify_all();
}

void AtUnload(void (*stop)())
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.atUnload.push_back(stop);
}

void AtUnloadEnd(void (*release)())
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.atUnloadEnd.push_back(release);
}

void EndIdle()
{
    Cache& cache = TheCache();
    std::vector<Worker*> exited;
    {
        std::unique_lock<std::mutex> lock(cache.mutex);
        // Every worker ends instead of parking. All but the ones in a work
        // that an owner waits for are waited for, also one that leaves such
        // a work meanwhile; those end when the work returns.
        for (Worker* worker : cache.all) {
            if (worker->state == Worker::kExited || worker == t_worker)
                continue;
            worker->end = true;
            worker->wake.notify_one();
        }
        cache.idle.clear();
        cache.exited.wait(lock, [&] {
            return std::all_of(cache.all.begin(), cache.all.end(), [](const Worker* w) {
                return w == t_worker || w->state == Worker::kExited || w->state == Worker::kWorking;
            });
        });
        exited = TakeExitedLocked(cache);
    }
    Join(exited);
}

int IdleCount()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    return int(cache.idle.size());
}

namespace {

// When the library is unloaded (or the process exits) no kept thread may
// wake later in code that is gone, and what the threads left behind is freed
// only once they have ended. One function does it all, in order: the
// library's destructors otherwise run in an order that differs between an
// unload and the process's exit.
__attribute__((destructor)) void EndKeptThreads()
{
    std::vector<void (*)()> stops;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.mutex);
        cache.ending = true;
        stops.swap(cache.atUnload);
    }
    for (void (*stop)() : stops)
        stop();
    EndIdle();
    std::vector<void (*)()> releases;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.mutex);
        releases.swap(cache.atUnloadEnd);
    }
    for (void (*release)() : releases)
        release();
}

}  // namespace
}  // namespace threadcache
