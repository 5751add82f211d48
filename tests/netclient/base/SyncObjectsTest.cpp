/*
 * Checks the locks, events and semaphore through their return codes and through real threads that
 * contend for them. Where order matters, a test first waits until the other thread is known to be
 * blocked, by the lock's count of waiters or the fake clock's, and only then releases, sets or
 * advances. Time-outs run on the fake clock, so they expire when the test advances it.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SyncObjects.h"
#include "tests/support/ForkedChild.h"

namespace {

TEST(SyncLock, CodesOfCreateLockAndDestroy)
{
    // Both kinds give the same codes until Destroy, which answers false for the kind created with
    // true even though the lock is gone afterwards.
    for (bool kind : {true, false}) {
        CSyncLock lock;
        EXPECT_EQ(lock.Lock(), -4);
        EXPECT_EQ(lock.Unlock(), -4);
        EXPECT_FALSE(lock.Destroy());
        ASSERT_EQ(lock.Create(kind), 0);
        EXPECT_EQ(lock.Create(kind), -5);
        EXPECT_EQ(lock.Kind(), kind);
        // Both kinds let their holder take them again.
        EXPECT_EQ(lock.Lock(), 0);
        EXPECT_EQ(lock.Lock(), 0);
        EXPECT_EQ(lock.Unlock(), 0);
        EXPECT_EQ(lock.Unlock(), 0);
        EXPECT_EQ(lock.Destroy(), !kind);
        EXPECT_FALSE(lock.IsCreated());
    }
}

TEST(SyncLock, AutoLockOnANeverCreatedLockRunsTheCodeUnlocked)
{
    CSyncLock never;
    bool ran = false;
    {
        CAutoLock holder(&never, false);
        EXPECT_FALSE(holder.Lock());
        ran = true;
        EXPECT_TRUE(holder.Unlock());
    }
    EXPECT_TRUE(ran);
    CAutoLock none(nullptr);
    EXPECT_FALSE(none.Lock());
    EXPECT_TRUE(none.Unlock());
}

TEST(SyncLock, AutoLockExcludesAnotherThread)
{
    CSyncLock lock;
    ASSERT_EQ(lock.Create(false), 0);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // The holder lives for one iteration, so the lock is released and contended for
                // again before each next increment.
                CAutoLock holder(&lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

TEST(RWLock, WriterReentersAndNeedsThreeUnlocks)
{
    CRWLock lock;
    lock.LockWrite();
    lock.LockRead();
    lock.LockWrite();
    lock.Unlock();
    // The three holds count together whether taken for reading or writing, so after two unlocks
    // one is left and the other thread must still wait.
    lock.Unlock();
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        lock.LockWrite();
        otherGotIt = true;
        lock.Unlock();
    });
    // Without this wait the check below could pass merely because the other thread had not reached
    // the lock yet.
    ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 1; }));
    EXPECT_FALSE(otherGotIt);
    lock.Unlock();
    other.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(RWLock, ReaderArrivingWhileAWriterWaitsGoesAfterIt)
{
    CRWLock lock;
    lock.LockRead();
    std::mutex orderMutex;
    std::vector<char> order;
    auto note = [&](char c) {
        std::lock_guard<std::mutex> guard(orderMutex);
        order.push_back(c);
    };
    std::thread writer([&] {
        lock.LockWrite();
        note('W');
        lock.Unlock();
    });
    // The writer must be queued before the reader starts, and the reader before the unlock below;
    // otherwise the order noted would depend on thread scheduling.
    ASSERT_TRUE(Eventually([&] { return lock.WaitingWriters() == 1; }));
    std::thread reader([&] {
        lock.LockRead();
        note('R');
        lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.WaitingReaders() == 1; }));
    lock.Unlock();
    writer.join();
    reader.join();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], 'W');
    EXPECT_EQ(order[1], 'R');
}

TEST(RWLock, ReleaseByAForeignThreadThrowsMinus11)
{
    CRWLock lock;
    lock.LockWrite();
    int code = 0;
    std::thread other([&] {
        try {
            lock.Unlock();
        } catch (const CRWLockMisuse& misuse) {
            // The exception is caught inside the thread, since one leaving a thread's function
            // would terminate the process.
            code = misuse.Code();
        }
    });
    other.join();
    EXPECT_EQ(code, -11);
    lock.Unlock();
    CRWAutoLock holder(&lock);
    EXPECT_TRUE(holder.LockRead());
    // The holder already has the lock for reading, and a second take through it is refused rather
    // than waited for.
    EXPECT_FALSE(holder.LockWrite());
}

TEST(Event, AutoResetReleasesOneManualResetStays)
{
    CEvent autoEvent(false, true);
    // A successful wait consumes an auto-reset event, so it is unset right after; the manual one
    // below satisfies two waits and stays set until Reset.
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.IsSet());
    CEvent manual(true, false);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

TEST(Event, WaitAnyAnswersTheSetEventAndTimesOutOnTheClock)
{
    CFakeNetClock clock;
    CScopedNetClock scoped(&clock);
    CEvent first, second;
    CEvent* both[] = {&first, &second};
    int answer = -2;
    std::thread waiter([&] { answer = WaitForAnyEvent(both, 2, 1000); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    second.Set();
    waiter.join();
    // The answer is the index in the array, here 1 for the second event, and the wait has consumed
    // that event.
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(second.IsSet());

    std::thread timed([&] { answer = WaitForAnyEvent(both, 2, 50); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(49);
    // At 49 of the 50 ms the thread must still be waiting; the one further millisecond ends the
    // wait with -1.
    EXPECT_EQ(clock.Waiters(), 1);
    clock.Advance(1);
    timed.join();
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(WaitForAnyEvent(nullptr, 1, 0), -1);
}

// Writes over memory as a thread that runs there would; the memory is
// another thread's stack, which the sanitizers would take for an overflow.
__attribute__((no_sanitize("address", "thread"))) void OverwriteStack(unsigned char* from, size_t length)
{
    // Volatile keeps the compiler from dropping writes that nothing reads afterwards.
    volatile unsigned char* byte = from;
    for (size_t i = 0; i < length; ++i)
        byte[i] = 0xA5;
}

// A thread waits on an event when the process forks. In the child that
// thread's stack is free memory, which the child's next threads run on (the
// C library hands it to them): the record of the wait that lay there is
// gone, and a set in the child must not touch it.
TEST(Event, ASetInAForkedChildLeavesTheWaitsOfTheParentsThreadsAlone)
{
    CFakeNetClock clock;
    CScopedNetClock scoped(&clock);
    CEvent event;
    // The waiter hands over its stack's bounds before it blocks, because it cannot answer once it
    // is in the wait.
    std::promise<std::pair<unsigned char*, size_t>> stackOf;
    std::thread waiter([&] {
        void* base = nullptr;
        size_t size = 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &base, &size);
            pthread_attr_destroy(&attributes);
        }
        stackOf.set_value({static_cast<unsigned char*>(base), size});
        event.Wait(60000);
    });
    const std::pair<unsigned char*, size_t> stack = stackOf.get_future().get();
    ASSERT_TRUE(clock.WaitForWaiters(1));
    ASSERT_NE(stack.first, nullptr);
    // The top of the stack, where the waiting frames are.
    const size_t top = stack.second < 65536 ? stack.second : 65536;
    const testsupport::ForkedChildEnd child = testsupport::runForkedChild(
        [&] {
            // The overwrite must precede the set, so that a set which followed the old wait record
            // would run into 0xA5 bytes. It changes only the child's copy of the memory; the
            // parent's waiter keeps its stack and is released by the parent's own set below.
            OverwriteStack(stack.first + stack.second - top, top);
            event.Set();
            _exit(0);  // without the exit's leak check, which would look for the parent's threads
        },
        20000);
    EXPECT_EQ(child.exitStatus(), 0);
    event.Set();
    waiter.join();
}

TEST(Semaphore, CountsAndTimesOutOnTheClock)
{
    CFakeNetClock clock;
    CScopedNetClock scoped(&clock);
    // Starts at 1 with a maximum of 2. The first take leaves 0, the release of 2 fills it, and one
    // more is refused without changing the count, so exactly two acquires pass before the timed
    // one has to wait.
    CCountingSemaphore semaphore(1, 2);
    EXPECT_TRUE(semaphore.TryAcquireFor(0));
    EXPECT_TRUE(semaphore.Release(2));
    EXPECT_FALSE(semaphore.Release(1));
    semaphore.Acquire();
    semaphore.Acquire();
    bool got = true;
    std::thread waiter([&] { got = semaphore.TryAcquireFor(30); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(30);
    waiter.join();
    EXPECT_FALSE(got);
}

}  // namespace
