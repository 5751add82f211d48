#pragma once

#include <functional>

// System threads kept for a while after their work returned, so that the
// next thread the library starts takes one of them instead of making a new
// one. A login makes one receive thread and its logout ends it: making and
// ending a system thread cost about as much as the whole request the login
// sends, and on the caller's path.
//
// A kept thread only takes work from a caller in the same network namespace
// and with the same signal mask as the thread that made it, since a new
// thread would have taken both from its caller. A kept thread waits without
// polling until it is given work, until it has
// been idle for a few seconds, or until the library is unloaded (which ends
// every kept thread and waits for it). At most a few dozen are kept.
namespace threadcache {

// Runs work on a kept thread, or on a new one when none is idle. Throws
// std::system_error when the system refuses a thread.
void Run(std::function<void()> work);

// Called by a work on its own thread when all that is left of it returns
// without blocking (the owner that waits for it is told next): from then on
// EndIdle waits for the thread as for one in the cache. Nothing on a thread
// that is not a kept one.
void Returning();

// The kept thread the caller runs on (null on any other thread), for
// ReturningSoon from another thread.
void* Self();
// As Returning, for the kept thread self, said by another thread that knows
// it is still in the same work and that nothing of that work blocks any
// more (a parked receive thread that was let go and woken).
void ReturningSoon(void* self);

// Ends every kept thread: the idle ones, the ones on their way back from
// their work (Returning), and the ones that have left by themselves, and
// waits until each has exited. Threads still in their work end when it
// returns instead of being kept.
void EndIdle();

// Threads idle in the cache now.
int IdleCount();

}  // namespace threadcache
