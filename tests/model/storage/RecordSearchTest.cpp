// Query conditions, record directories, record searches and record files:
// nested time stamps and directories, 64-bit totals carried as 32 bits, and
// the name "RecordTimeSegment" that the registry resolves to this model.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/storage/QueryConditions.h"
#include "model/storage/RecordSearch.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The attribute text of a default time stamp, used for both time children below so that their
// expected output can't drift apart.
const char kZeroTime[] =
    "TimeZone=\"0\" DaylightSavingTime=\"0\" Year=\"0\" Month=\"0\" Day=\"0\" DayOfWeek=\"0\" "
    "Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"0\"";

// Both time children are written even when they were never set. On reading, a missing BeginTime
// child keeps the stored stamp, so the year stays 2020 while ChannelId is set to 3.
TEST(QueryInfoXml, DefaultWritesEightAttributesAndTwoTimeChildren)
{
    EXPECT_EQ(
        std::string(
            "<QueryInfo RecordMode=\"0\" DeviceId=\"\" ChannelId=\"0\" SelectMode=\"0\" MajorType=\"0\" "
            "MinorType=\"0\" Precision=\"0\" RecordSegmentInterval=\"0\">\n"
            "\t<BeginTime ") +
            kZeroTime + " />\n\t<EndTime " + kZeroTime + " />\n</QueryInfo>\n",
        modeltest::write<QueryInfoXml>(QueryInfo(), "QueryInfo"));
    QueryInfo info;
    TimeStruct begin;
    begin.setYear(2020);
    info.setBeginTime(begin);
    modeltest::read<QueryInfoXml>("<QueryInfo ChannelId=\"3\" />", info);
    EXPECT_EQ(2020, info.getBeginTime().getYear());
    EXPECT_EQ(3, info.getChannelId());
    EXPECT_EQ(1111, QueryInfo(info).getTypeId());
}

TEST(RecordDirSpaceInfoXml, TotalsCarryTheirLowThirtyTwoBits)
{
    RecordDirSpaceInfo space;
    // This value has all low 32 bits set, which as a signed 32-bit number is -1. The free space of
    // 2^32 + 5 loses its upper part and becomes 5.
    space.setTotalSpace((1LL << 32) - 1);
    space.setFreeSpace((1LL << 32) + 5);
    const std::string text = modeltest::write<RecordDirSpaceInfoXml>(space, "S");
    EXPECT_NE(std::string::npos, text.find("TotalSpace=\"-1\" FreeSpace=\"5\"")) << text;
    RecordDirSpaceInfo back;
    modeltest::read<RecordDirSpaceInfoXml>(text, back);
    // Reading does not bring the upper bits back. The text "-1" becomes a 64-bit -1, so a total
    // beyond the signed 32-bit range does not survive a write and a read.
    EXPECT_EQ(-1, back.getTotalSpace());
    EXPECT_EQ(5, back.getFreeSpace());

    RecordDirInfo dir;
    dir.setPath("/mnt/a");
    dir.setDiskID(2);
    back.setRecordDirInfo(dir);
    // The nested directory is given with a DiskID but no Path. The disk changes from 2 to 4, and
    // the old path "/mnt/a" has to go instead of staying beside the new disk.
    modeltest::read<RecordDirSpaceInfoXml>("<S><RecordDirInfo DiskID=\"4\" /></S>", back);
    EXPECT_EQ(4, back.getRecordDirInfo().getDiskID());
    EXPECT_EQ("", back.getRecordDirInfo().getPath());
}

TEST(RecordQueryResultXml, SegmentListWrittenAlwaysAndEmptiedWhenMissing)
{
    EXPECT_EQ("<R>\n\t<RecordTimeSegmentList />\n</R>\n",
              modeltest::write<RecordQueryResultXml>(RecordQueryResult(), "R"));
    RecordTimeSegment segment;
    segment.setRecordDataLength(7);
    segment.setLock(true);
    RecordQueryResult result;
    // The default segment in the middle sets the third apart from a mere neighbour of the first,
    // so checking index 2 shows that the order and the empty entry both survive.
    result.setRecordTimeSegmentList({segment, RecordTimeSegment(), segment});
    RecordQueryResult back;
    modeltest::read<RecordQueryResultXml>(modeltest::write<RecordQueryResultXml>(result, "R"), back);
    ASSERT_EQ(3u, back.getRecordTimeSegmentList().size());
    EXPECT_EQ(7, back.getRecordTimeSegmentList()[2].getRecordDataLength());
    EXPECT_TRUE(back.getRecordTimeSegmentList()[2].getLock());
    // A missing list element empties the three stored segments. The writer puts the element out
    // even for an empty result, so its own output reads back the same way.
    modeltest::read<RecordQueryResultXml>("<R />", back);
    EXPECT_TRUE(back.getRecordTimeSegmentList().empty());

    RecordTimeSegment read;
    modeltest::read<RecordTimeSegmentXml>("<S Lock=\"true\" />", read);
    EXPECT_TRUE(read.getLock());
    EXPECT_FALSE(read.getAlarmRecord());
}

