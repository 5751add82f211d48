#pragma once

#include <deque>

#include "netclient/base/SyncObjects.h"

// A lock-guarded first-in first-out queue of untyped pointers: the free
// buffer and idle object pools of the library. Whether cleared items are
// deleted is decided by ownsItems and by the item deleter given at
// construction (a queue without a deleter only forgets its items).
class CPtrQueue {
public:
    using Deleter = void (*)(void*);

    explicit CPtrQueue(Deleter deleter = nullptr) : deleter_(deleter) {}
    virtual ~CPtrQueue();
    CPtrQueue(const CPtrQueue&) = delete;
    CPtrQueue& operator=(const CPtrQueue&) = delete;

    // 0; -13 when initialised already; -6 when the lock cannot be made.
    int Init(bool ownsItems, bool lockKind);
    // Re-creates the lock when its kind differs; 0 or the lock's code.
    int SetLockKind(bool lockKind);
    // Clears (virtual) and destroys the lock.
    void Uninit();
    // 0; -12 before Init. Null items are stored like any other.
    int Push(void* item);
    // Push while the queue holds fewer than limit items: whether it was
    // stored (the caller keeps an item that was not).
    bool PushBelow(void* item, size_t limit);
    // The front item; null when empty or not initialised.
    void* Pop();
    // Deletes every non-null item when the queue owns them, then empties it.
    virtual void Clear();

    bool IsInitialised() const { return initialised_; }
    size_t Count();

protected:
    // Deletes one item with the deleter (exceptions are swallowed).
    void DeleteItem(void* item);
    void ClearOwn();

    std::atomic<bool> initialised_{false};
    bool ownsItems_ = true;
    std::deque<void*> items_;
    CSyncLock lock_;

private:
    Deleter deleter_;
};

// A queue whose items are objects of type T made with new.
template <typename T>
class CTypedPtrQueue : public CPtrQueue {
public:
    CTypedPtrQueue() : CPtrQueue([](void* item) { delete static_cast<T*>(item); }) {}
};

// A pool of byte buffers made with new[] (the TCP send frame buffers).
class CBufferPool : public CPtrQueue {
public:
    CBufferPool() : CPtrQueue([](void* item) { delete[] static_cast<unsigned char*>(item); }) {}
};
