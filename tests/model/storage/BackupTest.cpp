// Backup: the task with its nested condition and 16-bit port, the two
// reported settings, and the two query requests that differ only by name.

#include <gtest/gtest.h>

#include <string>

#include "model/storage/Backup.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// A default task writes all its attributes, even zeros and empty texts, and the nested condition
// with its empty segment list. The comparison is exact, so it also fixes the order of attributes
// and the indentation.
TEST(BackupTaskXml, NineteenAttributesOneConditionChildAndASixteenBitPort)
{
    EXPECT_EQ(
        "<BackupTask TaskId=\"0\" BackupDiskId=\"0\" CreateTime=\"0\" Type=\"0\" DiskType=\"0\" "
        "SubDirType=\"0\" "
        "FileSize=\"0\" UserName=\"\" PassWord=\"\" DeviceId=\"\" DeviceIp=\"\" DevicePort=\"0\" "
        "CameraId=\"0\" "
        "CommonFile=\"false\" BackupUserName=\"\" Finish=\"false\" BackupFileType=\"0\" BackupPath=\"\" "
        "BackupPathMode=\"0\">\n"
        "\t<RecordBackupCondition DeviceId=\"\" DeviceIp=\"\" CameraId=\"0\">\n"
        "\t\t<BackupTimeSegmentList />\n"
        "\t</RecordBackupCondition>\n"
        "</BackupTask>\n",
        modeltest::write<BackupTaskXml>(BackupTask(), "BackupTask"));

    BackupTask task;
    task.setDevicePort(65535);
    EXPECT_NE(std::string::npos,
              modeltest::write<BackupTaskXml>(task, "BackupTask").find("DevicePort=\"65535\""));
    // The port keeps the low 16 bits: 70000 - 65536 = 4464. The cast makes the narrowing explicit.
    task.setDevicePort(static_cast<unsigned short>(70000));
    EXPECT_EQ(4464, task.getDevicePort());

    // The text read below has no condition child. The condition set here must survive with camera
    // id 3, and the absent attributes must not be reported.
    RecordBackupCondition condition;
    condition.setCameraId(3);
    task.setRecordBackupCondition(condition);
    EXPECT_EQ("", modeltest::read<BackupTaskXml>("<BackupTask DevicePort=\"70000\"/>", task));
    EXPECT_EQ(4464, task.getDevicePort());
    EXPECT_EQ(3, task.getRecordBackupCondition().getCameraId());
}

// Unlike the task's condition, a segment list that is missing from the element does not keep its
// old content: the two segments set before are gone, again without a report.
TEST(RecordBackupConditionXml, MissingSegmentListEmptiesIt)
{
    RecordBackupCondition condition;
    condition.setBackupTimeSegmentList(std::vector<ScheduleTimeSegment>(2));
    EXPECT_EQ("", modeltest::read<RecordBackupConditionXml>("<C CameraId=\"1\"/>", condition));
    EXPECT_TRUE(condition.getBackupTimeSegmentList().empty());
}

// Only the two disk members are reported when absent, in reading order, and neither report stops
// the read: RecordFileSize still becomes 128. All absent members lose their earlier values, but
// IsMergerClips falls back to false silently.
TEST(BackupSettingParameterXml, DiskInUseIsReportedAndTheReadGoesOn)
{
    BackupSettingParameter setting;
    setting.setUsingDiskPath("/mnt");
    setting.setUsingDiskId(4);
    setting.setIsMergerClips(true);
    EXPECT_EQ("getProperty get UsingDiskPath failed \ngetProperty get UsingDiskId failed \n",
              modeltest::read<BackupSettingParameterXml>("<S RecordFileSize=\"128\"/>", setting));
    EXPECT_EQ(128, setting.getRecordFileSize());
    EXPECT_EQ("", setting.getUsingDiskPath());
    EXPECT_EQ(0, setting.getUsingDiskId());
    EXPECT_FALSE(setting.getIsMergerClips());
}

TEST(BackupQueryReqXml, TaskAndStateQueriesDifferOnlyByName)
{
    BackupTaskQueryReq tasks;
    tasks.setBackupTaskId(2);
    tasks.setQueryType(1);
    BackupStateQueryReq state;
    state.setBackupTaskId(2);
    state.setQueryType(1);
    EXPECT_EQ("<Q BackupTaskId=\"2\" QueryType=\"1\" />\n",
              modeltest::write<BackupTaskQueryReqXml>(tasks, "Q"));
    EXPECT_EQ("<Q BackupTaskId=\"2\" QueryType=\"1\" />\n",
              modeltest::write<BackupStateQueryReqXml>(state, "Q"));
    // The written text cannot tell the two requests apart, so the type id has to. The state
    // mapping returns false for a task query even though both have the same members.
    EXPECT_NE(tasks.getTypeId(), state.getTypeId());
    modeltest::Node node = modeltest::make("Q");
    BackupStateQueryReqXml stateXml;
    EXPECT_FALSE(stateXml.createDomainXmlNode(tasks, node));
}

// Writes two partitions and reads them back into a new object. The differing root paths reveal a
// swapped or repeated entry, which the size alone would not.
TEST(BackupDeviceInfoXml, PartitionsTravelInOrder)
{
    PartionalDevice first;
    first.setRootPath("/a");
    PartionalDevice second;
    second.setRootPath("/b");
    BackupDeviceInfo info;
    info.setPartionalDeviceList({first, second});
    const std::string text = modeltest::write<BackupDeviceInfoXml>(info, "BackupDeviceInfo");
    BackupDeviceInfo back;
    EXPECT_EQ("", modeltest::read<BackupDeviceInfoXml>(text, back));
    ASSERT_EQ(2u, back.getPartionalDeviceList().size());
    EXPECT_EQ("/a", back.getPartionalDeviceList()[0].getRootPath());
    EXPECT_EQ("/b", back.getPartionalDeviceList()[1].getRootPath());
}

}  // namespace
