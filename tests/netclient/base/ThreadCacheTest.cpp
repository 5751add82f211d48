#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "NamespacePair.h"
#include "WaitHelpers.h"
#include "netclient/base/ThreadBase.h"
#include "netclient/base/ThreadCache.h"

namespace {

// Raised when the thread that holds it has ended: its thread-local objects
// are destroyed after its start routine returned, that is after the last of
// the cache's code it runs, and a join returns only after that. The kernel
// is no witness: it may still list a joined thread (tgkill(tid, 0) finds
// it) while the thread finishes its exit in the system.
struct EndWitness {
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    ~EndWitness()
    {
        // A longer way out than a thread of the cache has after its last
        // step: an EndIdle that does not wait for the end finds it unset.
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        ended->store(true);
    }
};

// The end flag of the calling thread, the same for every work it runs.
std::shared_ptr<std::atomic<bool>> ThisThreadsEnd()
{
    thread_local EndWitness witness;
    return witness.ended;
}

// What a piece of work saw of the thread that ran it.
struct Seen {
    pid_t thread = 0;
    std::shared_ptr<std::atomic<bool>> ended;
    ino_t netNamespace = 0;
    bool winchBlocked = false;
};

ino_t NamespaceOf(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Runs one piece of work through the cache and waits (bounded) until it has
// run; then until the thread that ran it has gone back: the cache holds as
// many idle threads as before when a kept thread (one of known) ran it, one
// more when a new thread did.
Seen RunAndSee(const std::set<pid_t>& known = {})
{
    const int idleBefore = threadcache::IdleCount();
    std::promise<Seen> promise;
    std::future<Seen> future = promise.get_future();
    threadcache::Run([&promise] {
        Seen seen;
        seen.thread = pid_t(syscall(SYS_gettid));
        seen.ended = ThisThreadsEnd();
        seen.netNamespace = NamespaceOf("/proc/thread-self/ns/net");
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        seen.winchBlocked = sigismember(&mask, SIGWINCH) == 1;
        // As a thread object's procedure does before its owner learns that
        // it ended: the rest only returns.
        threadcache::Returning();
        promise.set_value(seen);
        // A longer way back than the two lines a real work has left.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Seen seen = future.get();
    const int idleAfter = idleBefore + (known.count(seen.thread) != 0 ? 0 : 1);
    EXPECT_TRUE(Eventually([&] { return threadcache::IdleCount() >= idleAfter; }));
    return seen;
}

// Runs fn on a new thread that blocks the given signals (besides SIGUSR2,
// which no other test blocks: only the threads these tests make match).
void OnThreadBlocking(std::initializer_list<int> signals, const std::function<void()>& fn)
{
    std::thread caller([&] {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGUSR2);
        for (int s : signals)
            sigaddset(&mask, s);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        fn();
    });
    caller.join();
}

TEST(ThreadCache, KeepsAThreadForTheNextWorkOfACallerLikeTheOneThatMadeIt)
{
    threadcache::EndIdle();  // what earlier tests left could fill the cache
    // Each work is given after the one before returned, so the threads are
    // taken again (a thread that had not yet gone back when the next work
    // came makes one more).
    std::set<pid_t> threads;
    Seen first;
    for (int i = 0; i < 6; ++i) {
        Seen seen;
        OnThreadBlocking({}, [&] { seen = RunAndSee(threads); });
        EXPECT_FALSE(seen.winchBlocked);
        threads.insert(seen.thread);
        first = seen;
    }
    EXPECT_LE(threads.size(), 3u);
    Seen other;
    // Another signal mask: a thread of its own, which takes the caller's.
    OnThreadBlocking({SIGWINCH}, [&] { other = RunAndSee(); });
    EXPECT_NE(other.thread, first.thread);
    EXPECT_TRUE(other.winchBlocked);

    // Kept threads, idle or still on their way back, are gone when EndIdle
    // returns, and none parks afterwards.
    threadcache::EndIdle();
    EXPECT_EQ(threadcache::IdleCount(), 0);
    EXPECT_TRUE(first.ended->load());
    EXPECT_TRUE(other.ended->load());
}

// A thread on its way back when EndIdle runs is ended and waited for, not
// parked afterwards: each round gives EndIdle a thread that has just told
// its caller it is done.
TEST(ThreadCache, EndIdleEndsThreadsOnTheirWayBack)
{
    for (int round = 0; round < 20; ++round) {
        std::promise<std::shared_ptr<std::atomic<bool>>> promise;
        auto future = promise.get_future();
        threadcache::Run([&promise] {
            std::shared_ptr<std::atomic<bool>> ended = ThisThreadsEnd();
            threadcache::Returning();
            promise.set_value(std::move(ended));
            for (int i = 0; i < 100; ++i)
                std::this_thread::yield();
        });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const std::shared_ptr<std::atomic<bool>> ended = future.get();
        threadcache::EndIdle();
        ASSERT_EQ(threadcache::IdleCount(), 0) << "round " << round;
        ASSERT_TRUE(ended->load()) << "round " << round;
    }
}

// A thread still in its work when EndIdle runs is not kept when the work
// returns: it ends.
TEST(ThreadCache, AThreadInItsWorkDuringEndIdleEndsAfterIt)
{
    threadcache::EndIdle();
    std::promise<std::shared_ptr<std::atomic<bool>>> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    threadcache::Run([&started, released] {
        started.set_value(ThisThreadsEnd());
        released.wait();
    });
    const std::shared_ptr<std::atomic<bool>> ended = started.get_future().get();
    threadcache::EndIdle();  // does not wait for the work
    release.set_value();
    EXPECT_TRUE(Eventually([&] { return ended->load(); }));
    EXPECT_EQ(threadcache::IdleCount(), 0);
}

// A work that stays in its body until the test lets it go, or until a
// second after the test began to end the cache: EndIdle that waits for it
// finds it returned, one that does not returns while it is still held.
class HeldWork {
public:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_ = ThisThreadsEnd();
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return ending_ || letGo_; });
        changed_.wait_until(lock, bound_, [&] { return letGo_; });
        returned_ = true;
    }
    // The end flag of the thread that holds the work; null when it did not
    // start.
    std::shared_ptr<std::atomic<bool>> WaitStarted()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_; });
        return ended_;
    }
    void Ending()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ending_ = true;
        bound_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        changed_.notify_all();
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }
    bool Returned()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return returned_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<std::atomic<bool>> ended_;
    bool started_ = false, ending_ = false, letGo_ = false, returned_ = false;
    std::chrono::steady_clock::time_point bound_;
};

