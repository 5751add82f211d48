// Recordings and channel recording states: the two time stamps held beside
// the int times, and nested time children that are kept when missing.

#include <gtest/gtest.h>

#include "model/storage/RecordPolicies.h"
#include "tests/model/device/ModelTestUtil.h"

namespace {

TEST(RecordInfoXml, IntTimesAndTimeStampsTravelIndependently)
{
    TimeStruct begin;
    begin.setYear(2015);
    RecordInfo info;
    info.setRecordBeginTime(100);
    info.setRecordBeginTimeStruct(begin);
    info.setAlarm(true);
    RecordInfo back;
    modeltest::read<RecordInfoXml>(modeltest::write<RecordInfoXml>(info, "RecordInfo"), back);
    EXPECT_EQ(100, back.getRecordBeginTime());
    EXPECT_EQ(2015, back.getRecordBeginTimeStruct().getYear());
    EXPECT_TRUE(back.getAlarm());
    EXPECT_FALSE(back.getLockFile());
}

TEST(RecordInfoXml, MissingTimeChildKeepsTheStampButReadsTheInt)
{
    TimeStruct end;
    end.setHour(23);
    RecordInfo info;
    info.setRecordEndTimeStruct(end);
    info.setRecordEndTime(7);
    modeltest::read<RecordInfoXml>("<RecordInfo RecordEndTime=\"9\" />", info);
    EXPECT_EQ(23, info.getRecordEndTimeStruct().getHour());
    EXPECT_EQ(9, info.getRecordEndTime());
}

TEST(RecordStateXml, WritesThreeAttributesInOrder)
{
    RecordState state;
    state.setDeviceId("dev");
    state.setChannelId(3);
    state.setState(1);
    EXPECT_EQ("<RecordState DeviceId=\"dev\" ChannelId=\"3\" State=\"1\" />\n",
              modeltest::write<RecordStateXml>(state, "RecordState"));
    EXPECT_EQ(282, RecordState(state).getTypeId());
}

}  // namespace
