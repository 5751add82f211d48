// Written forms and reading rules of the record, playback-file and disk
// command bodies: the nested schedule, record and state lists, the 8-bit and
// 64-bit fields, and the element names shared with model classes.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "protocol/bodies_xml/EtRecordBodies.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Compares the exact XML text that written() gives for record, file and disk bodies, and inspects
// the bodies that readFrom() fills from handwritten elements. Several reads pass an already filled
// body as the starting value, which shows which fields are reset and which survive when the
// element leaves them out. The schedule() helper supplies the list entries for the record policy
// tests. The last test involves no XML and follows the bytes of a data pack through assignment.
EtScheduleTime schedule(int day, int start, int end)
{
    EtScheduleTime t;
    t.setWeekDay(day);
    t.setStartTime(start);
    t.setEndTime(end);
    return t;
}

TEST(EtRecordPolicyXml, WritesEightAttributesAndTheScheduleList)
{
    // StreamId, AudioOpenFlag and DiskGroupId stay unset, so the expected text also proves that
    // defaults are written and not left out.
    EtRecordPolicy policy;
    policy.setScheduleRecordOpenFlag(true);
    policy.setScheduleReocrdType(2);
    policy.setChannelId(1);
    policy.setSaveDays(30);
    policy.setCycleWriteFlag(true);
    policy.setScheduleTimeList({schedule(1, 0, 86399), schedule(7, 3600, 7200)});
    EXPECT_EQ(
        "<RecordPolicy ScheduleRecordOpenFlag=\"true\" ScheduleReocrdType=\"2\" ChannelId=\"1\" "
        "StreamId=\"0\" "
        "SaveDays=\"30\" AudioOpenFlag=\"false\" CycleWriteFlag=\"true\" DiskGroupId=\"0\">\n"
        "\t<ScheduleTimeList>\n"
        "\t\t<EtScheduleTime WeekDay=\"1\" StartTime=\"0\" EndTime=\"86399\" />\n"
        "\t\t<EtScheduleTime WeekDay=\"7\" StartTime=\"3600\" EndTime=\"7200\" />\n"
        "\t</ScheduleTimeList>\n"
        "</RecordPolicy>\n",
        written<EtRecordPolicyXml>("RecordPolicy", policy));
    // An empty list still gets its wrapper element, in the self-closing form.
    EXPECT_EQ(
        "<RecordPolicy ScheduleRecordOpenFlag=\"false\" ScheduleReocrdType=\"0\" ChannelId=\"0\" "
        "StreamId=\"0\" "
        "SaveDays=\"0\" AudioOpenFlag=\"false\" CycleWriteFlag=\"false\" DiskGroupId=\"0\">\n"
        "\t<ScheduleTimeList />\n"
        "</RecordPolicy>\n",
        written<EtRecordPolicyXml>("RecordPolicy", EtRecordPolicy()));
}

TEST(EtRecordPolicyXml, ScheduleListIsReplacedByWhatTheElementHolds)
{
    // Three old entries make leftovers visible: the reads below must end with none of them,
    // whether the list element is missing or present.
    EtRecordPolicy start;
    start.setScheduleTimeList({schedule(1, 1, 1), schedule(2, 2, 2), schedule(3, 3, 3)});
    EtRecordPolicy read =
        readFrom<EtRecordPolicyXml>("<RecordPolicy ScheduleRecordOpenFlag=\"TRUE\" />", start);
    EXPECT_TRUE(read.getScheduleTimeList().empty());
    EXPECT_TRUE(read.getScheduleRecordOpenFlag());
    // Only the word counts for a flag, in upper case too as shown above; the digit 1 reads as
    // false.
    EXPECT_FALSE(readFrom<EtRecordPolicyXml>("<RecordPolicy ScheduleRecordOpenFlag=\"1\" />")
                     .getScheduleRecordOpenFlag());

    // The names of the list's children are not looked at. ScheduleTime, X and EtScheduleTime each
    // become one entry, in document order.
    read = readFrom<EtRecordPolicyXml>(
        "<RecordPolicy><ScheduleTimeList><ScheduleTime WeekDay=\"2\" /><X StartTime=\"5\" />"
        "<EtScheduleTime EndTime=\"9\" /></ScheduleTimeList></RecordPolicy>",
        start);
    // The starting list also had three entries, so the size alone proves little. The values
    // decide: the first week day goes from 1 to 2 and the second start time from 2 to 5.
    ASSERT_EQ(3u, read.getScheduleTimeList().size());
    EXPECT_EQ(2, read.getScheduleTimeList()[0].getWeekDay());
    EXPECT_EQ(5, read.getScheduleTimeList()[1].getStartTime());
    EXPECT_EQ(9, read.getScheduleTimeList()[2].getEndTime());
    // The old third entry had week day 3. Reading 0 shows that the entry was built anew and not
    // merged with the old one.
    EXPECT_EQ(0, read.getScheduleTimeList()[2].getWeekDay());
}

