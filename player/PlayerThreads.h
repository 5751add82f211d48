#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vidplay {

// The port a thread's reports name when the threads belong to no port.
constexpr int kNoReportPort = -1;

// The three worker threads of a player and their start and stop. A derived
// class gives the loop bodies; each body loops while IsRunning() of its
// thread holds and waits with WaitWhileRunning(), so that a stop wakes it.
//
// The object must be owned by a std::shared_ptr while threads run: each
// thread keeps the object alive, so that a thread that does not end in time
// can be left running without using freed memory.
class PlayerThreads : public std::enable_shared_from_this<PlayerThreads> {
public:
    enum Which { kDisplay = 0, kAudio = 1, kDecode = 2 };
    static constexpr uint64_t kStopWaitMs = 1000;

    PlayerThreads();
    virtual ~PlayerThreads();
    PlayerThreads(const PlayerThreads&) = delete;
    PlayerThreads& operator=(const PlayerThreads&) = delete;

    // Starts the three threads (display, audio, decode) unless they run.
    // Answers false when a thread could not be made (the ones made are told
    // to stop), a thread left running by an earlier stop has not ended, or
    // starts are refused (RefuseStarts).
    bool StartThreads();
    // Stops the threads: clears the three run flags and wakes the threads,
    // then waits for them against one bound of kStopWaitMs (play clock) and
    // joins them. A thread still running then is reported and detached.
    virtual void StopThreads();
    bool ThreadsRunning();

    // StopThreads in three steps, so that the library's end can stop every
    // player against one deadline: AskThreadsToStop clears the run flags and
    // wakes the threads; AwaitThreadsEnd waits until they have ended or the
    // real-time `deadline` has passed (kWaitForEver: until they have ended)
    // and answers whether they all have (the calling thread, when it is one
    // of them, is not waited for); FinishStop joins those that ended and
    // reports (as still running `waitedMs` after their stop) and detaches
    // the others. Each does nothing when the threads do not run.
    static constexpr std::chrono::steady_clock::time_point kWaitForEver =
        std::chrono::steady_clock::time_point::max();
    void AskThreadsToStop();
    bool AwaitThreadsEnd(std::chrono::steady_clock::time_point deadline);
    void FinishStop(uint64_t waitedMs);

    bool IsRunning(Which which) const;
    // Waits up to `ms` or until the thread is told to stop; answers whether it
    // still runs.
    bool WaitWhileRunning(Which which, uint64_t ms);
    // Waits until the thread has work (Notify), is told to stop, or the clock
    // reaches `deadlineMs` (kNoDeadline: no deadline); consumes the work
    // signal and answers whether the thread still runs.
    bool WaitForWork(Which which, uint64_t deadlineMs);
    // Tells a thread that it has work: a queue it reads grew or shrank, or a
    // setting it reads changed. Cheap when the thread is not waiting.
    void Notify(Which which);

    // True when all three threads wait for work with none signalled, each
    // with no deadline or one after `nowMs`: nothing happens until work
    // comes or the clock moves. For tests that step a clock.
    bool LoopsParked(uint64_t nowMs);
    // The earliest deadline of the waiting threads (kNoDeadline for none).
    uint64_t NextDeadline();

    // Threads detached because they did not end in time (process-wide).
    static int DetachedThreads();
    // Of those, the ones that have not ended yet (process-wide).
    static int DetachedThreadsRunning();
    // Waits up to `ms` of real time (kNoDeadline: without a bound) until
    // every detached thread has ended; answers whether they all have. A detached thread keeps its object
    // alive until it ends, so after this the released players are gone.
    static bool WaitForDetachedThreads(uint64_t ms);
    // PlayerThreads objects alive (process-wide).
    static int Objects();
    // True when the calling thread is one of this object's running threads
    // (for instance in a draw callback).
    bool RunsOnThisThread() const;
    // True when the calling thread is a running thread of any object
    // (process-wide).
    static bool OnPlayerThread();
    // The object one of whose running threads is the calling thread (a
    // callback's); null when none.
    static std::shared_ptr<PlayerThreads> OnThisThread();
    // Makes every later StartThreads answer false (process-wide, for good):
    // the library's end has begun.
    static void RefuseStarts();
    // Around a fork: takes the process-wide locks of the objects (the live
    // list, the count of detached threads) so that the child gets them
    // whole, and lets them go; in the child, the parent's detached threads
    // do not exist and are no longer counted.
    static void LockForFork();
    static void UnlockAfterFork(bool inChild);

    // The lock that guards starting and stopping and the acceptance of
    // packets; taken before any queue lock.
    std::recursive_mutex& LifecycleLock() { return lifecycle_; }

protected:
    virtual void DecodeLoop() = 0;
    virtual void DisplayLoop() = 0;
    virtual void AudioLoop() = 0;
    // Port number for reports.
    virtual int ReportPort() const { return kNoReportPort; }

private:
    struct Worker {
        std::mutex mutex;  // guards run and ended
        std::condition_variable wake;
        bool run = true;
        bool ended = true;
        bool work = false;      // Notify came since the last wait
        bool waiting = false;   // in WaitForWork
        uint64_t deadline = 0;  // of that wait
        int exitCode = 0;
        bool detached = false;  // by a stop that gave up waiting for it
        std::thread thread;
        // The running thread's id, read without a lock by RunsOnThisThread.
        std::atomic<std::thread::id> running{};
    };
    static void Entry(std::shared_ptr<PlayerThreads> self, Which which);
    void Tell(Which which, bool run);
    bool OnThread(const Worker& w) const;
    void FinishOne(Which which, uint64_t waitedMs);

    std::recursive_mutex lifecycle_;
    bool threadsRunning_ = false;
    std::array<Worker, 3> workers_;
    // The objects alive, linked for OnPlayerThread (under their own lock).
    PlayerThreads* previousAlive_ = nullptr;
    PlayerThreads* nextAlive_ = nullptr;
    friend struct AliveObjects;
};

}  // namespace vidplay
