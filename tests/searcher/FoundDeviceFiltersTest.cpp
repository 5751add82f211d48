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
