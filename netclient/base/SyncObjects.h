#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// The system's number of the calling thread (never 0).
uint32_t NetCurrentThreadId();

// One lock of the library. Both kinds (true "critical section", false
// "mutex") are recursive: the holder may take it again, each take needing its
// own Unlock. The kind is fixed at Create; callers that want another kind
// Destroy and Create again. Lock on a lock that was never created answers -4.
class CSyncLock {
public:
    CSyncLock() = default;
    virtual ~CSyncLock();
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    // 0; -5 when already created; -6 when the lock cannot be made.
    int Create(bool kind);
    // false when not created; otherwise false for a critical section and
    // true for a mutex, as the system's close results were.
    bool Destroy();
    int Lock();    // 0, or -4 when not created
    int Unlock();  // 0, or -4 when not created

    bool IsCreated() const { return created_.load(std::memory_order_acquire); }
    bool Kind() const { return kind_; }

private:
    std::atomic<bool> created_{false};
    bool kind_ = true;
    std::unique_ptr<std::recursive_mutex> mutex_;
};

// A scoped holder of a CSyncLock. A holder on a null or never-created lock
// neither blocks nor fails: the guarded code runs unlocked (callers rely on
// this to make locking optional).
class CAutoLock {
public:
    explicit CAutoLock(CSyncLock* lock, bool lockNow = true);
    virtual ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    bool Lock();    // whether the lock is held now
    bool Unlock();  // whether the lock is no longer held

private:
    CSyncLock* lock_;
    bool held_ = false;
};

// A counting semaphore (C++17 has none).
class CCountingSemaphore {
public:
    CCountingSemaphore(int32_t initial, int32_t maximum) : count_(initial), maximum_(maximum) {}

    void Acquire();
    // Waits until the count is above 0, then takes all of it: the count taken.
    int32_t AcquireAll();
    // Waits at most timeoutMs of the library clock; whether one was taken.
    bool TryAcquireFor(uint32_t timeoutMs);
    // Adds n; false (count unchanged) when that would pass the maximum.
    bool Release(int32_t n = 1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int32_t count_;
    int32_t maximum_;
};

// An event in the manner of the system's: manual-reset events stay set until
// Reset; auto-reset events release one waiter and clear themselves.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false)
        : manualReset_(manualReset), set_(initiallySet)
    {
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // Waits at most timeoutMs (-1: no limit) of the library clock; whether
    // the event was (and, auto-reset, is taken as) set.
    bool Wait(int32_t timeoutMs);
    bool IsSet();

private:
    friend int WaitForAnyEvent(CEvent* const* events, int count, int32_t timeoutMs);
    struct Waiter;
    bool TakeLocked();

    // A waiter lives on its thread's stack; the fork generation it waited
    // in tells a forked child the waiters of threads that stayed in the
    // parent, whose stacks the child's new threads may reuse.
    struct Registered {
        Waiter* waiter;
        uint32_t generation;
    };

    std::mutex mutex_;
    bool manualReset_;
    bool set_;
    std::vector<Registered> waiters_;
};

// Waits until one of `count` events is set; answers the index of the first
// set one in array order (an auto-reset event is taken), or -1 when timeoutMs
// (-1: no limit) passed first or the arguments are unusable.
int WaitForAnyEvent(CEvent* const* events, int count, int32_t timeoutMs);

// Thrown by CRWLock::Unlock when the caller does not own the active writer.
class CRWLockMisuse : public std::exception {
public:
    int Code() const { return -11; }
    const char* what() const noexcept override
    {
        return "reader-writer lock released by a thread that does not own it";
    }
};

// A reader-writer lock that prefers writers: new readers queue as soon as a
// writer waits; a leaving last holder admits one waiting writer before any
// reader; waiting readers are admitted together. The writer may take the
// write or read lock again (each take needs its own Unlock).
class CRWLock {
public:
    CRWLock() = default;
    virtual ~CRWLock() = default;
    CRWLock(const CRWLock&) = delete;
    CRWLock& operator=(const CRWLock&) = delete;

    void LockRead();
    void LockWrite();
    // Throws CRWLockMisuse (state unchanged) when a writer is active and the
    // caller is not its owner.
    void Unlock();

    // Threads queued for the lock (for diagnostics and tests).
    uint32_t WaitingReaders();
    uint32_t WaitingWriters();

private:
    std::mutex mutex_;
    CCountingSemaphore readerSemaphore_{0, 2147483647};
    CCountingSemaphore writerSemaphore_{0, 2147483647};
    uint32_t waitingReaders_ = 0;
    uint32_t waitingWriters_ = 0;
    uint32_t activeReaders_ = 0;
    bool writerActive_ = false;
    uint32_t ownerThreadId_ = 0;  // 0xFFFFFFFF: handed to a writer not yet running
    uint32_t ownerRecursion_ = 0;
};

// A scoped holder of a CRWLock (null allowed: nothing is taken).
class CRWAutoLock {
public:
    explicit CRWAutoLock(CRWLock* lock) : lock_(lock) {}
    virtual ~CRWAutoLock() { Unlock(); }
    CRWAutoLock(const CRWAutoLock&) = delete;
    CRWAutoLock& operator=(const CRWAutoLock&) = delete;

    bool LockRead();   // false when there is no lock or it is held already
    bool LockWrite();  // the same
    void Unlock();

private:
    CRWLock* lock_;
    bool held_ = false;
};
