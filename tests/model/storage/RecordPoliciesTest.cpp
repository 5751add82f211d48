// Recordings and channel recording states: the two time stamps held beside
// the int times, and nested time children that are kept when missing.

#include <gtest/gtest.h>

#include "model/storage/RecordPolicies.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The int time and the stamp are separate values, and neither is worked out from the other. 100
// and the year 2015 describe different moments, yet both come back unchanged from a write and a
// read.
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

// A missing attribute and a missing child behave differently. The text has RecordEndTime, which
// goes from 7 to 9, but no child for the stamp, so the hour stays 23 and the two no longer belong
// together.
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
    // The type id has to survive copying, so it is asked of a copy and not of the original.
    EXPECT_EQ(282, RecordState(state).getTypeId());
}

}  // namespace

namespace {

// A schedule with exactly one entry. That is enough to tell a kept schedule from an emptied one in
// the policy test below.
ScheduleTimeParam oneDay()
{
    ScheduleTime day;
    day.setWeekDay(1);
    ScheduleTimeParam param;
    param.setScheduleTimeList({day});
    return param;
}

// The schedule sits two levels deep, since ScheduleTimeParam wraps a ScheduleTimeList of its own.
// The text pins one more tab for each level.
TEST(ScheduleRecordParamXml, ScheduleChildAndFiveAttributes)
{
    ScheduleRecordParam param;
    param.setDeviceId("dev");
    param.setEnableRecordAudio(true);
    param.setScheduleTimeParam(oneDay());
    EXPECT_EQ(
        "<ScheduleRecordParam DeviceId=\"dev\" CameraId=\"0\" EnableRecord=\"false\" "
        "ScheduleRecordType=\"0\" "
        "EnableRecordAudio=\"true\">\n"
        "\t<ScheduleTimeParam>\n"
        "\t\t<ScheduleTimeList>\n"
        "\t\t\t<ScheduleTime WeekDay=\"1\" StartTime=\"0\" EndTime=\"0\" />\n"
        "\t\t</ScheduleTimeList>\n"
        "\t</ScheduleTimeParam>\n"
        "</ScheduleRecordParam>\n",
        modeltest::write<ScheduleRecordParamXml>(param, "ScheduleRecordParam"));
}

TEST(ScheduleRecordPolicyXml, ScheduleKeptWithoutItsChildAndEmptiedWithoutItsList)
{
    ScheduleRecordPolicy policy;
    policy.setScheduleTimeParam(oneDay());
    // Without the ScheduleTimeParam child, the stored schedule and its one day stay.
    modeltest::read<ScheduleRecordPolicyXml>("<P ScheduleRecordOpen=\"true\" />", policy);
    EXPECT_TRUE(policy.getScheduleRecordOpen());
    EXPECT_EQ(1u, policy.getScheduleTimeParam().getScheduleTimeList().size());
    // Here the child is present but has no list inside, and that clears the day. An empty child is
    // thus the way to remove a schedule, and leaving the child out is the way to keep it.
    modeltest::read<ScheduleRecordPolicyXml>("<P><ScheduleTimeParam /></P>", policy);
    EXPECT_TRUE(policy.getScheduleTimeParam().getScheduleTimeList().empty());
}

TEST(RecordQualityParam, CopyHoldsBothQualitiesAndKeepsItsId)
{
    VideoEncodeQuality video;
    video.setBitRate(512);
    RecordQualityParam param;
    param.setVideoEncodeQuality(video);
    // The copy must carry the nested video quality along with the type id, so both are checked on
    // the copy.
    RecordQualityParam copy(param);
    EXPECT_EQ(279, copy.getTypeId());
    EXPECT_EQ(512, copy.getVideoEncodeQuality().getBitRate());
    RecordMode mode;
    mode.setRecordMode(2);
    // The element and its attribute share the name RecordMode, and both have to appear in the
    // output.
    EXPECT_EQ("<RecordMode RecordMode=\"2\" />\n", modeltest::write<RecordModeXml>(mode, "RecordMode"));
}

}  // namespace
