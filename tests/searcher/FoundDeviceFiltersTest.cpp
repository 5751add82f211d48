/*
 * Feeds device summaries and search records to the repeat filters and checks which ones are let
 * through and how many stay held. The summary filter keeps every variant of a device side by side,
 * while the record filter keeps one record per ID. Both forget entries by capacity and by age,
 * which the table test traces step by step. The tests of those limits pass the time in as plain
 * milliseconds, so ageing needs no real waiting.
 */
#include "searcher/FoundDeviceFilters.h"

#include <gtest/gtest.h>

namespace {

DeviceSummaryInfo summary(const std::string& id, const std::string& ip, const std::string& software)
{
    DeviceSummaryInfo s;
    s.setDeviceId(id);
    s.setDeviceIP(ip);
    s.setSoftWareInfo(software);
    return s;
}

TEST(SummaryRepeatFilter, ReportsASummaryOnceAndAChangedOneAgain)
{
    SummaryRepeatFilter filter;
    EXPECT_TRUE(filter.admit(summary("A", "10.0.0.2", "V1")));
    EXPECT_FALSE(filter.admit(summary("A", "10.0.0.2", "V1")));
    EXPECT_TRUE(filter.admit(summary("A", "10.0.0.3", "V1")));
    EXPECT_TRUE(filter.admit(summary("A", "10.0.0.3", "V2")));
    EXPECT_TRUE(filter.admit(summary("B", "10.0.0.2", "V1")));
    // Every changed summary is remembered beside the earlier ones.
    EXPECT_EQ(filter.size(), 4u);
    // The first variant is still held after the later ones, so going back to it is a repeat; the
    // record filter below answers the opposite way.
    EXPECT_FALSE(filter.admit(summary("A", "10.0.0.2", "V1")));
    filter.clear();
    EXPECT_TRUE(filter.admit(summary("A", "10.0.0.2", "V1")));
}

SearchDeviceInfo record(const std::string& id, const std::string& ip)
{
    SearchDeviceInfo r;
    r.deviceId = id;
    r.ipAddress = ip;
    r.controlPort = 30001;
    return r;
}

TEST(SearchRecordRepeatFilter, ARecordOfTheSameIdThatDiffersReplacesTheHeldOne)
{
    SearchRecordRepeatFilter filter;
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.2")));
    EXPECT_FALSE(filter.admit(record("A", "10.0.0.2")));
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.9")));
    EXPECT_EQ(filter.size(), 1u);
    // The earlier address was replaced, so it counts as a change again.
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.2")));
    EXPECT_TRUE(filter.admit(record("B", "10.0.0.2")));
    EXPECT_EQ(filter.size(), 2u);
}

TEST(SearchDeviceInfo, ComparesEveryFieldAndCopiesTheSummary)
{
    DeviceSummaryInfo s = summary("D1", "1.2.3.4", "V7");
    s.setDeviceType(5);
    s.setHardWareInfo("H2");
    s.setProductModel("M9");
    s.setDevicePort(9999);
    const SearchDeviceInfo r = makeSearchDeviceInfo(s, "10.1.1.1", 30001);
    EXPECT_EQ(r.deviceId, "D1");
    EXPECT_EQ(r.deviceType, 5);
    EXPECT_EQ(r.ipAddress, "10.1.1.1");
    EXPECT_EQ(r.getControlPort(), 30001);
    EXPECT_EQ(r.getHttpPort(), 0);
    EXPECT_EQ(r.version.getSoftwareVer(), "V7");
    EXPECT_EQ(r.version.getHardwareVer(), "H2");
    EXPECT_EQ(r.productModel, "M9");
    SearchDeviceInfo other = r;
    EXPECT_EQ(other, r);
    Version v;
    v.setSoftwareVer("V8");
    other.setVersion(v);
    EXPECT_NE(other, r);
}

}  // namespace

namespace {

TEST(RecentlySeenTable, ForgetsTheLeastRecentlySeenAndTheOld)
{
    // Holds three entries, each for up to 1000 ms since it was last seen. The steps share this one
    // table, so their order and times matter.
    RecentlySeenTable table(RepeatFilterLimits{3, 1000});
    struct Step {
        const char* key;
        const char* text;
        uint64_t nowMs;
        bool repeat;
        size_t sizeAfter;
    } steps[] = {
        {"a", "1", 0, false, 1},    {"b", "1", 10, false, 2}, {"a", "1", 20, true, 2},
        {"c", "1", 30, false, 3},   {"d", "1", 40, false, 3},  // full: b (least recently seen) goes
        {"b", "1", 50, false, 3},                              // forgotten, so new again; a goes
        {"a", "1", 60, false, 3},                              // and so is a; c goes
        {"a", "1", 65, true, 3},    {"a", "2", 70, false, 3},  // a changed text is not a repeat
        {"a", "2", 1070, true, 1},  // seen 1000 ms ago: held; d and b are older and go
        {"d", "1", 2000, false, 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(table.seenBefore(s.key, s.text, s.nowMs), s.repeat) << s.key << " at " << s.nowMs;
        EXPECT_EQ(table.size(), s.sizeAfter) << s.key << " at " << s.nowMs;
    }
}

// Between two answers of the real device come 1000 made-up IDs. It has to survive them to count as
// a repeat, so the default capacity must be at least 1001 for this test to pass. The times run
// only from 1 to 100 ms.
TEST(SummaryRepeatFilter, AFloodOfMadeUpIdsStaysBoundedAndARealDeviceIsStillReported)
{
    SummaryRepeatFilter filter;
    const size_t cap = RepeatFilterLimits().capacity;
    EXPECT_TRUE(filter.admit(summary("REAL", "10.0.0.2", "V1"), 0));
    for (int i = 0; i < 100000; ++i) {
        filter.admit(summary("FAKE-" + std::to_string(i), "10.9.9.9", "V1"), 1 + i / 1000);
        // The real device keeps answering during the flood: a repeat.
        if (i % 1000 == 0) {
            EXPECT_FALSE(filter.admit(summary("REAL", "10.0.0.2", "V1"), 1 + i / 1000)) << i;
        }
    }
    EXPECT_LE(filter.size(), cap);
    // A device that answers with something new is reported however large
    // the flood was.
    EXPECT_TRUE(filter.admit(summary("REAL", "10.0.0.3", "V1"), 200));
}

TEST(SearchRecordRepeatFilter, LimitsAreASetting)
{
    SearchRecordRepeatFilter filter(RepeatFilterLimits{2, 60000});
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.2"), 0));
    EXPECT_TRUE(filter.admit(record("B", "10.0.0.2"), 0));
    EXPECT_TRUE(filter.admit(record("C", "10.0.0.2"), 0));
    EXPECT_EQ(filter.size(), 2u);
    // Letting A in again pushes out B, so C and A are held now.
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.2"), 0)) << "A was the least recently seen: forgotten";
    // Lower limits trim at once, without waiting for the next admit(); A stays as the most
    // recently seen.
    filter.setLimits(RepeatFilterLimits{1, 60000});
    EXPECT_EQ(filter.size(), 1u);
    // Exactly 60000 ms old is still held, and this repeat renews the entry: the next step is
    // 120001 - 60000 = 60001 ms later, one past the limit.
    EXPECT_FALSE(filter.admit(record("A", "10.0.0.2"), 60000));
    EXPECT_TRUE(filter.admit(record("A", "10.0.0.2"), 120001)) << "older than the age limit";
}

}  // namespace
