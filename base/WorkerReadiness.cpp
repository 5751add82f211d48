/*
 * Keeps a readiness set and an optional eventfd for the current process. Each public method first
 * goes through takeOwnInThisProcess, so a forked child never touches the inherited pair. arm comes
 * before the worker's wait, wake makes the handle readable, and disarm takes it out of the set.
 */
#include "base/WorkerReadiness.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

int makeWakeHandle(bool wakeable)
{
    // Non-blocking, because arm reads the handle even when no wake is pending.
    return wakeable ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
}

}  // namespace

WorkerReadiness::WorkerReadiness(bool wakeable)
    : wakeable_(wakeable),
      owner_(::getpid()),
      set_(std::make_unique<SocketReadSelect>()),
      wakeFd_(makeWakeHandle(wakeable))
{
}

WorkerReadiness::~WorkerReadiness()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

// The inherited set is dropped without its lock (its destructor takes none),
// and only this process's descriptor of the inherited handle is closed.
void WorkerReadiness::takeOwnInThisProcess()
{
    const pid_t self = ::getpid();
    if (owner_ == self)
        return;
    set_ = std::make_unique<SocketReadSelect>();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = makeWakeHandle(wakeable_);
    owner_ = self;
}

SocketReadSelect& WorkerReadiness::set()
{
    takeOwnInThisProcess();
    return *set_;
}

int WorkerReadiness::wakeHandle()
{
    takeOwnInThisProcess();
    return wakeFd_;
}

void WorkerReadiness::arm()
{
    const int handle = wakeHandle();
    if (handle < 0)
        return;
    uint64_t count = 0;
    // One read resets the counter to zero, however many wakes had added to it.
    ssize_t got = ::read(handle, &count, sizeof count);
    (void)got;
    // set_ can be used directly: wakeHandle has already replaced an inherited set.
    set_->addSocket(handle);
}

void WorkerReadiness::disarm()
{
    const int handle = wakeHandle();
    if (handle >= 0)
        set_->removeSocket(handle);
}

void WorkerReadiness::wake()
{
    const int handle = wakeHandle();
    if (handle < 0)
        return;
    uint64_t one = 1;
    ssize_t written = ::write(handle, &one, sizeof one);
    (void)written;
}
