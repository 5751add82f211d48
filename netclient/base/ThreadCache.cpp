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
    Inherited inherited;
    std::thread thread;
    std::condition_variable wake;
    std::function<void()> work;
    bool end = false;
};

// Never destroyed: a thread that finishes its work while the process exits
// still finds it.
struct Cache {
    std::mutex mutex;
    std::vector<Worker*> idle;  // the most recently parked last: its stack is warm
    bool ending = false;        // the library is going away: keep nothing more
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
                           c.mutex.unlock();
                       });
        return made;
    }();
    return *cache;
}

// The body of every kept thread: its work, then idle in the cache until it
// gets more, times out or is ended.
void Serve(Worker* self)
{
    Cache& cache = TheCache();
    std::unique_lock<std::mutex> lock(cache.mutex);
    for (;;) {
        std::function<void()> work = std::move(self->work);
        self->work = nullptr;
        lock.unlock();
        work();
        work = nullptr;  // what the work captured goes now, not at the next work
        lock.lock();
        if (cache.ending || cache.idle.size() >= kMaxIdle)
            break;
        cache.idle.push_back(self);
        const bool woken = self->wake.wait_for(lock, kIdleKeep, [&] { return self->work || self->end; });
        if (self->end)
            return;  // EndIdle took it out of the cache and joins it
        if (!woken) {
            cache.idle.erase(std::find(cache.idle.begin(), cache.idle.end(), self));
            break;
        }
    }
    // Nobody joins a thread that leaves by itself.
    self->thread.detach();
    delete self;
}

}  // namespace

void Run(std::function<void()> work)
{
    const Inherited inherited = Inherited::OfCaller();
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    for (auto it = cache.idle.rbegin(); it != cache.idle.rend(); ++it) {
        Worker* worker = *it;
        if (!(worker->inherited == inherited))
            continue;
        cache.idle.erase(std::next(it).base());
        worker->work = std::move(work);
        worker->wake.notify_one();
        return;
    }
    auto* worker = new Worker;
    worker->inherited = inherited;
    worker->work = std::move(work);
    try {
        // The new thread takes the lock before it looks at its record, so
        // the thread object is in place by then.
        worker->thread = std::thread(Serve, worker);
    } catch (...) {
        delete worker;
        throw;
    }
}

void EndIdle()
{
    Cache& cache = TheCache();
    std::vector<Worker*> ending;
    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        ending.swap(cache.idle);
        for (Worker* worker : ending) {
            worker->end = true;
            worker->wake.notify_one();
        }
    }
    for (Worker* worker : ending) {
        worker->thread.join();
        delete worker;
    }
}

int IdleCount()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    return int(cache.idle.size());
}

namespace {

// When the library is unloaded (or the process exits) no kept thread may
// wake later in code that is gone.
__attribute__((destructor)) void EndKeptThreads()
{
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.mutex);
        cache.ending = true;
    }
    EndIdle();
}

}  // namespace
}  // namespace threadcache
