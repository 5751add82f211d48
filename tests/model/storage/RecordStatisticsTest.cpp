// Manual recording and record statistics: the type id in the command block,
// the nested recording, float shares, the 16-bit port and the set of record
// data strings.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "model/storage/RecordStatistics.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The writer checks the type of the object it is given before it writes. For a ManualRecord it
// answers true, for any other model class such as SavePolicy it must answer false.
TEST(ManualRecordXml, CarriesItsCommandBlockIdAndRefusesOtherTypes)
{
    std::unique_ptr<BaseDomain> made(new ManualRecord);
    EXPECT_EQ(808, made->getTypeId());
    // The cast is valid because the pointer was created from a ManualRecord a few lines up. The
    // copy has to report the same id as the original.
    EXPECT_EQ(808, ManualRecord(static_cast<const ManualRecord&>(*made)).getTypeId());
    ManualRecordXml xml;
    modeltest::Node node = modeltest::make("ManualRecord");
    EXPECT_TRUE(xml.createDomainXmlNode(*made, node));
    SavePolicy other;
    modeltest::Node node2 = modeltest::make("ManualRecord");
    EXPECT_FALSE(xml.createDomainXmlNode(other, node2));
    // A refused object must leave the node as it was made, with no attributes or children added.
    EXPECT_EQ("<ManualRecord />\n", modeltest::print(node2));
}

TEST(ManualRecordPolicyXml, RecordingChildFirstAndKeptWhenMissing)
{
    RecordInfo info;
    info.setDeviceId("dev");
    info.setRecordBeginTime(100);
    ManualRecordPolicy policy;
    policy.setRecordInfo(info);
    policy.setLocked(true);
    policy.setPreTime(5);
    policy.setDelayTime(30);
    const std::string text = modeltest::write<ManualRecordPolicyXml>(policy, "ManualRecordPolicy");
    // Position 0 means that the text starts with this prefix. The comparison stops inside the
    // first time stamp, so the attributes of that stamp are not pinned here.
    EXPECT_EQ(
        0u, text.find("<ManualRecordPolicy Locked=\"true\" PreTime=\"5\" DelayTime=\"30\">\n"
                      "\t<RecordInfo DeviceId=\"dev\" DeviceIp=\"\" ChannelId=\"0\" RecordBeginTime=\"100\" "
                      "RecordEndTime=\"0\" LockFile=\"false\" Alarm=\"false\">\n"
                      "\t\t<RecordBeginTimeStruct "))
        << text;
    ManualRecordPolicy back;
    EXPECT_EQ("", modeltest::read<ManualRecordPolicyXml>(text, back));
    EXPECT_EQ("dev", back.getRecordInfo().getDeviceId());
    EXPECT_EQ(100, back.getRecordInfo().getRecordBeginTime());
    EXPECT_EQ(30, back.getDelayTime());

    // The child is missing, so the recording of "dev" stays, but the attributes follow the other
    // rule: DelayTime is missing and falls from 30 to 0.
    modeltest::read<ManualRecordPolicyXml>("<ManualRecordPolicy Locked=\"false\" PreTime=\"1\" />", back);
    EXPECT_EQ("dev", back.getRecordInfo().getDeviceId());
    EXPECT_FALSE(back.getLocked());
    EXPECT_EQ(1, back.getPreTime());
    EXPECT_EQ(0, back.getDelayTime());
}