TEST(EtRecordStateXml, WritesStatesAndEmptiesThemWhenTheListIsMissing)
{
    RecordState state;
    state.setDeviceId("d");
    state.setChannelId(2);
    state.setState(1);
    // Two classes share one element name here: the outer RecordState is the body with the list,
    // the inner one is a single RecordState entry.
    EtRecordState body;
    body.setDeviceId("dev");
    body.setRecordStateList({state});
    EXPECT_EQ(
        "<RecordState DeviceId=\"dev\">\n"
        "\t<RecordStateList>\n"
        "\t\t<RecordState DeviceId=\"d\" ChannelId=\"2\" State=\"1\" />\n"
        "\t</RecordStateList>\n"
        "</RecordState>\n",
        written<EtRecordStateXml>("RecordState", body));
    // The starting body holds the id "dev" and one state. Neither survives an element without
    // attributes and children.
    EtRecordState read = readFrom<EtRecordStateXml>("<RecordState />", body);
    EXPECT_TRUE(read.getRecordStateList().empty());
    EXPECT_EQ("", read.getDeviceId());
}

TEST(EtRecordOpenXml, WritesTheRecordFirstAndKeepsItWhenTheChildIsMissing)
{
    TimeStruct begin;
    // Only the year of the begin time is set and the end time is left alone, yet both time
    // elements are expected in full with zeros.
    begin.setYear(2015);
    RecordInfo record;
    record.setDeviceId("dev");
    record.setChannelId(1);
    record.setRecordBeginTime(100);
    record.setRecordBeginTimeStruct(begin);
    record.setLockFile(true);
    EtRecordOpen open;
    open.setRecordInfo(record);
    open.setMode(2);
    EXPECT_EQ(
        "<RecordOpen Mode=\"2\">\n"
        "\t<RecordInfo DeviceId=\"dev\" DeviceIp=\"\" ChannelId=\"1\" RecordBeginTime=\"100\" "
        "RecordEndTime=\"0\" "
        "LockFile=\"true\" Alarm=\"false\">\n"
        "\t\t<RecordBeginTimeStruct TimeZone=\"0\" DaylightSavingTime=\"0\" Year=\"2015\" Month=\"0\" "
        "Day=\"0\" "
        "DayOfWeek=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"0\" />\n"
        "\t\t<RecordEndTimeStruct TimeZone=\"0\" DaylightSavingTime=\"0\" Year=\"0\" Month=\"0\" Day=\"0\" "
        "DayOfWeek=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"0\" />\n"
        "\t</RecordInfo>\n"
        "</RecordOpen>\n",
        written<EtRecordOpenXml>("RecordOpen", open));
    // A nested object follows another rule than an attribute or a list. With no RecordInfo child
    // the old record stays, year 2015 included, while the missing Mode falls from 2 to 0.
    EtRecordOpen read = readFrom<EtRecordOpenXml>("<RecordOpen />", open);
    EXPECT_EQ("dev", read.getRecordInfo().getDeviceId());
    EXPECT_EQ(2015, read.getRecordInfo().getRecordBeginTimeStruct().getYear());
    EXPECT_EQ(0, read.getMode());
}

// Pairs an attribute text with the number an 8-bit field holds after reading it.
struct NarrowCase {
    const char* text;
    int stored;
};

TEST(EtFileOpenReqXml, EightBitFieldsKeepTheLowEightBits)
{
    // Values wrap modulo 256: 300 - 256 = 44, 256 becomes 0, and -1 has all eight low bits set,
    // which gives 255. Text that is no number gives 0.
    const NarrowCase cases[] = {{"200", 200}, {"300", 44}, {"-1", 255}, {"256", 0}, {"x", 0}};
    for (const NarrowCase& c : cases) {
        const std::string element =
            std::string("<FileOpenReq FileOpenMode=\"") + c.text + "\" FileType=\"" + c.text + "\" />";
        EtFileOpenReq read = readFrom<EtFileOpenReqXml>(element);
        EXPECT_EQ(c.stored, read.getFileOpenMode()) << c.text;
        EXPECT_EQ(c.stored, read.getFileType()) << c.text;
        EtFileSeekReq seek =
            readFrom<EtFileSeekReqXml>(std::string("<FileSeekReq SeekMode=\"") + c.text + "\" />");
        EXPECT_EQ(c.stored, seek.getSeekMode()) << c.text;
    }
    // Values above 127 must come out as positive numbers; a signed 8-bit field would print 200 as
    // -56 and 255 as -1.
    EtFileOpenReq req;
    req.setFileOpenMode(200);
    req.setFileType(255);
    EXPECT_EQ(
        "<FileOpenReq FileName=\"\" BeginTime=\"0\" EndTime=\"0\" FileOpenMode=\"200\" FileType=\"255\" />\n",
        written<EtFileOpenReqXml>("FileOpenReq", req));
}

// Holds the value set on the body, the text it is written as, and the value that reading this text
// gives. The first and last differ when the value does not fit a signed 32-bit integer.
struct WideCase {
    long long value;
    const char* text;
    long long readBack;
};

