/*
 * Checks how address ranges become one ordered list without repeats, and the arithmetic by which
 * the unicast search cuts addresses into batches, pauses between requests and ends its listening
 * window. The range table uses a fresh list for each row, so no row sees the addresses of another.
 * The pacing tests call plain functions with literal numbers, without running a search or a clock.
 */
#include "searcher/SearchIPRange.h"

#include <gtest/gtest.h>

#include "searcher/UnicastSearchPacing.h"

namespace {

struct RangeCase {
    const char* first;
    const char* last;
    SearchIPRangeList::Status status;
    size_t count;
};

TEST(SearchIPRangeList, ChecksEachRangeBeforeAddingIt)
{
    const RangeCase cases[] = {
        {"192.168.1.10", "192.168.1.10", SearchIPRangeList::kAdded, 1},
        {"192.168.1.0", "192.168.1.255", SearchIPRangeList::kAdded, 256},
        {"10.0.0.0", "10.0.255.255", SearchIPRangeList::kAdded, 65536},
        {"255.255.255.250", "255.255.255.255", SearchIPRangeList::kAdded, 6},
        {"0.0.0.0", "0.0.0.2", SearchIPRangeList::kAdded, 3},
        {"10.0.0.0", "10.1.0.0", SearchIPRangeList::kRangeTooLarge, 0},
        {"0.0.0.0", "255.255.255.255", SearchIPRangeList::kRangeTooLarge, 0},
        {"192.168.1.20", "192.168.1.10", SearchIPRangeList::kLastBelowFirst, 0},
        {"192.168.1", "192.168.1.10", SearchIPRangeList::kBadFirstAddress, 0},
        {"", "192.168.1.10", SearchIPRangeList::kBadFirstAddress, 0},
        {"camera.local", "192.168.1.10", SearchIPRangeList::kBadFirstAddress, 0},
        {"192.168.1.1", "192.168.1.256", SearchIPRangeList::kBadLastAddress, 0},
        {"192.168.1.1", "::1", SearchIPRangeList::kBadLastAddress, 0},
        {"192.168.1.1", "255.255.255.255 ", SearchIPRangeList::kBadLastAddress, 0},
    };
    for (const RangeCase& c : cases) {
        SearchIPRangeList list;
        EXPECT_EQ(list.addRange(c.first, c.last), c.status) << c.first << " - " << c.last;
        EXPECT_EQ(list.addresses().size(), c.count) << c.first << " - " << c.last;
        // The description is empty exactly when the range was added.
        EXPECT_EQ(describeRangeStatus(c.status, c.first, c.last).empty(),
                  c.status == SearchIPRangeList::kAdded);
    }
}

TEST(SearchIPRangeList, KeepsEachAddressOnceAtItsFirstPosition)
{
    SearchIPRangeList list;
    ASSERT_EQ(list.addRange("10.0.0.5", "10.0.0.7"), SearchIPRangeList::kAdded);
    // Overlaps the first range in .5 and .6, which keep their places; only .1 to .4 are appended,
    // behind .7, so the list is not sorted.
    ASSERT_EQ(list.addRange("10.0.0.1", "10.0.0.6"), SearchIPRangeList::kAdded);
    std::vector<std::string> texts;
    for (uint32_t a : list.addresses())
        texts.push_back(formatIPv4(a));
    EXPECT_EQ(texts, (std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.1", "10.0.0.2",
                                               "10.0.0.3", "10.0.0.4"}));
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(SearchIPRangeList, RefusedRangeSaysWhyInWords)
{
    EXPECT_EQ(describeRangeStatus(SearchIPRangeList::kLastBelowFirst, "10.0.0.9", "10.0.0.1"),
              "The last address 10.0.0.1 of the range lies below its first address 10.0.0.9.");
    EXPECT_EQ(describeRangeStatus(SearchIPRangeList::kBadFirstAddress, "x", "10.0.0.1"),
              "The first address \"x\" of the range is not an IPv4 address.");
}

TEST(UnicastPacing, CutsAddressesIntoBatchesOf400)
{
    EXPECT_EQ(unicast_pacing::batchCount(0), 0u);
    EXPECT_EQ(unicast_pacing::batchCount(1), 1u);
    EXPECT_EQ(unicast_pacing::batchCount(400), 1u);
    EXPECT_EQ(unicast_pacing::batchCount(401), 2u);
    // 65536 / 400 is 163.84, and the begun batch counts as a whole one.
    EXPECT_EQ(unicast_pacing::batchCount(65536), 164u);
}

TEST(UnicastPacing, PausesEvery50RequestsInTheFirstPassAndAfterEachLater)
{
    uint64_t firstPass = 0;
    uint64_t laterPass = 0;
    // Requests are counted from 1. The first pass pauses 400 / 50 = 8 times for 30 ms, 240 in all;
    // a later pass pauses 400 times for 15 ms, 6000 in all.
    for (int sent = 1; sent <= 400; ++sent) {
        firstPass += unicast_pacing::pauseAfterSend(sent, true);
        laterPass += unicast_pacing::pauseAfterSend(sent, false);
    }
    EXPECT_EQ(firstPass, 240u);
    EXPECT_EQ(laterPass, 6000u);
    EXPECT_EQ(unicast_pacing::pauseAfterSend(49, true), 0u);
    EXPECT_EQ(unicast_pacing::pauseAfterSend(50, true), 30u);
}

TEST(UnicastPacing, WindowEndsAfterMoreThanThreeSeconds)
{
    EXPECT_FALSE(unicast_pacing::answerWindowOver(1000, 1000));
    // Exactly 3000 ms after the start the window is still open; one more millisecond ends it.
    EXPECT_FALSE(unicast_pacing::answerWindowOver(1000, 4000));
    EXPECT_TRUE(unicast_pacing::answerWindowOver(1000, 4001));
    // With a time before the start, a bare unsigned subtraction would wrap to a huge value and end
    // the window at once.
    EXPECT_FALSE(unicast_pacing::answerWindowOver(5000, 1000));
}

}  // namespace
