/*
 * Wraps a recursive, robust pthread mutex in two layers. OSMutex makes the system calls and
 * reports results as codes; QKMutex owns one OSMutex on the heap and turns an invalid key or a
 * refused lock into an exception naming the caller's source position. The key joins the two:
 * create sets it last, close clears it, and lock, tryLock and unlock test it before they touch the
 * handle.
 */
#include "base/QKMutex.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include <atomic>

namespace {

std::atomic<int> g_failCreations{0};

// Uses up one injected failure. A lost exchange reloads left, so the loop decides again on the
// fresh count and the counter never drops below zero. With a count of 2, two calls return true and
// the third false.
bool takeInjectedFailure()
{
    int left = g_failCreations.load();
    while (left > 0) {
        if (g_failCreations.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

}  // namespace

void OSMutex::failNextCreations(int count)
{
    g_failCreations.store(count < 0 ? 0 : count);
}

OSMutex::~OSMutex()
{
    close();
}

void OSMutex::create()
{
    // Cleared first, so each early return leaves the mutex not live. Close a live mutex before
    // calling this, as its handle is overwritten.
    key_ = 0;
    if (takeInjectedFailure())
        return;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(&handle_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (ok)
        key_ = kValidKey;
}

int OSMutex::init()
{
    if (isValid())
        return kAlreadyValid;
    uint32_t before = key_;
    create();
    if (isValid())
        return 0;
    key_ = before;
    return kCreateFailed;
}

int OSMutex::lock()
{
    if (!isValid())
        return kNotValid;
    int r = pthread_mutex_lock(&handle_);
    // The mutex is already held here, but unlocking it without pthread_mutex_consistent would make
    // it unusable for good.
    if (r == EOWNERDEAD) {
        // The former owner ended while holding the lock: take it over as it is.
        r = pthread_mutex_consistent(&handle_);
    }
    if (r != 0)
        return kOsFailure;
    if (!isValid())
        return kNotValid;
    return 0;
}

int OSMutex::tryLock()
{
    if (!isValid())
        return kNotValid;
    int r = pthread_mutex_trylock(&handle_);
    if (r == EBUSY)
        return kBusy;
    if (r == EOWNERDEAD)
        r = pthread_mutex_consistent(&handle_);
    return r == 0 ? 0 : kOsFailure;
}

int OSMutex::unlock()
{
    if (!isValid())
        return kNotValid;
    return pthread_mutex_unlock(&handle_) == 0 ? 0 : kOsFailure;
}

int OSMutex::close()
{
    if (!isValid()) {
        key_ = 0;
        return 0;
    }
    int r = pthread_mutex_destroy(&handle_);
    key_ = 0;
    return r;
}

QKMutex::QKMutex() : record_(new OSMutex)
{
    record_->create();
    // Does nothing when create worked and is the retry when it did not: after failNextCreations(1)
    // the next QKMutex still ends up live, after failNextCreations(2) it does not.
    record_->init();
}

QKMutex::~QKMutex()
{
    // The key is zero after this, so the close in OSMutex's destructor does not destroy the handle
    // twice.
    record_->close();
    delete record_;
    record_ = nullptr;
}

int QKMutex::init()
{
    return record_->init();
}

void QKMutex::failNotInitialized(const char* file, int line) const
{
    char text[256];
    std::snprintf(text, sizeof text, "Mutex(0x%" PRIxPTR ") not initialized(Key=%x),lock at line %d of %s ",
                  reinterpret_cast<uintptr_t>(this), record_ ? record_->key() : 0u, line, file ? file : "");
    throw std::runtime_error(text);
}

void QKMutex::failOs(const char* file, int line) const
{
    // Reporting success here would let the caller run an unguarded section.
    char text[256];
    std::snprintf(text, sizeof text, "Mutex(0x%" PRIxPTR ") lock failed,lock at line %d of %s ",
                  reinterpret_cast<uintptr_t>(this), line, file ? file : "");
    throw std::runtime_error(text);
}

int QKMutex::lock(const char* file, int line)
{
    if (record_ == nullptr || !record_->isValid())
        failNotInitialized(file, line);
    int r = record_->lock();
    if (r == OSMutex::kNotValid)
        failNotInitialized(file, line);
    if (r != 0)
        failOs(file, line);
    return 0;
}

bool QKMutex::tryLock(const char* file, int line)
{
    if (record_ == nullptr || !record_->isValid())
        failNotInitialized(file, line);
    int r = record_->tryLock();
    if (r == OSMutex::kBusy)
        return false;
    if (r == OSMutex::kNotValid)
        failNotInitialized(file, line);
    if (r != 0)
        failOs(file, line);
    return true;
}

int QKMutex::unlock(const char* file, int line)
{
    if (record_ == nullptr || !record_->isValid())
        failNotInitialized(file, line);
    // The result is dropped, so a returned 0 says only that the key was valid, not that a level
    // was released.
    record_->unlock();
    return 0;
}

// Destroying a held robust mutex does not wait; the child's robust list no
// longer names it (the C library empties that list in a forked child).
void QKMutex::renewInForkedChild()
{
    record_->close();
    record_->create();
}

QKMutexGuard::QKMutexGuard(QKMutex* mutex, const char* file, int line) : mutex_(mutex)
{
    // If lock throws, the guard was never fully built, so its destructor does not run and no
    // unmatched unlock follows.
    mutex_->lock(file, line);
}