TEST(EtFilePositionXml, SixtyFourBitValuesTravelAsTheirLowThirtyTwoBits)
{
    // The low 32 bits are taken as a signed number. 2^32 + 5 leaves 5, 2^32 - 1 leaves all bits
    // set and so -1, and 3000000000 - 4294967296 = -1294967296. The value -7 fits and passes
    // unchanged.
    const WideCase cases[] = {
        {(1LL << 32) + 5, "5", 5},
        {(1LL << 32) - 1, "-1", -1},
        {3000000000LL, "-1294967296", -1294967296LL},
        {-7, "-7", -7},
    };
    for (const WideCase& c : cases) {
        EtFilePosition position;
        position.setPosition(c.value);
        EXPECT_EQ(std::string("<FilePosition Position=\"") + c.text + "\" />\n",
                  written<EtFilePositionXml>("FilePosition", position));
        EXPECT_EQ(c.readBack,
                  readFrom<EtFilePositionXml>(std::string("<FilePosition Position=\"") + c.text + "\" />")
                      .getPosition());
        // The data length is narrowed in the same way on writing; its reading side is not covered
        // here.
        EtDataLengthEx length;
        length.setDataLength(c.value);
        EXPECT_EQ(std::string("<DataLengthEx DataLength=\"") + c.text + "\" />\n",
                  written<EtDataLengthExXml>("DataLengthEx", length));
    }
    // The narrowing belongs to the XML form alone. A copy in memory keeps 2^40 + 1, whose low 32
    // bits would be just 1.
    EtFilePosition big;
    big.setPosition((1LL << 40) + 1);
    EXPECT_EQ((1LL << 40) + 1, EtFilePosition(big).getPosition());
    // The missing attribute resets the position to 0 although the starting body holds a large one.
    EXPECT_EQ(0, readFrom<EtFilePositionXml>("<FilePosition />", big).getPosition());
}

TEST(EtFileTimeLengthRespXml, HalvesTravelSeparatelyHighFirst)
{
    EtFileTimeLengthResp resp;
    // Different halves make a swap visible. INT_MIN sets only bit 31 of the low half, which is
    // therefore written as a negative number and has to be read back without loss.
    resp.setTimeLengthHigh32(1);
    resp.setTimeLengthLow32(INT_MIN);
    EXPECT_EQ("<FileTimeLengthResp TimeLengthHigh32=\"1\" TimeLengthLow32=\"-2147483648\" />\n",
              written<EtFileTimeLengthRespXml>("FileTimeLengthResp", resp));
    EXPECT_EQ(INT_MIN,
              readFrom<EtFileTimeLengthRespXml>("<FileTimeLengthResp TimeLengthLow32=\"-2147483648\" />")
                  .getTimeLengthLow32());
}

TEST(EtRecordBodyForms, SameAttributeNameInDifferentElements)
{
    EtTimeStmap stamp;
    stamp.setTimeStmap(9);
    EXPECT_EQ("<TimeStmap TimeStmap=\"9\" />\n", written<EtTimeStmapXml>("TimeStmap", stamp));
    // Both bodies use the attribute Length with the same value, so only the element name tells the
    // two texts apart.
    EtFileLength fileLength;
    fileLength.setLength(4);
    EtDataLength dataLength;
    dataLength.setLength(4);
    EXPECT_EQ("<FileLength Length=\"4\" />\n", written<EtFileLengthXml>("FileLength", fileLength));
    EXPECT_EQ("<DataLength Length=\"4\" />\n", written<EtDataLengthXml>("DataLength", dataLength));
}

TEST(EtFileDataPack, DefaultIsEmptyAndAssignmentCopiesTheBytes)
{
    EtFileDataPack pack;
    EXPECT_EQ(1125, pack.getTypeId());
    EXPECT_EQ(0, pack.getData().getDataLength());
    EXPECT_EQ(nullptr, pack.getData().getData());
    EXPECT_EQ(0, pack.getFlag());

    const unsigned char bytes[] = {1, 2, 3};
    DataBuffer data;
    ASSERT_TRUE(data.setData(bytes, 3));
    EtFileDataPack filled;
    filled.setData(data);
    filled.setFlag(1);
    pack = filled;
    ASSERT_EQ(3, pack.getData().getDataLength());
    // Different addresses with equal bytes mean that assignment made a copy of its own, so neither
    // pack depends on the other's buffer.
    EXPECT_NE(filled.getData().getData(), pack.getData().getData());
    EXPECT_EQ(0, std::memcmp(bytes, pack.getData().getData(), 3));
    EXPECT_EQ(1, pack.getFlag());
    EXPECT_EQ(1125, pack.getTypeId());

    // An empty pack leaves the bytes of the target (the buffer's own rule).
    pack = EtFileDataPack();
    EXPECT_EQ(3, pack.getData().getDataLength());
    // The flag is assigned even when the bytes are kept, so the pack now combines its old three
    // bytes with the flag of the empty one.
    EXPECT_EQ(0, pack.getFlag());
}

}  // namespace
