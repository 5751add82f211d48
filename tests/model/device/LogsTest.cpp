// The log request and its neighbours: reading rules, the strict operation
// record and a round trip of every class.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/device/Logs.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;
using domaintest::ClassRow;
using domaintest::expectEntryRoundTrip;
using domaintest::rowName;

// Checks how the log classes are read, written and refused. The rows of this table feed one
// parameterised test that round trips each class, and the remaining tests use hand-written
// elements. readFrom can take a start object and returns the object after the read, so kept values
// are compared with that start. The strict operation record is parsed directly with stdout
// captured, because its failure answer and its message are both part of the check.
const ClassRow kLogsRows[] = {DEVICE_LOG_CLASSES(DOMAIN_TEST_ROW)};

// The fixture holds no state; it only carries the class row that GetParam returns to the test
// body.
class LogRoundTrip : public ::testing::TestWithParam<ClassRow> {};

TEST_P(LogRoundTrip, ChangedValuesReadBackEqual)
{
    expectEntryRoundTrip(GetParam(), 5);
}

// rowName builds the name of each test instance from its row, so a failing class can be picked out
// in the test output.
INSTANTIATE_TEST_SUITE_P(LogClasses, LogRoundTrip, ::testing::ValuesIn(kLogsRows), rowName);

TEST(LogRequestParamXml, EmptyElementResetsAttributesAndKeepsTimes)
{
    // The start is filled so that the two rules can be told apart: attributes missing from the
    // element fall back to empty or 0, while the missing time children leave the start's times
    // untouched.
    LogRequestParam start;
    walk::fill(LogRequestParam::domainDesc(), start, 1);
    const int startYear = start.getStartTime().getYear();
    LogRequestParam back = readFrom<LogRequestParamXml>("<LogRequestParam/>", start);
    EXPECT_EQ("", back.getDeviceId());
    EXPECT_EQ("", back.getDeviceIp());
    EXPECT_EQ("", back.getUserName());
    EXPECT_EQ(0, back.getCameraId());
    EXPECT_EQ(0, back.getSelectMode());
    EXPECT_EQ(0, back.getMajorType());
    EXPECT_EQ(0, back.getMinorType());
    EXPECT_EQ(startYear, back.getStartTime().getYear());
    // walk::equal gets this string to fill, and it is printed when the comparison fails.
    std::string where;
    EXPECT_TRUE(walk::equal(TimeStruct::domainDesc(), start.getEndTime(), back.getEndTime(), &where))
        << where;
}

TEST(LogInfoXml, MissingTimeChildKeepsTheTimeAndMissingTextsEmpty)
{
    LogInfo start;
    walk::fill(LogInfo::domainDesc(), start, 2);
    // The second text has a time child with only an hour. The child counts as present, so its
    // missing year is read as 0 instead of being kept: the hour is 7 and the year 0. Without the
    // child, both stay as they were in the start.
    const struct {
        const char* text;
        int hour;  // -1: the time kept
    } cases[] = {{"<LogInfo LogData=\"d\"/>", -1},
                 {"<LogInfo LogData=\"d\"><LogTime Hour=\"7\"/></LogInfo>", 7}};
    for (const auto& c : cases) {
        LogInfo back = readFrom<LogInfoXml>(c.text, start);
        EXPECT_EQ(c.hour < 0 ? start.getLogTime().getHour() : c.hour, back.getLogTime().getHour()) << c.text;
        EXPECT_EQ(c.hour < 0 ? start.getLogTime().getYear() : 0, back.getLogTime().getYear()) << c.text;
        EXPECT_EQ("d", back.getLogData());
        EXPECT_EQ("", back.getOldParamInfo());
        EXPECT_EQ(0, back.getCameraId());
    }
}

