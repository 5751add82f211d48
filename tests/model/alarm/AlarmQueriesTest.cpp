// The alarm record query condition: "DeviceIP" spelling, int times beside the
// time stamp children, and the children kept when missing.

#include <gtest/gtest.h>

#include "model/alarm/AlarmQueries.h"
#include "tests/model/device/ModelTestUtil.h"

namespace {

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

    modeltest::read<AlarmInfoExQueryParamXml>("<Q DeviceIp=\"x\" />", back);
    EXPECT_EQ("", back.getDeviceIP());
    EXPECT_EQ(0, back.getAlarmBeginTime());
    EXPECT_EQ(30, back.getAlarmBeginTimeStruct().getMinute());
}

}  // namespace
