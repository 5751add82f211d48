#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/SyncObjects.h"

namespace {

TEST(SyncLock, CodesOfCreateLockAndDestroy)
{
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
    lock.Unlock();
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        lock.LockWrite();
        otherGotIt = true;
        lock.Unlock();
    });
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
            code = misuse.Code();
        }
    });
    other.join();
    EXPECT_EQ(code, -11);
    lock.Unlock();
    CRWAutoLock holder(&lock);
    EXPECT_TRUE(holder.LockRead());
    EXPECT_FALSE(holder.LockWrite());
}

TEST(Event, AutoResetReleasesOneManualResetStays)
{
    CEvent autoEvent(false, true);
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
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(second.IsSet());

    std::thread timed([&] { answer = WaitForAnyEvent(both, 2, 50); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(49);
    EXPECT_EQ(clock.Waiters(), 1);
    clock.Advance(1);
    timed.join();
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(WaitForAnyEvent(nullptr, 1, 0), -1);
}

TEST(Semaphore, CountsAndTimesOutOnTheClock)
{
    CFakeNetClock clock;
    CScopedNetClock scoped(&clock);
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