TEST(LogQueryResultXml, MissingListEmptiesAndChildrenOfAnyNameAreEntries)
{
    LogQueryResult start;
    // Two entries to begin with, so an empty result shows that a missing list element clears the
    // old ones.
    start.setLogInfoList(std::vector<LogInfo>(2));
    EXPECT_TRUE(readFrom<LogQueryResultXml>("<LogQueryResult/>", start).getLogInfoList().empty());
    LogQueryResult back = readFrom<LogQueryResultXml>(
        "<LogQueryResult><LogInfoList><LogInfo LogData=\"a\"/><X LogData=\"b\"/><Y/></LogInfoList>"
        "</LogQueryResult>");
    // All three children count, whatever their names: X supplies "b" as the second entry, and Y
    // becomes an entry although it has no attributes.
    ASSERT_EQ(3u, back.getLogInfoList().size());
    EXPECT_EQ("b", back.getLogInfoList()[1].getLogData());
    // An empty list is still written as an element of its own.
    EXPECT_EQ("<LogQueryResult>\n\t<LogInfoList />\n</LogQueryResult>\n",
              written<LogQueryResultXml>("LogQueryResult", LogQueryResult()));
}

TEST(OperateLogInfoXml, MissingAttributeFailsWithItsMessage)
{
    OperateLogInfo info;
    info.setOperateType(1);
    info.setOperateInfo("old");
    // OperateType is read before OperateInfo and stored at once, so this failed read has already
    // changed 1 to 7 while the text stays "old". A caller must not take a false answer to mean
    // that the object is unchanged.
    SafePointer<DomainXmlNode> node = parse("<OperateLogInfo OperateType=\"7\"/>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OperateLogInfoXml().parseDomainXmlNode(node, info));
    EXPECT_EQ("OperateLogInfoXml::parseDomainXmlNode get OperateInfo failed \n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(7, info.getOperateType());
    EXPECT_EQ("old", info.getOperateInfo());

    // The same object is used again, so the 7 expected below comes from the first read. Here the
    // missing type stops the read first, and the "x" that is present is never stored.
    node = parse("<OperateLogInfo OperateInfo=\"x\"/>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OperateLogInfoXml().parseDomainXmlNode(node, info));
    EXPECT_EQ("OperateLogInfoXml::parseDomainXmlNode get OperateType failed \n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(7, info.getOperateType());
    EXPECT_EQ("old", info.getOperateInfo());
}

TEST(LogQueryInfoXml, AnotherClassIsRefusedByBothEntryPoints)
{
    LogInfo info;
    info.setLogData("kept");
    SafePointer<DomainXmlNode> node(new DomainXmlNode("X"));
    // The cast picks the entry point for any BaseDomain, which has to check the class itself. On
    // refusal the node gains neither attributes nor children.
    EXPECT_FALSE(LogQueryInfoXml().createDomainXmlNode(static_cast<const BaseDomain&>(info), node));
    EXPECT_EQ("<X />\n", print(node));
    // The element would be valid for the object's own class, so "kept" shows that the refusal
    // comes before anything is read.
    node = parse("<LogInfo LogData=\"other\"/>");
    EXPECT_FALSE(LogQueryInfoXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(info)));
    EXPECT_EQ("kept", info.getLogData());
}

TEST(LogQueryInfoXml, QueryChildIsWrittenAndAMissingOneKeepsTheQuery)
{
    LogQueryInfo query;
    query.setChannelId(2);
    const std::string text = written<LogQueryInfoXml>("LogQueryInfo", query);
    // A position of 0 means that the text starts with this string. It fixes the attribute order
    // and the place of the child, and leaves the child's own attributes unchecked.
    EXPECT_EQ(0u, text.find("<LogQueryInfo ChannelId=\"2\" UserName=\"\" SelectMode=\"0\" MajorType=\"0\" "
                            "MinorType=\"0\">\n\t<QueryInfo "))
        << text;
    QueryInfo inner;
    // 9 differs from the outer channel 2, so the value can only have survived in the nested query.
    inner.setChannelId(9);
    query.setQueryInfo(inner);
    EXPECT_EQ(9, readFrom<LogQueryInfoXml>("<LogQueryInfo/>", query).getQueryInfo().getChannelId());
}

}  // namespace