// A thread object whose body is held once and then ends the thread. One
// made to dispose of itself does so on its own thread before it holds, as a
// channel closed from its own callback does, and its procedure deletes it.
class HeldThread : public CThreadBase {
public:
    explicit HeldThread(HeldWork& work, bool disposeItself = false)
        : work_(work), disposeItself_(disposeItself)
    {
    }
    int Run() override
    {
        if (disposeItself_)
            CThreadBase::Dispose(this);
        work_.Hold();
        return 1;
    }

private:
    HeldWork& work_;
    const bool disposeItself_;
};

// A work that nobody waits for any more, still in its body when EndIdle
// runs, is waited for: it would run on in code that is about to go. Works
// whose owner still waits for them are not (see the test above).
TEST(ThreadCache, EndIdleWaitsForWorkNobodyWaitsFor)
{
    struct Case {
        const char* name;
        // Starts the held work; returns the thread object, if any.
        std::function<std::unique_ptr<HeldThread>(HeldWork&)> start;
    };
    const Case cases[] = {
        {"run unowned",
         [](HeldWork& work) {
             threadcache::RunUnowned([&work] { work.Hold(); });
             return nullptr;
         }},
        {"a thread object that nobody waits for",
         [](HeldWork& work) {
             auto thread = std::make_unique<HeldThread>(work);
             thread->Disown();
             EXPECT_EQ(thread->Start(), 0);
             return thread;
         }},
        {"a body given up on after its stop time-out",
         [](HeldWork& work) {
             auto thread = std::make_unique<HeldThread>(work);
             thread->SetStopTimeout(1);
             EXPECT_EQ(thread->Start(), 0);
             work.WaitStarted();
             EXPECT_EQ(thread->Stop(), 0);
             EXPECT_EQ(thread->GetExitCode(), -14);
             return thread;
         }},
        {"a terminated body",
         [](HeldWork& work) {
             auto thread = std::make_unique<HeldThread>(work);
             EXPECT_EQ(thread->Start(), 0);
             work.WaitStarted();
             EXPECT_EQ(thread->Terminate(), 0);
             return thread;
         }},
        {"a thread object disposed of on its own thread",
         [](HeldWork& work) {
             EXPECT_EQ((new HeldThread(work, true))->Start(), 0);  // its procedure deletes it
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        threadcache::EndIdle();
        HeldWork work;
        std::unique_ptr<HeldThread> thread = c.start(work);
        const std::shared_ptr<std::atomic<bool>> ended = work.WaitStarted();
        ASSERT_NE(ended, nullptr) << c.name;
        work.Ending();
        threadcache::EndIdle();
        EXPECT_TRUE(work.Returned()) << c.name;
        EXPECT_TRUE(ended->load()) << c.name;
        work.LetGo();
        thread.reset();
    }
}

// A thread object whose procedure deletes it: the flag is raised once its
// procedure has come to its end.
class DeletedThread : public CThreadBase {
public:
    explicit DeletedThread(std::shared_ptr<std::atomic<bool>> deleted) : deleted_(std::move(deleted)) {}
    ~DeletedThread() override { deleted_->store(true); }
    int Run() override { return 1; }

private:
    std::shared_ptr<std::atomic<bool>> deleted_;
};

// A thread object given up on before its system thread has begun (a receive
// thread let go by a close right after the open set it going) is a work
// nobody waits for from then on, though its procedure has not yet said so
// itself: EndIdle waits for it. A new thread takes far longer to begin than
// the test takes to give it up, so nearly every round gives EndIdle one
// that has not begun.
TEST(ThreadCache, EndIdleWaitsForAThreadGivenUpOnBeforeItBegan)
{
    for (int round = 0; round < 20; ++round) {
        threadcache::EndIdle();  // no idle thread: the start makes a new one
        auto deleted = std::make_shared<std::atomic<bool>>(false);
        auto* thread = new DeletedThread(deleted);
        ASSERT_EQ(thread->Start(), 0);
        // Not running any more when its thread was quicker (its body
        // returns at once): Dispose then deletes it itself.
        thread->Terminate();
        CThreadBase::Dispose(thread);  // else its procedure deletes it
        threadcache::EndIdle();
        ASSERT_TRUE(deleted->load()) << "round " << round;
    }
}

class ThreadCacheNetns : public NamespacePairTest {};

// A caller in another network namespace does not get a thread made outside
// it: sockets its work makes would land in the wrong namespace.
TEST_F(ThreadCacheNetns, WorkRunsInTheCallersNetworkNamespace)
{
    threadcache::EndIdle();
    Seen outside, inside;
    OnThreadBlocking({}, [&] { outside = RunAndSee(); });
    RunIn(nsA, [&] { OnThreadBlocking({}, [&] { inside = RunAndSee(); }); });
    const ino_t namespaceA = NamespaceOf("/run/netns/" + nsA);
    ASSERT_NE(namespaceA, 0u);
    EXPECT_NE(outside.netNamespace, namespaceA);
    EXPECT_EQ(inside.netNamespace, namespaceA);
    EXPECT_NE(inside.thread, outside.thread);
    threadcache::EndIdle();
}

}  // namespace