TEST(SpacePolicyAndUploadPolicyXml, SharesAsFloatsAndThePortAsSixteenBits)
{
    SpacePolicy space;
    space.setScheduleRecordDiskSizePercent(30);
    space.setAlarmRecordDiskSizePercent(12.5f);
    EXPECT_EQ(
        "<SpacePolicy CameraId=\"0\" MaxDiskSize=\"0\" ScheduleRecordDiskSizePercent=\"30.000000\" "
        "AlarmRecordDiskSizePercent=\"12.500000\" />\n",
        modeltest::write<SpacePolicyXml>(space, "SpacePolicy"));
    // Text that is no number and an attribute that is missing both give 0, so the earlier shares
    // of 30 and 12.5 are lost without the read failing.
    modeltest::read<SpacePolicyXml>("<SpacePolicy ScheduleRecordDiskSizePercent=\"abc\" />", space);
    EXPECT_EQ(0.0f, space.getScheduleRecordDiskSizePercent());
    EXPECT_EQ(0.0f, space.getAlarmRecordDiskSizePercent());

    UploadPolicy upload;
    // 65535 is the largest value that 16 bits can hold, and it has to be written as a positive
    // number.
    upload.setUploadServerPort(65535);
    EXPECT_EQ(
        "<UploadPolicy UploadEnableFlag=\"false\" UploadServerIP=\"\" UploadServerPort=\"65535\" "
        "IPProtoVer=\"0\" />\n",
        modeltest::write<UploadPolicyXml>(upload, "UploadPolicy"));
    modeltest::read<UploadPolicyXml>("<UploadPolicy UploadServerPort=\"70000\" />", upload);
    // The port is cut to 16 bits instead of being refused: 70000 - 65536 = 4464.
    EXPECT_EQ(4464, upload.getUploadServerPort());
}

TEST(DeviceRecordStatReportXml, RecordDataIsAnOrderedSetWrittenBeforeTheUpdateTime)
{
    DeviceRecordStatReport report;
    // Given as b, a, ab, the strings come out as a, ab, b, because std::set sorts them and a
    // prefix goes before the longer string.
    report.setRecordDataList({"b", "a", "ab"});
    report.setUpdateTime(9);
    EXPECT_EQ(
        "<DeviceRecordStatReport DeviceId=\"\" CameraId=\"0\" AvgDataSpeed=\"0\" EnoughSpace=\"false\" "
        "CycleWrite=\"false\" RecordLeftDays=\"0\" DeviceGroupId=\"0\" RecordSaveDays=\"0\" "
        "UpdateTime=\"9\">\n"
        "\t<RecordDataList>\n"
        "\t\t<RecordData RecordData=\"a\" />\n"
        "\t\t<RecordData RecordData=\"ab\" />\n"
        "\t\t<RecordData RecordData=\"b\" />\n"
        "\t</RecordDataList>\n"
        "</DeviceRecordStatReport>\n",
        modeltest::write<DeviceRecordStatReportXml>(report, "DeviceRecordStatReport"));

    // The first case puts several rules into one list: the two "x" entries merge into one, the
    // element named Other is skipped, and a RecordData element without its attribute adds an empty
    // string. The expected set is therefore "" and "x".
    struct Case {
        const char* xml;
        std::set<std::string> expected;
    } const cases[] = {
        {"<R UpdateTime=\"1\"><RecordDataList><RecordData RecordData=\"x\"/><Other RecordData=\"y\"/>"
         "<RecordData RecordData=\"x\"/><RecordData/></RecordDataList></R>",
         {"", "x"}},
        {"<R UpdateTime=\"1\"><RecordDataList/></R>", {}},
        // Without the list the set is emptied as well, as the other lists of
        // the model read a missing list, and the read answers true.
        {"<R UpdateTime=\"1\"/>", {}},
    };
    for (const Case& c : cases) {
        DeviceRecordStatReport target;
        // The old entry shows that the set is replaced and not added to; "old" may not remain in
        // any of the cases.
        target.setRecordDataList({"old"});
        EXPECT_EQ("", modeltest::read<DeviceRecordStatReportXml>(c.xml, target));
        EXPECT_EQ(c.expected, target.getRecordDataList()) << c.xml;
        // UpdateTime is checked in every case, so a missing list must not keep the attribute from
        // being read.
        EXPECT_EQ(1, target.getUpdateTime()) << c.xml;
    }
}

}  // namespace
