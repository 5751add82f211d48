#pragma once

#include <sys/types.h>

#include <memory>

#include "base/SocketReadSelect.h"

// The readiness set that one worker thread waits on, and, when asked for, a
// wake-up handle registered in it that ends the worker's wait at once (a stop
// request).
//
// A forked child holds a copy of both but not the worker, which stays in the
// parent: the worker waits holding the set's lock, which no thread of the
// child can ever release, and the wake-up handle is shared with it (a write
// from the child would wake the parent's worker for nothing). So the first
// use in another process than the one that made them gives that process a
// new, empty set and a wake-up handle of its own, taking no lock of the
// inherited ones; the parent's set and worker go on untouched. The sockets
// registered are never closed here: their owner closes its copies.
//
// The first use in a forked child must not race another use of the same
// object there (the set-up, start and stop calls come from one thread).
class WorkerReadiness {
public:
    // With wakeable, a wake-up handle is made (-1 when the system gives none).
    explicit WorkerReadiness(bool wakeable);
    // Closes the wake-up handle; the set goes without taking its lock.
    ~WorkerReadiness();
    WorkerReadiness(const WorkerReadiness&) = delete;
    WorkerReadiness& operator=(const WorkerReadiness&) = delete;

    // The set of the calling process.
    SocketReadSelect& set();
    // The calling process's wake-up handle, -1 when there is none.
    int wakeHandle();
    // Empties the wake-up handle and registers it in the set: before the
    // worker starts.
    void arm();
    // Takes the wake-up handle out of the set.
    void disarm();
    // Ends the worker's current or next wait (nothing without a handle).
    void wake();

private:
    void takeOwnInThisProcess();

    const bool wakeable_;
    pid_t owner_ = 0;
    std::unique_ptr<SocketReadSelect> set_;
    int wakeFd_ = -1;
};
