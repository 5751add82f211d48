// The alarm record query condition: "DeviceIP" spelling, int times beside the
// time stamp children, and the children kept when missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/alarm/AlarmQueries.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The tests show which parts of the alarm query classes a read resets and which it keeps.
// Attributes absent from the element fall back to empty text or zero, while an absent time or
// query child leaves the value already held; the result's record list is the exception, since its
// absence empties it. Several tests read twice into the same object, so the second expectation
// depends on what the first read stored and the order of the reads matters.
TEST(AlarmInfoExQueryParamXml, KeepsIntTimesAndTimeStampsApart)
{
    TimeStruct begin;
    begin.setMinute(30);
    AlarmInfoExQueryParam query;
    query.setDeviceIP("10.0.0.1");
    query.setSourceName("door");
    query.setAlarmBeginTime(5);
    query.setAlarmBeginTimeStruct(begin);
    AlarmInfoExQueryParam back;
    modeltest::read<AlarmInfoExQueryParamXml>(modeltest::write<AlarmInfoExQueryParamXml>(query, "Q"), back);
    EXPECT_EQ("10.0.0.1", back.getDeviceIP());
    EXPECT_EQ("door", back.getSourceName());
    EXPECT_EQ(5, back.getAlarmBeginTime());
    EXPECT_EQ(30, back.getAlarmBeginTimeStruct().getMinute());

    // "DeviceIp" differs from the expected name only in case and does not match, so the address
    // stored by the first read becomes empty. The minute stays 30 because this element has no time
    // child.
    modeltest::read<AlarmInfoExQueryParamXml>("<Q DeviceIp=\"x\" />", back);
    EXPECT_EQ("", back.getDeviceIP());
    EXPECT_EQ(0, back.getAlarmBeginTime());
    EXPECT_EQ(30, back.getAlarmBeginTimeStruct().getMinute());
}

}  // namespace

namespace {

// SourceId is a number here, so "abc" reads as 0. Of the two StructAlarmTime children the first
// one counts, giving 2020 and not 2021.
TEST(AlarmInfoXml, MissingAttributesResetAndTheFirstTimeChildIsRead)
{
    AlarmInfo info;
    info.setSourceName("x");
    info.setAlarmTime(5);
    modeltest::read<AlarmInfoXml>(
        "<AlarmInfo SourceId=\"abc\"><StructAlarmTime Year=\"2020\" /><StructAlarmTime Year=\"2021\" "
        "/></AlarmInfo>",
        info);
    EXPECT_EQ("", info.getSourceName());
    EXPECT_EQ(0, info.getAlarmTime());
    EXPECT_EQ(0, info.getSourceId());
    EXPECT_EQ(2020, info.getStructAlarmTime().getYear());
    // Without a time child the year from the previous read stays.
    modeltest::read<AlarmInfoXml>("<AlarmInfo SourceId=\"12\" />", info);
    EXPECT_EQ(12, info.getSourceId());
    EXPECT_EQ(2020, info.getStructAlarmTime().getYear());

    // The log query holds the same attribute as text, so "12" is not turned into a number.
    AlarmLogQueryParam log;
    modeltest::read<AlarmLogQueryParamXml>("<L SourceId=\"12\" />", log);
    EXPECT_EQ("12", log.getSourceId());
}

TEST(AlarmQueryResultXml, RecordsTravelInAlarmInfoListAndAMissingListEmptiesThem)
{
    AlarmQueryResult result;
    EXPECT_EQ("<AlarmQueryResult>\n\t<AlarmInfoList />\n</AlarmQueryResult>\n",
              modeltest::write<AlarmQueryResultXml>(result, "AlarmQueryResult"));
    // Three default records are enough, since the number of child elements is what gets checked.
    result.setAlarmInfoList(std::vector<AlarmInfoRecordSet>(3));
    const std::string text = modeltest::write<AlarmQueryResultXml>(result, "AlarmQueryResult");
    modeltest::Node node = modeltest::parse(text);
    modeltest::Node list;
    ASSERT_TRUE(node->getConfigNode("AlarmInfoList", list));
    std::vector<SafePointer<DomainXmlNode> > records;
    ASSERT_TRUE(list->getChildNodesByName("AlarmInfoRecordSet", records));
    ASSERT_EQ(3u, records.size());
    modeltest::Node begin;
    // Even a default record writes its AlarmBeginTime child.
    EXPECT_TRUE(records[0]->getConfigNode("AlarmBeginTime", begin));

    modeltest::read<AlarmQueryResultXml>("<AlarmQueryResult />", result);
    EXPECT_TRUE(result.getAlarmInfoList().empty());
    // Neither the root name nor the names of the records matter: A and B both become records, and
    // A counts although it carries nothing.
    modeltest::read<AlarmQueryResultXml>("<R><AlarmInfoList><A /><B DeviceIP=\"ip\" /></AlarmInfoList></R>",
                                         result);
    ASSERT_EQ(2u, result.getAlarmInfoList().size());
    EXPECT_EQ("ip", result.getAlarmInfoList()[1].getDeviceIP());
}

}  // namespace

namespace {

// The query child and the query info each have a MajorType of their own. After the second read the
// child still holds 6, while the outer attribute has become 2 and the missing SourceId is empty.
TEST(AlarmQueryInfoXml, QueryChildFirstAndKeptWhenMissing)
{
    QueryInfo query;
    query.setMajorType(6);
    AlarmQueryInfo info;
    info.setQueryInfo(query);
    info.setSourceId("12");
    const std::string text = modeltest::write<AlarmQueryInfoXml>(info, "AlarmQueryInfo");
    // Finding the text at position 0 fixes the attribute order and makes QueryInfo the first
    // child, and leaves the rest of the output open.
    EXPECT_EQ(0u, text.find("<AlarmQueryInfo DeviceId=\"\" DeviceIP=\"\" SourceId=\"12\" SourceName=\"\" "
                            "MajorType=\"0\" MinorType=\"0\">\n\t<QueryInfo "))
        << text;
    modeltest::read<AlarmQueryInfoXml>("<AlarmQueryInfo MajorType=\"2\" />", info);
    EXPECT_EQ(6, info.getQueryInfo().getMajorType());
    EXPECT_EQ(2, info.getMajorType());
    EXPECT_EQ("", info.getSourceId());
}

}  // namespace
