/*
 * Keeps untyped pointers in a deque, appended at the back and taken from the front under one lock.
 * Pushing and popping work only between a successful Init and Uninit; outside that they report
 * failure or null. The base clearing and the destructor share one routine that deletes owned items
 * before dropping the pointers.
 */
#include "netclient/base/PtrQueue.h"

#include "netclient/base/NetBaseErrors.h"

CPtrQueue::~CPtrQueue()
{
    // Not the virtual Clear: a derived class's part is already gone here.
    ClearOwn();
    lock_.Destroy();
}

int CPtrQueue::Init(bool ownsItems, bool lockKind)
{
    if (initialised_)
        return NB_QUEUE_INITIALISED;
    ownsItems_ = ownsItems;
    if (!lock_.IsCreated() && lock_.Create(lockKind) != NB_OK)
        return NB_LOCK_CREATE_FAILED;
    if (lock_.Kind() != lockKind && SetLockKind(lockKind) != NB_OK)
        return NB_LOCK_CREATE_FAILED;
    initialised_ = true;
    return NB_OK;
}

int CPtrQueue::SetLockKind(bool lockKind)
{
    if (lock_.IsCreated() && lock_.Kind() == lockKind)
        return NB_OK;
    lock_.Destroy();
    return lock_.Create(lockKind);
}

void CPtrQueue::Uninit()
{
    if (!initialised_)
        return;
    // Must come before the lock is destroyed, since clearing takes it.
    Clear();
    lock_.Destroy();
    initialised_ = false;
}

int CPtrQueue::Push(void* item)
{
    if (!initialised_)
        return NB_QUEUE_NOT_INITIALISED;
    CAutoLock guard(&lock_);
    items_.push_back(item);
    return NB_OK;
}

bool CPtrQueue::PushBelow(void* item, size_t limit)
{
    if (!initialised_)
        return false;
    // Test and insertion share one lock hold, so concurrent callers cannot together exceed the
    // limit; a limit of 0 stores nothing.
    CAutoLock guard(&lock_);
    if (items_.size() >= limit)
        return false;
    items_.push_back(item);
    return true;
}

void* CPtrQueue::Pop()
{
    if (!initialised_)
        return nullptr;
    CAutoLock guard(&lock_);
    if (items_.empty())
        return nullptr;
    void* item = items_.front();
    items_.pop_front();
    return item;
}

size_t CPtrQueue::Count()
{
    CAutoLock guard(&lock_);
    return items_.size();
}

void CPtrQueue::DeleteItem(void* item)
{
    if (item == nullptr || deleter_ == nullptr)
        return;
    // Swallowing the exception lets clearing go on to the remaining items.
    try {
        deleter_(item);
    } catch (...) {
    }
}

void CPtrQueue::ClearOwn()
{
    CAutoLock guard(&lock_);
    if (ownsItems_) {
        for (void* item : items_)
            DeleteItem(item);
    }
    items_.clear();
}

void CPtrQueue::Clear()
{
    ClearOwn();
}
