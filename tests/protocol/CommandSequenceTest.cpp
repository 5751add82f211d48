/*
 * Checks that nextSequence() hands out 16-bit numbers that start at 0, return to 0 after 65535,
 * and stay distinct when four threads take them at once.
 */
#include "protocol/CommandSequence.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Both cases run in one process, in this order: the counter is process-wide.
TEST(CommandSequence, StartsAtZeroAndWrapsAfter65536Calls)
{
    EXPECT_EQ(nextSequence(), 0);
    for (unsigned i = 1; i < 65536; ++i)
        ASSERT_EQ(nextSequence(), static_cast<uint16_t>(i));
    EXPECT_EQ(nextSequence(), 0);
}

TEST(CommandSequence, ConcurrentTakersNeverGetTheSameNumber)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 8000;  // 32000 numbers: no wrap inside the test
    std::vector<std::vector<uint16_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            // Each thread appends only to its own inner vector, and the outer one is sized before
            // the threads start, so nextSequence() is the only state they share.
            for (int i = 0; i < kPerThread; ++i)
                taken[t].push_back(nextSequence());
        });
    for (std::thread& th : threads)
        th.join();
    std::set<uint16_t> all;
    for (const auto& numbers : taken)
        all.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
