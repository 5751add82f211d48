#pragma once

#include <pthread.h>

#include <cstdint>

// The OS lock record under every lock of the SDK: a mutex owned by one thread
// at a time, recursive for its owner, waited for without a time limit. When a
// thread ends while holding it, the next waiter takes it over and the lock is
// made consistent again. A validity key tells a live mutex from one that was
// never created or was already closed. None of the operations throws.
class OSMutex {
public:
    static constexpr uint32_t kValidKey = 0x55AA55AA;

    // Result codes of the operations.
    static constexpr int kAlreadyValid = -1;  // init on a live mutex
    static constexpr int kNotValid = -2;      // lock or unlock on a mutex that is not live
    static constexpr int kCreateFailed = -3;  // init could not create the mutex
    static constexpr int kOsFailure = -4;  // the OS refused the lock or unlock (e.g. unlock by a non-owner)
    static constexpr int kBusy = 1;        // tryLock: another thread holds the mutex

    OSMutex() = default;
    // Closes a mutex that is still live.
    ~OSMutex();
    OSMutex(const OSMutex&) = delete;
    OSMutex& operator=(const OSMutex&) = delete;

    // Creates the mutex; the key becomes valid only when the OS gave one.
    void create();
    // Creates the mutex unless it is live already: 0 created, kAlreadyValid
    // (nothing done) or kCreateFailed (key unchanged).
    int init();
    // Waits for the mutex without limit: 0 held, kNotValid when the mutex is not
    // live (before or after the wait), kOsFailure when the OS refused.
    int lock();
    // Takes the mutex only when it is free or already owned by the caller: 0
    // held, kBusy when another thread holds it, kNotValid or kOsFailure.
    int tryLock();
    // Releases one level of ownership: 0, kNotValid or kOsFailure.
    int unlock();
    // Destroys a live mutex and clears the key: 0 or the OS error number. On a
    // mutex that is not live only the key is cleared and 0 returned.
    int close();
    bool isValid() const { return key_ == kValidKey; }
    uint32_t key() const { return key_; }

    // Test seam: the next `count` mutex creations of the process fail as if the
    // OS had no mutex to give.
    static void failNextCreations(int count);

private:
    pthread_mutex_t handle_{};
    uint32_t key_ = 0;
};

// The lock every shared object of the SDK uses. Each lock and unlock names the
// caller's source position, which appears in the failure text when the lock
// is not live: std::runtime_error("Mutex(0x...) not initialized(Key=..),lock
// at line L of F "). Recursive for its owner; see OSMutex.
class QKMutex {
public:
    // Creates the mutex; a failed creation is retried once and otherwise shows
    // only at the first lock or unlock.
    QKMutex();
    ~QKMutex();
    QKMutex(const QKMutex&) = delete;
    QKMutex& operator=(const QKMutex&) = delete;

    // Creates the mutex when it is not live yet: 0, -1 (already live) or -3.
    int init();
    // Waits for the lock without limit and returns 0. Throws std::runtime_error
    // when the mutex is not live or the OS refuses the lock.
    int lock(const char* file, int line);
    // Releases one level of ownership and returns 0. Throws std::runtime_error
    // when the mutex is not live. An unlock by a thread that does not own the
    // lock changes nothing.
    int unlock(const char* file, int line);
    // Takes the lock only when that needs no wait: true when held (count one
    // more level), false when another thread holds it. Throws like lock.
    bool tryLock(const char* file, int line);
    int lock() { return lock(__FILE__, __LINE__); }
    int unlock() { return unlock(__FILE__, __LINE__); }
    // For the child side of a fork handler only: a forked child's copy of a
    // lock that a thread held at the fork (the forking thread too, which has
    // another id there) can never be released in the child. This makes it a
    // new, free lock, without a wait. What the lock guards must be whole,
    // which the fork handler ensures by holding the lock over the fork.
    void renewInForkedChild();

private:
    [[noreturn]] void failNotInitialized(const char* file, int line) const;
    [[noreturn]] void failOs(const char* file, int line) const;

    OSMutex* record_;
};

// Holds a QKMutex locked for exactly its own lifetime, also when an exception
// leaves the section. The mutex must outlive the guard.
class QKMutexGuard {
public:
    QKMutexGuard(QKMutex* mutex, const char* file, int line);
    ~QKMutexGuard() { mutex_->unlock(__FILE__, __LINE__); }
    QKMutexGuard(const QKMutexGuard&) = delete;
    QKMutexGuard& operator=(const QKMutexGuard&) = delete;

private:
    QKMutex* mutex_;
};
