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
// been idle for a few seconds, or until the library is unloaded. At most a
// few dozen are kept.
//
// The unload waits for every thread that can still run the library's code
// except one whose work an owner still waits for (a receive thread of a
// session that is still open): it stops what runs until the unload
// (AtUnload), then waits for the idle threads, for the ones whose work
// nobody waits for any more (RunUnowned, Unowned) and for the ones on their
// way back, and last frees what they left behind (AtUnloadEnd). Waiting is
// the one sound form: a thread that kept the library mapped by a reference
// of its own would have to drop it, and so unmap the code it runs, before it
// returns.
namespace threadcache {

// Runs work on a kept thread, or on a new one when none is idle; the caller
// (its owner) waits for the work to return before the library may go.
// Answers the thread's name for Unowned, valid until the work returns (the
// thread may not have begun it yet). Throws std::system_error when the
// system refuses a thread.
void* Run(std::function<void()> work);
// As Run, for a work that nobody waits for: the unload waits for it to
// return.
void RunUnowned(std::function<void()> work);

// Called by a work on its own thread when all that is left of it returns
// without blocking (the owner that waits for it is told next): from then on
// EndIdle waits for the thread as for one in the cache. Nothing on a thread
// that is not a kept one.
void Returning();

// The kept thread the caller runs on (null on any other thread), for
// Unowned from another thread.
void* Self();
// Said of the kept thread self, by a thread that knows it is still in the
// same work (or has not yet begun it), when no owner waits for that work
// any more: a parked receive thread that was let go, a body given up on
// after its stop time-out, a worker that disposes of itself. From then on
// EndIdle waits for the work to return, however long it takes.
void Unowned(void* self);

// Runs stop, without the cache's lock, when the library is unloaded (or the
// process exits), before the kept threads are ended and waited for: the
// owner of a thread that runs until then (the message thread) stops it
// there, so that its thread is among those waited for. Each is run once.
void AtUnload(void (*stop)());
// Runs release, without the cache's lock, when the library is unloaded (or
// the process exits), after the kept threads have been ended and waited
// for: the owner of what those threads hand over until they end (the
// free-object list, into which a worker nobody waits for may park a closed
// object when it ends) frees it there. Each is run once, in the order given.
void AtUnloadEnd(void (*release)());

// Ends every kept thread: the idle ones, the ones whose work nobody waits
// for (also those that become so meanwhile), the ones on their way back
// from their work (Returning), and the ones that have left by themselves,
// and waits until each has exited. Threads still in a work that an owner
// waits for end when it returns instead of being kept.
void EndIdle();

// Threads idle in the cache now.
int IdleCount();

}  // namespace threadcache
