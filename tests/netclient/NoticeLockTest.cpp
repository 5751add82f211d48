// The receive lock of the media channels: exclusive under contention, a
// release wakes a waiter whichever path it took, and a timed take gives up at
// its deadline on the library clock.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "netclient/Login.h"
#include "netclient/base/NetClock.h"

namespace {

TEST(NoticeLock, TakersExcludeEachOtherAndEveryReleaseWakesAWaiter)
{
    NoticeLock lock;
    long counter = 0;  // unguarded but for the lock: a lost exclusion loses counts
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (t == 0) {
                    // The timed path waits at most its second of real time.
                    ASSERT_TRUE(lock.TryLockFor(1000));
                } else {
                    lock.lock();
                }
                ++counter;
                lock.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(NoticeLock, ATimedTakeGivesUpAtItsDeadlineAndAReleaseLetsItIn)
{
    CFakeNetClock clock(1000);
    CScopedNetClock installed(&clock);
    NoticeLock lock;
    lock.lock();
    auto late = std::async(std::launch::async, [&] { return lock.TryLockFor(500); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(499);
    ASSERT_TRUE(clock.WaitForWaiters(1));  // still waiting a millisecond before
    clock.Advance(1);
    EXPECT_FALSE(late.get());

    auto waiting = std::async(std::launch::async, [&] { return lock.TryLockFor(500); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    lock.unlock();
    EXPECT_TRUE(waiting.get());  // taken without the time moving
    EXPECT_FALSE(lock.TryLockFor(0));
    lock.unlock();
    EXPECT_TRUE(lock.TryLockFor(0));
    lock.unlock();
}

}  // namespace