TEST(RecordQueryInfoXml, NestedQueryIsReplacedWholeWhenPresent)
{
    TimeStruct begin;
    begin.setYear(2019);
    QueryInfo query;
    query.setBeginTime(begin);
    query.setChannelId(8);
    RecordQueryInfo info;
    info.setQueryInfo(query);
    // Read directly, a query without a BeginTime child keeps its old stamp, as the first test
    // shows. Nested here, it ends with year 0 and ChannelId 0, so nothing of the stored query
    // shows through. The outer ChannelId of 2 is a separate value and does not fill the nested
    // one.
    modeltest::read<RecordQueryInfoXml>("<I ChannelId=\"2\"><QueryInfo DeviceId=\"d\" /></I>", info);
    EXPECT_EQ(0, info.getQueryInfo().getBeginTime().getYear());
    EXPECT_EQ(0, info.getQueryInfo().getChannelId());
    EXPECT_EQ("d", info.getQueryInfo().getDeviceId());
    EXPECT_EQ(2, info.getChannelId());
}

TEST(RecordFiles, WrittenInMemberOrderAndNamesResolveToTheModel)
{
    RecordFileEx file;
    file.setRecordFileName("a.rec");
    RecordFileEx back;
    modeltest::read<RecordFileExXml>(modeltest::write<RecordFileExXml>(file, "F"), back);
    EXPECT_EQ("a.rec", back.getRecordFileName());
    RecordFile plain;
    // A negative length makes sure that the sign survives the trip through text.
    plain.setFileByteLength(-1);
    RecordFile plainBack;
    modeltest::read<RecordFileXml>(modeltest::write<RecordFileXml>(plain, "F"), plainBack);
    EXPECT_EQ(-1, plainBack.getFileByteLength());

    // Registration comes before the lookup by name, and the test stops here if it fails, since the
    // lookup relies on it.
    ASSERT_TRUE(registerModelDomains());
    // The factory hands back a raw pointer that the unique_ptr takes over and deletes. The check
    // for null must stay fatal because the type id is read through this pointer next.
    std::unique_ptr<BaseDomain> segment(DomainFactory::createDomainByName("RecordTimeSegment"));
    ASSERT_NE(nullptr, segment);
    // The id tells which class the name led to, which the base class pointer alone would not show.
    EXPECT_EQ(413, segment->getTypeId());
}

}  // namespace

namespace {

TEST(RecordQueryConditionXml, IntTimeReadAloneAndAlarmTypesEmptiedWhenMissing)
{
    TimeStruct begin;
    begin.setDay(9);
    AlarmExType type;
    type.setMajorType(2);
    RecordQueryCondition condition;
    condition.setStructRecordBeginTime(begin);
    condition.setAlarmExTypeList({type});
    const std::string text = modeltest::write<RecordQueryConditionXml>(condition, "C");
    EXPECT_NE(std::string::npos, text.find("\t<AlarmExTypeList>\n\t\t<AlarmExType MajorType=\"2\" "
                                           "MinorType=\"0\" AlarmExTypeName=\"\" />\n"))
        << text;
    // The condition still holds its stamp and one alarm type when this text is read. The attribute
    // sets the int time to 77, the missing stamp child leaves day 9 in place, and the missing
    // alarm type list is emptied.
    modeltest::read<RecordQueryConditionXml>("<C RecordBeginTime=\"77\" />", condition);
    EXPECT_EQ(77, condition.getRecordBeginTime());
    EXPECT_EQ(9, condition.getStructRecordBeginTime().getDay());
    EXPECT_TRUE(condition.getAlarmExTypeList().empty());
}

}  // namespace
