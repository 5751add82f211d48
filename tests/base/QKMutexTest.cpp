/*
 * Exercises a recursive mutex that takes the caller's file and line and reports use before
 * creation by exception. Tests judge the lock from a second thread, because the owner could take
 * it again at any time. Failed creations are injected through OSMutex::failNextCreations before
 * the mutex is constructed or initialised. Further tests cover the scope guard, takeover from a
 * thread that has ended, and exclusion under load.
 */
#include "base/QKMutex.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Asks another thread whether it could take the lock right now.
bool freeForOthers(QKMutex& m)
{
    // The async policy forces a separate thread; a deferred call would run inside get() on the
    // caller's thread, where an owner's tryLock succeeds. get() also waits until the probe has
    // given the lock back.
    return std::async(std::launch::async,
                      [&m] {
                          if (!m.tryLock(__FILE__, __LINE__))
                              return false;
                          m.unlock(__FILE__, __LINE__);
                          return true;
                      })
        .get();
}

std::string failureText(const std::function<void()>& op)
{
    try {
        op();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Returned as text, so that a missing exception shows up in the caller's comparison.
    return "(no exception)";
}

}  // namespace

TEST(QKMutexTest, OwnerLocksTwiceAndOthersWaitForBothUnlocks)
{
    QKMutex m;
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_FALSE(freeForOthers(m));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
    EXPECT_FALSE(freeForOthers(m));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
    EXPECT_TRUE(freeForOthers(m));
}

TEST(QKMutexTest, LockOfUncreatedMutexNamesAddressKeyLineAndFile)
{
    OSMutex::failNextCreations(2);  // the construction and its retry both fail
    QKMutex m;
    char address[64];
    std::snprintf(address, sizeof address, "Mutex(0x%" PRIxPTR ") ", reinterpret_cast<uintptr_t>(&m));
    const std::string expected =
        std::string(address) + "not initialized(Key=0),lock at line 4242 of some/file.cpp ";
    EXPECT_EQ(expected, failureText([&] { m.lock("some/file.cpp", 4242); }));
    // The unlock failure carries the same text, the word lock included.
    EXPECT_EQ(expected, failureText([&] { m.unlock("some/file.cpp", 4242); }));
    // A later init creates the mutex.
    EXPECT_EQ(0, m.init());
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
}

TEST(QKMutexTest, FailureTextIsCutToItsBuffer)
{
    OSMutex::failNextCreations(2);
    QKMutex m;
    std::string longFile(400, 'f');
    std::string text = failureText([&] { m.lock(longFile.c_str(), 1); });
    // The 400-letter file name alone exceeds the limit. The 255 characters kept, plus a
    // terminator, fill 256 bytes, and the cut falls at the end, so the prefix checked next
    // survives.
    EXPECT_EQ(255u, text.size());
    EXPECT_EQ(0u, text.rfind("Mutex(0x", 0));
}

TEST(QKMutexTest, OneFailedCreationIsRetriedByTheConstructor)
{
    OSMutex::failNextCreations(1);
    QKMutex m;
    // The constructor's second attempt has already made the mutex, so init() refuses to create it
    // again.
    EXPECT_EQ(-1, m.init());
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
}

TEST(QKMutexTest, OSMutexResultCodes)
{
    OSMutex os;
    EXPECT_FALSE(os.isValid());
    EXPECT_EQ(OSMutex::kNotValid, os.lock());
    EXPECT_EQ(OSMutex::kNotValid, os.unlock());
    EXPECT_EQ(0, os.close());  // closing a mutex that is not live
    EXPECT_EQ(0, os.init());
    EXPECT_EQ(OSMutex::kValidKey, os.key());
    EXPECT_EQ(OSMutex::kAlreadyValid, os.init());
    EXPECT_EQ(0, os.lock());
    EXPECT_EQ(0, os.unlock());
    EXPECT_EQ(0, os.close());
    EXPECT_EQ(0u, os.key());
    // close() above left the mutex not live, so init() attempts a creation and meets the injected
    // failure instead of answering kAlreadyValid.
    OSMutex::failNextCreations(1);
    EXPECT_EQ(OSMutex::kCreateFailed, os.init());
    EXPECT_FALSE(os.isValid());
}

TEST(QKMutexTest, GuardLeavesLockFreeWhenSectionThrows)
{
    QKMutex m;
    try {
        QKMutexGuard guard(&m, __FILE__, __LINE__);
        EXPECT_FALSE(freeForOthers(m));
        // Unwinding destroys the guard before the handler runs, so the probe after the block sees
        // what its destructor left.
        throw std::logic_error("leave the section");
    } catch (const std::logic_error&) {
    }
    EXPECT_TRUE(freeForOthers(m));
}

TEST(QKMutexTest, LockOfThreadThatEndedHoldingItIsTakenOver)
{
    QKMutex m;
    std::thread owner([&m] {
        m.lock(__FILE__, __LINE__);
        m.lock(__FILE__, __LINE__);  // ends holding two levels
    });
    // Takeover needs an owner that has ended, so the join must come before the next lock.
    owner.join();
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_FALSE(freeForOthers(m));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
    // The new owner holds one level only, so one unlock frees it.
    EXPECT_TRUE(freeForOthers(m));
    // The lock stays usable afterwards.
    EXPECT_EQ(0, m.lock(__FILE__, __LINE__));
    EXPECT_EQ(0, m.unlock(__FILE__, __LINE__));
}

TEST(QKMutexTest, StressGuardedCounterIsExact)
{
    QKMutex m;
    long counter = 0;
    const int kThreads = 4;
    const int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                QKMutexGuard outer(&m, __FILE__, __LINE__);
                // The inner guard goes through the recursive path and is released first; the outer
                // level must still keep other threads out.
                QKMutexGuard inner(&m, __FILE__, __LINE__);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 5000 rounds give 20000, and a single lost update would leave less.
    EXPECT_EQ(long{kThreads} * kRounds, counter);
}
